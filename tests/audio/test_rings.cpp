#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/SampleBuffer.h"

using namespace quor;

namespace {

std::vector<float> newest(const SampleRing& ring, uint64_t count) {
  std::vector<float> out(count, -1.0f);
  ring.copyNewest(out.data(), count);
  return out;
}

}  // namespace

TEST(SampleRing, FreshBufferReadsZeros) {
  auto buf = std::make_unique<SampleBuffer>();
  EXPECT_EQ(buf->sampleRate.load(), 48000);
  EXPECT_FALSE(buf->stereoSource.load());
  EXPECT_EQ(buf->sourceState.load(), SampleSourceState::NotConnected);
  EXPECT_EQ(buf->sourceName(), "");
  EXPECT_EQ(buf->mono.recentPeak(), 0.0f);
  EXPECT_EQ(buf->mono.recentRms(), 0.0f);
  for (float v : newest(buf->left, 2048)) ASSERT_EQ(v, 0.0f);
}

TEST(SampleRing, ShortHistoryLeadsWithZerosAndRmsDividesBy2048) {
  auto buf = std::make_unique<SampleBuffer>();
  std::vector<float> in(100);
  for (int i = 0; i < 100; ++i) in[i] = 0.01f * (i + 1);
  buf->mono.publish(in.data(), in.size());
  auto out = newest(buf->mono, 1024);
  for (int i = 0; i < 924; ++i) ASSERT_EQ(out[i], 0.0f);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(out[924 + i], in[i]);
  double sq = 0;
  for (float v : in) sq += double(v) * v;
  EXPECT_NEAR(buf->mono.recentRms(), std::sqrt(sq / 2048.0), 1e-6);
  EXPECT_FLOAT_EQ(buf->mono.recentPeak(), 1.0f);
}

TEST(SampleRing, WrapsAfter32768AndCountersKeepCounting) {
  auto buf = std::make_unique<SampleBuffer>();
  std::vector<float> block(512);
  uint64_t n = 0;
  for (int b = 0; b < 70; ++b) {
    for (auto& v : block) v = float(n++);
    buf->mono.publish(block.data(), block.size());
  }
  EXPECT_EQ(buf->mono.written.load(), 70u * 512u);
  EXPECT_EQ(buf->mono.writing.load(), 70u * 512u);
  // Sample 32768 went to slot 0.
  EXPECT_EQ(buf->mono.samples[0].load(), 32768.0f);
  auto all = newest(buf->mono, 40000);  // clamped to the ring
  ASSERT_EQ(all[kRingSize - 1], float(n - 1));
  for (uint64_t i = 0; i < kRingSize; ++i) ASSERT_EQ(all[i], float(n - kRingSize + i));
  ASSERT_EQ(all[kRingSize], -1.0f);  // nothing written past the clamp
}

TEST(SampleRing, RmsIgnoresNonFiniteAndPeakNeverTakesNan) {
  auto buf = std::make_unique<SampleBuffer>();
  float in[4] = {NAN, 0.5f, INFINITY, -0.25f};
  buf->mono.publish(in, 4);
  EXPECT_FLOAT_EQ(buf->mono.recentRms(), float(std::sqrt((0.25 + 0.0625) / 2048.0)));
  EXPECT_TRUE(std::isinf(buf->mono.recentPeak()));  // infinity is a magnitude, NaN is not
  float nanOnly[1] = {NAN};
  auto other = std::make_unique<SampleBuffer>();
  other->mono.publish(nanOnly, 1);
  EXPECT_EQ(other->mono.recentPeak(), 0.0f);
}

TEST(SampleBuffer, PushInterleavedSplitsBlocksAndMixesChannels) {
  struct Case {
    uint64_t channels;
    bool stereo;
  };
  for (Case c : {Case{1, false}, Case{2, true}, Case{6, true}}) {
    SCOPED_TRACE(c.channels);
    auto buf = std::make_unique<SampleBuffer>();
    const uint64_t frames = 1300;
    std::vector<float> in(frames * c.channels);
    for (uint64_t f = 0; f < frames; ++f)
      for (uint64_t ch = 0; ch < c.channels; ++ch) in[f * c.channels + ch] = float(ch + 1) * 0.01f + float(f) * 1e-4f;
    buf->pushInterleaved(in.data(), frames, c.channels);
    EXPECT_EQ(buf->stereoSource.load(), c.stereo);
    for (const SampleRing* r : {&buf->mono, &buf->left, &buf->right}) {
      EXPECT_EQ(r->written.load(), frames);
      EXPECT_EQ(r->writing.load(), frames);
    }
    auto m = newest(buf->mono, frames), l = newest(buf->left, frames), r = newest(buf->right, frames);
    const float inv = 1.0f / float(c.channels);
    for (uint64_t f = 0; f < frames; ++f) {
      float sum = 0;
      for (uint64_t ch = 0; ch < c.channels; ++ch) sum += in[f * c.channels + ch];
      ASSERT_EQ(m[f], sum * inv);
      ASSERT_EQ(l[f], c.stereo ? in[f * c.channels] : m[f]);
      ASSERT_EQ(r[f], c.stereo ? in[f * c.channels + 1] : m[f]);
    }
  }
}

TEST(SampleBuffer, InvalidPushChangesNothing) {
  auto buf = std::make_unique<SampleBuffer>();
  buf->stereoSource = true;
  float f[4] = {1, 2, 3, 4};
  buf->pushInterleaved(nullptr, 2, 2);
  buf->pushInterleaved(f, 0, 2);
  buf->pushInterleaved(f, 2, 0);
  EXPECT_TRUE(buf->stereoSource.load());
  EXPECT_EQ(buf->mono.written.load(), 0u);
  EXPECT_EQ(buf->left.writing.load(), 0u);
}

TEST(SampleBuffer, SourceNameRoundTrips) {
  auto buf = std::make_unique<SampleBuffer>();
  buf->setSourceName("Lautsprecher (USB)");
  EXPECT_EQ(buf->sourceName(), "Lautsprecher (USB)");
  buf->sampleRate = 0;
  EXPECT_EQ(buf->effectiveSampleRate(), 48000);
}

// A writer flat out against a reader: every copy that reports itself
// consistent must be one contiguous run of the writer's counting sequence (or
// its zero lead-in), never a mix of two laps. Windows range up to the whole
// ring so that the writer laps some copies and not others.
TEST(SampleRing, StressConsistentCopiesAreNeverTorn) {
  auto buf = std::make_unique<SampleBuffer>();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    float block[kRingBlock];
    uint64_t n = 1;  // start at 1 so that only the lead-in reads 0
    while (!stop.load(std::memory_order_relaxed)) {
      const uint64_t len = 1 + (n % kRingBlock);
      // Values stay exact in a float below 2^24; wrap the sequence well before.
      for (uint64_t i = 0; i < len; ++i) block[i] = float(1 + (n + i) % (1u << 23));
      buf->mono.publish(block, len);
      n += len;
    }
  });
  std::vector<float> out(kRingSize);
  int consistent = 0, lapped = 0;
  std::string torn;
  for (int iter = 0; iter < 4000 && torn.empty(); ++iter) {
    const uint64_t count = 64 + (uint64_t(iter) * 2654435761u) % (kRingSize - 63);
    if (!buf->mono.copyNewest(out.data(), count)) {
      ++lapped;
      continue;
    }
    ++consistent;
    uint64_t first = 0;
    while (first < count && out[first] == 0.0f) ++first;
    for (uint64_t i = first + 1; i < count && torn.empty(); ++i) {
      const float expect = float(1 + uint64_t(out[i - 1]) % (1u << 23));
      if (out[i] != expect) torn = "torn copy at " + std::to_string(i) + " of " + std::to_string(count);
    }
  }
  stop = true;
  writer.join();
  EXPECT_EQ(torn, "");
  EXPECT_GT(consistent, 0);
  RecordProperty("lapped", lapped);
}

// A reader lapped on every pass returns the eighth copy without error.
TEST(SampleRing, ReaderLappedOnEveryPassStillReturns) {
  auto buf = std::make_unique<SampleBuffer>();
  // Simulate a writer far ahead: the reservation claims a lap beyond what is
  // published, so every pass fails the re-check.
  buf->mono.written = 100;
  buf->mono.writing = 100 + kRingSize + 1;
  std::vector<float> out(64, -1.0f);
  EXPECT_FALSE(buf->mono.copyNewest(out.data(), 64));
  for (float v : out) EXPECT_EQ(v, 0.0f);
}
