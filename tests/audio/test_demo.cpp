/*
 * Checks the demo synth frame by frame, at 48000 frames per second and 24000 per beat, then the
 * thread that writes it into a SampleBuffer. The voice tests call next() and read the voices it
 * leaves in the synth, so those values belong to the frame just produced. The producer test
 * regenerates its expected samples with a second synth, which works only because equal synths give
 * equal output, as the first test checks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "audio/DemoSignal.h"
#include "audio/SampleBuffer.h"

using namespace quor;

namespace {

// Renders and drops frames until the following next() yields `frame`. It only moves forward: a
// target already passed leaves the synth where it is.
void skipTo(DemoSynth& s, uint64_t frame) {
  while (s.frameIndex < frame) s.next();
}

}  // namespace

TEST(DemoSignal, SameMusicEveryRun) {
  DemoSynth a, b;
  for (int i = 0; i < 200000; ++i) {
    const DemoFrame fa = a.next(), fb = b.next();
    ASSERT_EQ(fa.mono, fb.mono) << i;
    ASSERT_EQ(fa.left, fb.left) << i;
    ASSERT_EQ(fa.right, fb.right) << i;
    ASSERT_TRUE(std::isfinite(fa.mono) && std::fabs(fa.mono) <= 1.0f);
  }
}

TEST(DemoSignal, KickRestartsAtEveryBeatAtTopPitch) {
  DemoSynth s;
  for (uint64_t beat = 0; beat < 8; ++beat) {
    skipTo(s, beat * 24000);
    s.next();
    // First sample of the beat: phase advanced by 140 Hz once, not zero.
    EXPECT_NEAR(s.voices.kick, 0.9f * std::sin(140.0f * 6.2831855f / 48000.0f), 1e-6) << beat;
    EXPECT_GT(s.voices.kick, 0.0f);
  }
}

TEST(DemoSignal, BreakSilencesDrumsAndRepeatsEvery32Seconds) {
  DemoSynth s;
  float kickAtStart[200];
  for (float& k : kickAtStart) {
    s.next();
    k = s.voices.kick;
  }
  // Stops one frame short, so the next() below yields frame 1151999, the last before the break at
  // 24 s.
  skipTo(s, 1152000 - 1);
  s.next();
  EXPECT_NE(s.voices.bass, 0.0f);  // last frame before the break still has bass
  float maxRiser = 0, riserEarly = 0;
  // Ends with the synth at frame 1536000 (32 s), so the closing loop can compare with frames 0 to
  // 199 without skipping.
  for (uint64_t f = 1152000; f < 1536000; ++f) {
    s.next();
    ASSERT_EQ(s.voices.kick, 0.0f);
    ASSERT_EQ(s.voices.snare, 0.0f);
    ASSERT_EQ(s.voices.hat, 0.0f);
    ASSERT_EQ(s.voices.bass, 0.0f);
    if (f < 1152000 + 48000) riserEarly = std::max(riserEarly, std::fabs(s.voices.riser));
    maxRiser = std::max(maxRiser, std::fabs(s.voices.riser));
  }
  EXPECT_GT(maxRiser, 10 * riserEarly);  // the riser grows through the break
  for (float k : kickAtStart) {
    s.next();
    EXPECT_NEAR(s.voices.kick, k, 1e-5);  // the drums are back at 32 s
  }
}

TEST(DemoSignal, SnareOnlyOnSecondAndFourthBeat) {
  DemoSynth s;
  int heard = 0;
  for (uint64_t f = 0; f < 96000; ++f) {  // one bar
    s.next();
    const double sec = double(f) / 48000.0;
    const bool snareBeat = (sec >= 0.5 && sec < 1.0) || (sec >= 1.5 && sec < 2.0);
    if (!snareBeat) {
      ASSERT_EQ(s.voices.snare, 0.0f) << f;
    } else {
      heard += s.voices.snare != 0.0f;
    }
  }
  // The two snare beats span 48000 frames; the bound leaves room for samples that are exactly
  // zero.
  EXPECT_GT(heard, 40000);
}

TEST(DemoSignal, ProducerWritesTheSynthIntoAllThreeRings) {
  auto buf = std::make_unique<SampleBuffer>();
  // Cleared so that the 48000 expected below must come from the producer.
  buf->sampleRate = 0;
  {
    std::jthread producer([&](std::stop_token st) { demoSignalThread(st, *buf); });
    // Wait (bounded) until a few blocks exist; no timing is asserted.
    for (int i = 0; i < 5000 && buf->mono.written.load() < 4800; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }  // stop and join
  EXPECT_EQ(buf->sourceState.load(), SampleSourceState::Running);
  EXPECT_EQ(buf->sampleRate.load(), 48000);
  EXPECT_EQ(buf->sourceName(), "Demo-Signal");
  EXPECT_TRUE(buf->stereoSource.load());
  const uint64_t n = buf->mono.written.load();
  ASSERT_GE(n, 4800u);
  ASSERT_EQ(n % 480, 0u);
  ASSERT_EQ(buf->left.written.load(), n);
  ASSERT_EQ(buf->right.written.load(), n);
  const uint64_t count = std::min<uint64_t>(n, kRingSize);
  std::vector<float> m(count), l(count), r(count);
  buf->mono.copyNewest(m.data(), count);
  buf->left.copyNewest(l.data(), count);
  buf->right.copyNewest(r.data(), count);
  DemoSynth s;
  // The rings hold at most kRingSize samples, so the oldest one copied is frame n - count, which
  // is 0 while nothing has been overwritten.
  skipTo(s, n - count);
  for (uint64_t i = 0; i < count; ++i) {
    const DemoFrame f = s.next();
    ASSERT_EQ(m[i], f.mono);
    ASSERT_EQ(l[i], f.left);
    ASSERT_EQ(r[i], f.right);
  }
}
