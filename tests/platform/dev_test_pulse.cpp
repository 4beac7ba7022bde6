// The libpulse layer against the test server's null sink: a sine played
// through PlaybackStream comes back from the sink's monitor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "ScopedEnv.h"
#include "platform/pulse.h"
#include "sound_peers.h"

namespace quor {
namespace {

using test::waitFor;

TEST(PulseLayer, SineThroughPlaybackComesBackFromTheMonitor) {
  pulse::Context ctx;
  ASSERT_EQ(ctx.connect("quorvant-test"), "");
  EXPECT_EQ(ctx.defaultSink(), "test_sink");
  auto sink = ctx.sinkInfo("@DEFAULT_SINK@");
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink->rate, 48000);
  EXPECT_EQ(sink->channels, 2);
  EXPECT_EQ(sink->monitorSource, "test_sink.monitor");

  pulse::RecordStream rec;
  ASSERT_EQ(rec.open(ctx, {"test_sink.monitor", 48000, 2, 10, "test"}), "");
  EXPECT_EQ(rec.deviceName(), "test_sink.monitor");

  std::mutex m;
  size_t largestBlock = 0;
  double phase = 0;
  pulse::PlaybackStream play;
  ASSERT_EQ(play.open(ctx, {}, [&](float* out, size_t frames, int channels) {
              std::lock_guard lock(m);
              largestBlock = std::max(largestBlock, frames);
              for (size_t i = 0; i < frames; ++i) {
                float v = 0.5f * float(std::sin(phase));
                phase += 2 * M_PI * 1000.0 / 48000.0;
                for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
              }
            }),
            "");
  EXPECT_EQ(play.rate(), 48000);
  EXPECT_EQ(play.channels(), 2);
  EXPECT_EQ(play.deviceName(), "test_sink");

  // Collect the left channel until half a second of the tone has arrived
  // without a dropout. On a loaded machine the server or this process can
  // miss a period now and then; that leaves a hole (silence) or a phase jump
  // in the monitor which says nothing about the layer, so the measured
  // stretch starts after the last one. A layer that keeps breaking the tone
  // never yields such a stretch and fails.
  std::vector<float> left;
  size_t firstLoud = SIZE_MAX;
  size_t start = SIZE_MAX;  // where the clean stretch begins
  size_t quietRun = 0;
  size_t dropouts = 0;
  bool got = waitFor([&] {
    long long n = rec.drain([&](const float* data, size_t frames, int channels) {
      for (size_t i = 0; i < frames; ++i) {
        const float v = data ? data[i * channels] : 0.0f;
        const size_t at = left.size();
        if (firstLoud == SIZE_MAX && std::fabs(v) > 0.1f) {
          firstLoud = at;
          start = at + 4800;  // past the stream's start-up
        }
        // A 1 kHz sine of 0.5 moves at most 0.066 per sample and stays below
        // 0.01 for at most one sample at each zero crossing.
        quietRun = std::fabs(v) < 0.01f ? quietRun + 1 : 0;
        const bool jump = at > 0 && std::fabs(v - left.back()) > 0.1f;
        if (firstLoud != SIZE_MAX && at > firstLoud + 4800 && (jump || quietRun >= 3)) {
          start = at + 1;
          ++dropouts;
        }
        left.push_back(v);
      }
    });
    EXPECT_GE(n, 0);
    return start != SIZE_MAX && left.size() >= start + 24000;
  }, 20.0, 10);
  ASSERT_TRUE(got) << "no clean tone from the monitor (" << dropouts << " dropouts)";
  const float* tone = left.data() + start;
  EXPECT_NEAR(test::zeroCrossingFrequency(tone, 24000, 48000), 1000.0, 2.0);
  EXPECT_NEAR(test::peakOf(tone, 24000), 0.5, 0.02);
  EXPECT_LE(largestBlock, pulse::PlaybackStream::kMaxBlock);
  EXPECT_GT(play.framesWritten(), 24000u);
  EXPECT_FALSE(play.failed());
  EXPECT_FALSE(rec.failed());
  play.close();
  rec.close();
}

TEST(PulseLayer, NewDefaultSinkIsCounted) {
  pulse::Context ctx;
  ASSERT_EQ(ctx.connect("quorvant-test"), "");
  std::string module = test::runOutput(
      "pactl load-module module-null-sink sink_name=other_sink rate=44100 channels=1");
  ASSERT_FALSE(module.empty());
  // The shared server gets its default sink and modules back however this
  // test ends, so the next device test finds test_sink as the default.
  struct Restore {
    std::string module;
    ~Restore() {
      test::run("pactl set-default-sink test_sink");
      test::run("pactl unload-module " + module);
    }
  } restore{module};
  uint64_t before = ctx.defaultSinkChanges();
  ASSERT_EQ(test::run("pactl set-default-sink other_sink"), 0);
  EXPECT_TRUE(waitFor([&] { return ctx.defaultSinkChanges() > before; }, 5.0));
  EXPECT_EQ(ctx.defaultSink(), "other_sink");
  auto info = ctx.sinkInfo("@DEFAULT_SINK@");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->rate, 44100);
  EXPECT_EQ(info->channels, 1);
  test::run("pactl set-default-sink test_sink");
  EXPECT_TRUE(waitFor([&] { return ctx.defaultSink() == "test_sink"; }, 5.0));
}

TEST(PulseLayer, NoServerFailsQuicklyWithAReason) {
  pulse::Context ctx;
  std::string err;
  {
    test::ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/quorvant-no-server");
    err = ctx.connect("quorvant-test", 2000);
  }
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(ctx.failed());
  EXPECT_NE(ctx.lastError(), 0);
  pulse::RecordStream rec;
  EXPECT_FALSE(rec.open(ctx, {}).empty());
  EXPECT_EQ(rec.drain({}), -1);
}

TEST(PulseLayer, LostServerIsReported) {
  test::PrivatePulse server((test::testRoot() / "pulse-layer").string());
  ASSERT_TRUE(server.start());
  // The shared server's address comes back however this test ends.
  test::ScopedEnv privateServer("PULSE_SERVER", server.server());
  pulse::Context ctx;
  std::string err = ctx.connect("quorvant-test");
  ASSERT_EQ(err, "");
  pulse::PlaybackStream play;
  ASSERT_EQ(play.open(ctx, {}, [](float* out, size_t frames, int ch) {
              std::fill(out, out + frames * ch, 0.0f);
            }),
            "");
  server.kill();
  EXPECT_TRUE(waitFor([&] { return play.failed() && ctx.failed(); }, 5.0));
  play.close();
}

}  // namespace
}  // namespace quor
