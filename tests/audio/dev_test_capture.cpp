// The loopback source against real PulseAudio servers: the test server's
// null sink, and a private server that the test kills and restarts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "ScopedEnv.h"
#include "app/base/Log.h"
#include "audio/AudioSource.h"
#include "sound_peers.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::run;
using test::countLinesWith;
using test::runOutput;
using test::testRoot;
using test::waitFor;

// A stereo WAV tone; made once per run.
fs::path toneFile(int freq, double amplitude, int rate = 48000) {
  fs::path p = testRoot() / ("tone" + std::to_string(freq) + "_" + std::to_string(rate) + ".wav");
  if (!fs::exists(p))
    run("sox -n -r " + std::to_string(rate) + " -c 2 -b 16 '" + p.string() + "' synth 4 sine " +
        std::to_string(freq) + " vol " + std::to_string(amplitude));
  return p;
}

// Plays a file in the background; stopped by PID.
struct Player {
  std::string pid;
  explicit Player(const std::string& args) { pid = runOutput("paplay " + args + " >/dev/null 2>&1 & echo $!"); }
  ~Player() {
    if (!pid.empty()) run("kill " + pid + " 2>/dev/null; while kill -0 " + pid + " 2>/dev/null; do sleep 0.02; done");
  }
};

// Waits until the newest 100 ms of the ring hold a tone louder than 0.3,
// then for another 100 ms to be well inside it; returns those samples.
std::vector<float> awaitTone(const SampleRing& ring, int rate) {
  std::vector<float> w(static_cast<size_t>(rate / 10));
  bool loud = waitFor([&] { return ring.recentPeak() > 0.3f; }, 15.0, 5);
  if (!loud) return {};
  uint64_t at = ring.written.load();
  waitFor([&] { return ring.written.load() >= at + w.size(); }, 5.0, 5);
  ring.copyNewest(w.data(), w.size());
  return w;
}

void expectTone(const std::vector<float>& w, int rate, double freq, double amp) {
  ASSERT_FALSE(w.empty()) << "tone did not arrive";
  EXPECT_NEAR(test::zeroCrossingFrequency(w.data(), w.size(), rate), freq, freq * 0.01);
  EXPECT_NEAR(test::peakOf(w.data(), w.size()), amp, 0.03);
}

TEST(LoopbackCapture, ToneInTheSinkReachesTheRings) {
  auto src = std::make_unique<AudioSource>(&loopbackThread);
  ASSERT_TRUE(waitFor([&] { return src->running(); }, 10.0));
  EXPECT_EQ(src->sampleRate.load(), 48000);
  EXPECT_FALSE(src->sourceName().empty());
  Player play("-d test_sink '" + toneFile(1000, 0.5).string() + "'");
  auto mono = awaitTone(src->mono, 48000);
  expectTone(mono, 48000, 1000, 0.5);
  std::vector<float> l(4800), r(4800);
  src->left.copyNewest(l.data(), l.size());
  src->right.copyNewest(r.data(), r.size());
  EXPECT_NEAR(test::peakOf(l.data(), l.size()), 0.5, 0.03);
  EXPECT_NEAR(test::peakOf(r.data(), r.size()), 0.5, 0.03);
  EXPECT_TRUE(src->stereoSource.load());
}

TEST(LoopbackCapture, FollowsANewDefaultSink) {
  std::string module = runOutput(
      "pactl load-module module-null-sink sink_name=mono_sink rate=44100 channels=1 "
      "sink_properties=device.description=Zweiter-Ausgang");
  ASSERT_FALSE(module.empty());
  // The shared server gets test_sink back as its default however this test
  // ends, so the next device test is not left playing into mono_sink.
  struct Restore {
    std::string module;
    ~Restore() {
      run("pactl set-default-sink test_sink");
      run("pactl unload-module " + module);
    }
  } restore{module};
  auto src = std::make_unique<AudioSource>(&loopbackThread);
  ASSERT_TRUE(waitFor([&] { return src->running(); }, 10.0));
  ASSERT_EQ(run("pactl set-default-sink mono_sink"), 0);
  EXPECT_TRUE(waitFor([&] { return src->running() && src->sourceName() == "Zweiter-Ausgang"; }, 10.0));
  // The server may have moved the old stream along and so switched the idle
  // sink to that stream's rate: whatever it runs at now is what counts.
  const int rate = src->sampleRate.load();
  EXPECT_NE(runOutput("pactl list short sinks | grep mono_sink").find(std::to_string(rate) + "Hz"), std::string::npos);
  {
    Player play("-d mono_sink '" + toneFile(500, 0.4, 44100).string() + "'");
    expectTone(awaitTone(src->mono, rate), rate, 500, 0.4);
  }
  EXPECT_FALSE(src->stereoSource.load());
  run("pactl set-default-sink test_sink");
  EXPECT_TRUE(waitFor([&] { return src->sampleRate.load() == 48000; }, 10.0));
  src.reset();
}

TEST(LoopbackCapture, SuspendedSinkGivesSilenceAtTheRate) {
  auto src = std::make_unique<AudioSource>(&loopbackThread);
  ASSERT_TRUE(waitFor([&] { return src->running(); }, 10.0));
  struct Resume {
    ~Resume() { run("pactl suspend-sink test_sink 0"); }
  } resume;
  ASSERT_EQ(run("pactl suspend-sink test_sink 1"), 0);
  // Once suspended, a second of wall time must add about a second of frames.
  ASSERT_TRUE(waitFor([] { return runOutput("pactl list short sinks | grep test_sink").find("SUSPENDED") != std::string::npos; }, 5.0));
  uint64_t before = src->mono.written.load();
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(waitFor([&] { return src->mono.written.load() >= before + 48000; }, 5.0));
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  uint64_t frames = src->mono.written.load() - before;
  EXPECT_NEAR(frames / secs, 48000.0, 7200.0);
  EXPECT_EQ(src->mono.recentPeak(), 0.0f);
}

TEST(LoopbackCapture, SurvivesAServerRestart) {
  fs::path dir = testRoot() / "restart";
  test::PrivatePulse server(dir.string());
  ASSERT_TRUE(server.start());
  test::ScopedEnv privateServer("PULSE_SERVER", server.server());
  openLogFile(dir / "log.txt");

  auto src = std::make_unique<AudioSource>(&loopbackThread);
  ASSERT_TRUE(waitFor([&] { return src->running(); }, 10.0));
  server.kill();
  EXPECT_TRUE(waitFor([&] { return src->sourceState.load() == SampleSourceState::Failed; }, 10.0));
  ASSERT_TRUE(server.start());
  EXPECT_TRUE(waitFor([&] { return src->running(); }, 10.0));
  {
    Player play("-s " + server.server() + " -d private_sink '" + toneFile(1000, 0.5).string() + "'");
    expectTone(awaitTone(src->mono, 48000), 48000, 1000, 0.5);
  }
  src.reset();
  closeLogFile();
  EXPECT_EQ(countLinesWith(dir / "log.txt", "PulseAudio: Verbindung verloren (0x"), 1);
  EXPECT_EQ(countLinesWith(dir / "log.txt", "PulseAudio-Loopback:"), 2);
}

TEST(LoopbackCapture, NoServerFailsSilentlyAndSaysSoOnce) {
  fs::path dir = testRoot() / "noserver";
  fs::create_directories(dir);
  test::ScopedEnv noServer("PULSE_SERVER", "unix:" + (dir / "none").string());
  openLogFile(dir / "log.txt");
  auto src = std::make_unique<AudioSource>(&loopbackThread);
  EXPECT_TRUE(waitFor([&] { return src->sourceState.load() == SampleSourceState::Failed; }, 10.0));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // room for two retries
  src.reset();
  closeLogFile();
  EXPECT_EQ(countLinesWith(dir / "log.txt", "PulseAudio"), 1);
  EXPECT_EQ(countLinesWith(dir / "log.txt", "PulseAudio: kein Soundserver erreichbar"), 1);
}

TEST(AudioSourceChoice, DemoSettingRunsTheDemoSignal) {
  auto src = makeAudioSource(1);
  ASSERT_TRUE(waitFor([&] { return src->running() && src->mono.written.load() >= 4800; }, 5.0));
  EXPECT_EQ(src->sourceName(), "Demo-Signal");
  EXPECT_EQ(src->sampleRate.load(), 48000);
  src = makeAudioSource(0);  // the old producer ends before the new one starts
  EXPECT_TRUE(waitFor([&] { return src->running(); }, 10.0));
  EXPECT_NE(src->sourceName(), "Demo-Signal");
}

TEST(LoopbackCapture, ConvertsBlocksOfAtMost512) {
  auto buf = std::make_unique<SampleBuffer>();
  std::vector<float> six(1000 * 6);
  for (size_t i = 0; i < 1000; ++i)
    for (int c = 0; c < 6; ++c) six[i * 6 + c] = float(c + 1) * 0.1f;
  convertCapture(*buf, six.data(), 1000, 6);
  EXPECT_EQ(buf->mono.written.load(), 1000u);
  float m = 0, l = 0, r = 0;
  buf->mono.copyNewest(&m, 1);
  buf->left.copyNewest(&l, 1);
  buf->right.copyNewest(&r, 1);
  EXPECT_NEAR(m, 0.35f, 1e-6);
  EXPECT_FLOAT_EQ(l, 0.1f);
  EXPECT_FLOAT_EQ(r, 0.2f);
  EXPECT_TRUE(buf->stereoSource.load());
  std::vector<float> one(700, 0.25f);
  convertCapture(*buf, one.data(), 700, 1);
  buf->right.copyNewest(&r, 1);
  EXPECT_FLOAT_EQ(r, 0.25f);
  EXPECT_FALSE(buf->stereoSource.load());
  convertCapture(*buf, nullptr, 300, 2);  // a hole is silence
  writeSilence(*buf, 100);
  EXPECT_EQ(buf->mono.written.load(), 2100u);
  EXPECT_EQ(buf->mono.recentPeak(), 0.25f);  // 700 + 300 + 100 > 1024: one value of 0.25 left
}

}  // namespace
}  // namespace quor
