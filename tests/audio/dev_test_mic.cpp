// The microphone against a pipe source on the test server: what is written
// into the pipe arrives in the mono ring at the requested rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "ScopedEnv.h"
#include "app/base/Log.h"
#include "audio/MicCapture.h"
#include "sound_peers.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::run;
using test::countLinesWith;
using test::runOutput;
using test::testRoot;
using test::waitFor;

struct PipeMic {
  fs::path fifo = testRoot() / "mic.fifo";
  std::string module, oldSource, writer;
  PipeMic() {
    oldSource = runOutput("pactl get-default-source");
    module = runOutput("pactl load-module module-pipe-source source_name=pipe_mic file='" + fifo.string() +
                       "' format=float32le rate=48000 channels=1 source_properties=device.description=Rohrmikrofon");
    run("pactl set-default-source pipe_mic");
    // 440 Hz at half scale, 20 s, written as fast as the source reads it.
    writer = runOutput("sox -n -t raw -r 48000 -c 1 -e floating-point -b 32 - synth 20 sine 440 vol 0.5 > '" +
                       fifo.string() + "' 2>/dev/null & echo $!");
  }
  ~PipeMic() {
    if (!writer.empty()) run("kill " + writer + " 2>/dev/null");
    if (!oldSource.empty()) run("pactl set-default-source " + oldSource);
    if (!module.empty()) run("pactl unload-module " + module);
  }
};

TEST(MicCapture, ReadsThePipeSourceAtTheRequestedRate) {
  PipeMic pipe;
  ASSERT_FALSE(pipe.module.empty());
  fs::path log = testRoot() / "mic-log.txt";
  openLogFile(log);
  auto mic = std::make_unique<MicCapture>(44100, true);
  closeLogFile();
  ASSERT_EQ(mic->sourceState.load(), SampleSourceState::Running);
  EXPECT_EQ(mic->sampleRate.load(), 44100);
  EXPECT_EQ(mic->sourceName(), "Rohrmikrofon");
  EXPECT_EQ(countLinesWith(log, "Mikrofon: Rohrmikrofon (44100 Hz)"), 1);

  ASSERT_TRUE(waitFor([&] { return mic->mono.written.load() > 44100; }, 10.0));
  std::vector<float> w(8820);
  mic->mono.copyNewest(w.data(), w.size());
  EXPECT_NEAR(test::zeroCrossingFrequency(w.data(), w.size(), 44100), 440.0, 4.4);
  EXPECT_NEAR(test::peakOf(w.data(), w.size()), 0.5, 0.03);
  // Only the mono ring is written.
  EXPECT_EQ(mic->left.written.load(), 0u);
  EXPECT_EQ(mic->right.written.load(), 0u);
  EXPECT_FALSE(mic->stereoSource.load());
}

TEST(MicCapture, NoServerFailsAndLogsOnlyWhenAsked) {
  test::ScopedEnv noServer("PULSE_SERVER", "unix:" + (testRoot() / "none").string());
  fs::path log = testRoot() / "mic-fail-log.txt";
  openLogFile(log);
  auto quiet = std::make_unique<MicCapture>(48000, false);
  auto loud = std::make_unique<MicCapture>(48000, true);
  closeLogFile();
  EXPECT_EQ(quiet->sourceState.load(), SampleSourceState::Failed);
  EXPECT_EQ(loud->sourceState.load(), SampleSourceState::Failed);
  EXPECT_EQ(countLinesWith(log, "Kein Mikrofon verfügbar"), 1);
}

}  // namespace
}  // namespace quor
