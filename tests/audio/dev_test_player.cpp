// The player against a real sound server: a file played into the test
// server's null sink comes back from its monitor as the file's own samples,
// and an output lost with its server is opened again once it is back.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "DecodeAll.h"
#include "ScopedEnv.h"
#include "audio/Decoder.h"
#include "audio/Player.h"
#include "audio/SampleBuffer.h"
#include "sound_peers.h"

using namespace quor;
using test::decodeAll;
namespace fs = std::filesystem;

namespace {

// Normalised correlation of a and b (interleaved stereo) over n frames,
// with b shifted by lag frames.
double correlation(const std::vector<float>& a, const std::vector<float>& b, long lag, size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < 2 * n; ++i) {
    long j = long(i) + 2 * lag;
    if (j < 0 || size_t(j) >= b.size() || i >= a.size()) continue;
    ab += double(a[i]) * b[j];
    aa += double(a[i]) * a[i];
    bb += double(b[j]) * b[j];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

struct MonitorRun {
  double best = -1;
  long lag = 0;
  uint64_t underflows = 0;
};

// Plays the file while parec records the monitor into raw, and finds where
// and how well the file comes back.
void playIntoMonitor(const fs::path& file, const std::vector<float>& ref, const fs::path& raw, MonitorRun& out) {
  const fs::path pidFile = raw.string() + ".pid";
  ASSERT_EQ(test::run("parec -d test_sink.monitor --latency-msec=20 --format=float32le --rate=48000 --channels=2 "
                      "--raw '" + raw.string() + "' & echo $! > '" + pidFile.string() + "'"),
            0);
  const long parecPid = std::stol(test::runOutput("cat '" + pidFile.string() + "'"));
  // The recorder runs once the monitor hands data over.
  ASSERT_TRUE(test::waitFor([&] { return fs::exists(raw) && fs::file_size(raw) > 48000 * 8 / 10; }, 10.0));

  {
    Player p;
    ASSERT_TRUE(p.outputReady());
    EXPECT_EQ(p.mixer().sampleRate(), 48000u);
    EXPECT_EQ(p.tap().sourceState.load(), SampleSourceState::Running);
    ASSERT_TRUE(p.play(file, "Musik", "", "", 0.0));
    EXPECT_TRUE(test::waitFor([&] {
      p.tick();
      return p.ended;
    }, 15.0, 10));
    EXPECT_EQ(p.state, PlayerState::Idle);
    EXPECT_GT(p.tap().left.written.load(), 96000u);
    // Let the end of the file reach the monitor.
    test::waitFor([] { return false; }, 0.4);
    out.underflows = p.deviceUnderflows();
  }
  ::kill(pid_t(parecPid), SIGTERM);
  test::waitFor([&] { return test::run("kill -0 " + std::to_string(parecPid) + " 2>/dev/null") != 0; }, 5.0);

  std::vector<float> rec(fs::file_size(raw) / sizeof(float));
  std::ifstream in(raw, std::ios::binary);
  in.read(reinterpret_cast<char*>(rec.data()), std::streamsize(rec.size() * sizeof(float)));
  // Where the file begins in the recording: the first loud frame, then the
  // best correlation a few frames around it.
  size_t first = 0;
  while (first < rec.size() && std::fabs(rec[first]) < 0.01f) ++first;
  ASSERT_LT(first, rec.size()) << "nothing came back";
  const long start = long(first / 2);
  double best = -1;
  long bestLag = 0;
  for (long lag = start - 200; lag <= start + 200; ++lag) {
    double c = correlation(ref, rec, lag, 96000);
    if (c > best) {
      best = c;
      bestLag = lag;
    }
  }
  out.best = best;
  out.lag = bestLag;
}

}  // namespace

TEST(PlayerDevice, PlayedFileComesBackFromTheMonitor) {
  // At the sink's own rate, so that nothing but the device path lies between.
  const fs::path dir = test::testRoot() / "player-monitor";
  fs::create_directories(dir);
  const fs::path file = dir / "music.flac", wav = dir / "music.wav";
  ASSERT_TRUE(test::runTool({"sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16", wav.string(), "synth", "2",
                             "sine", "440", "pinknoise", "gain", "-6"}));
  ASSERT_TRUE(test::runTool({"flac", "-s", "-f", "-o", file.string(), wav.string()}));
  const std::vector<float> ref = decodeAll(file);
  ASSERT_EQ(ref.size(), 2u * 96000);

  // A device that underflowed (a machine under heavy load) leaves a hole in
  // the recording that says nothing about the path: such a run is played
  // again. A run without underflows must come back intact the first time.
  MonitorRun run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    playIntoMonitor(file, ref, dir / ("rec" + std::to_string(attempt) + ".raw"), run);
    if (HasFatalFailure()) return;
    if (run.best > 0.99 || run.underflows == 0) break;
  }
  RecordProperty("correlation", std::to_string(run.best));
  std::printf("correlation %.5f at lag %ld, %llu underflows\n", run.best, run.lag,
              static_cast<unsigned long long>(run.underflows));
  EXPECT_GT(run.best, 0.99) << "lag " << run.lag << ", underflows " << run.underflows;
}

TEST(PlayerDevice, LostOutputIsOpenedAgain) {
  test::PrivatePulse server((test::testRoot() / "player-reopen").string());
  ASSERT_TRUE(server.start());
  test::ScopedEnv privateServer("PULSE_SERVER", server.server());
  {
    Player p;
    ASSERT_TRUE(p.outputReady());
    ASSERT_TRUE(p.play(test::audioFixture("tone.wav"), "T", "", "", 0.0));
    const uint64_t c0 = p.mixer().clock();
    EXPECT_TRUE(test::waitFor([&] { return p.mixer().clock() > c0 + 4800; }, 5.0));
    server.kill();
    EXPECT_TRUE(test::waitFor([&] {
      p.tick();
      return p.tap().sourceState.load() == SampleSourceState::Failed;
    }, 5.0));
    EXPECT_EQ(p.state, PlayerState::Playing);  // the program and the player go on
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(test::waitFor([&] {
      p.tick();
      return p.tap().running();
    }, 15.0));
    const uint64_t c1 = p.mixer().clock();
    EXPECT_TRUE(test::waitFor([&] { return p.mixer().clock() > c1 + 4800; }, 5.0));
  }
}
