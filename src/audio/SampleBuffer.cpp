/*
 * Passes audio from one writing thread to readers without making the writer wait. Interleaved
 * blocks are split into a mono mix, left and right, and each goes into its own ring. A ring raises
 * `writing` before it stores samples and `written` after; a reader copies up to `written`, then
 * uses `writing` to tell whether its slots may have been reused meanwhile. The rings are published
 * one after another, so their counts can differ for a moment. Only the source name is guarded by a
 * mutex.
 */
#include "audio/SampleBuffer.h"

#include <algorithm>
#include <cmath>

namespace quor {

SampleRing::SampleRing() {
  for (auto& s : samples) s.store(0.0f, std::memory_order_relaxed);
}

void SampleRing::publish(const float* block, uint64_t n) {
  if (n == 0) return;
  // Only this thread changes the counters, so a relaxed read is current.
  const uint64_t w = written.load(std::memory_order_relaxed);
  writing.store(w + n, std::memory_order_relaxed);
  // Orders the reservation before the sample stores: a reader that sees any
  // of the new samples also sees the raised reservation after its own fence.
  std::atomic_thread_fence(std::memory_order_release);
  for (uint64_t i = 0; i < n; ++i) samples[(w + i) & kRingMask].store(block[i], std::memory_order_relaxed);
  // Pairs with the acquire loads in the copy methods: whoever sees the new count also sees the
  // samples below it.
  written.store(w + n, std::memory_order_release);
}

bool SampleRing::copyNewest(float* dest, uint64_t count) const {
  count = std::min(count, kRingSize);
  if (count == 0) return true;
  // The tries are limited so that a busy writer cannot hold the reader here. After a false result
  // `dest` may mix old and new samples.
  for (int pass = 0; pass < 8; ++pass) {
    const uint64_t end = written.load(std::memory_order_acquire);
    // Before enough has been written the front is filled with silence: with 100 samples written
    // and 1024 wanted, 924 zeros come first.
    const uint64_t start = end < count ? 0 : end - count;
    const uint64_t have = end - start;
    const uint64_t lead = count - have;
    std::fill(dest, dest + lead, 0.0f);
    float* out = dest + lead;
    for (uint64_t k = start; k < end; ++k) *out++ = samples[k & kRingMask].load(std::memory_order_relaxed);
    // Pairs with the producer's release fence: if any slot read above came
    // from a newer block, this load sees that block's reservation.
    std::atomic_thread_fence(std::memory_order_acquire);
    // Sample k shares its slot with k + kRingSize, and `start` is the oldest one copied, so the
    // copy holds as long as no reservation reaches beyond start + kRingSize.
    if (writing.load(std::memory_order_relaxed) <= start + kRingSize) return true;
  }
  return false;
}

// Tries once only: the end is fixed, so samples already overwritten would not come back on another
// pass. An `end` beyond what is written is pulled back to the newest sample.
bool SampleRing::copyEnding(float* dest, uint64_t count, uint64_t end) const {
  count = std::min(count, kRingSize);
  if (count == 0) return true;
  end = std::min(end, written.load(std::memory_order_acquire));
  const uint64_t start = end < count ? 0 : end - count;
  const uint64_t lead = count - (end - start);
  std::fill(dest, dest + lead, 0.0f);
  float* out = dest + lead;
  for (uint64_t k = start; k < end; ++k) *out++ = samples[k & kRingMask].load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  return writing.load(std::memory_order_relaxed) <= start + kRingSize;
}

float SampleRing::recentPeak() const {
  float buf[1024];
  copyNewest(buf, 1024);
  float peak = 0.0f;
  for (float x : buf) {
    const float a = std::fabs(x);
    // A NaN fails this comparison and is passed over.
    if (a > peak) peak = a;
  }
  return peak;
}

float SampleRing::recentRms() const {
  float buf[2048];
  copyNewest(buf, 2048);
  double sum = 0.0;
  // Skipped values still count in the fixed divisor of 2048, so they weigh like silence.
  for (float x : buf)
    if (std::isfinite(x)) sum += static_cast<double>(x) * x;
  return static_cast<float>(std::sqrt(sum * (1.0 / 2048.0)));
}

void SampleBuffer::pushInterleaved(const float* frames, uint64_t frameCount, uint64_t channels) {
  if (!frames || channels == 0 || frameCount == 0) return;
  const float r = 1.0f / static_cast<float>(channels);
  const bool stereo = channels >= 2;
  float m[kRingBlock], l[kRingBlock], rt[kRingBlock];
  uint64_t done = 0;
  while (done < frameCount) {
    const uint64_t n = std::min<uint64_t>(kRingBlock, frameCount - done);
    const float* f = frames + done * channels;
    for (uint64_t i = 0; i < n; ++i, f += channels) {
      float sum = 0.0f;
      for (uint64_t c = 0; c < channels; ++c) sum += f[c];
      // The average of all channels, so opposite signals cancel: 0.5 and -0.5 give 0.
      const float mv = sum * r;
      m[i] = mv;
      // With more than two channels, left and right take the first two alone; a mono source goes
      // to both sides.
      l[i] = stereo ? f[0] : mv;
      rt[i] = stereo ? f[1] : mv;
    }
    mono.publish(m, n);
    left.publish(l, n);
    right.publish(rt, n);
    stereoSource.store(stereo, std::memory_order_relaxed);
    done += n;
  }
}

void SampleBuffer::setSourceName(std::string name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

std::string SampleBuffer::sourceName() const {
  std::lock_guard lock(mutex_);
  return name_;
}

int32_t SampleBuffer::effectiveSampleRate() const {
  const int32_t r = sampleRate.load(std::memory_order_relaxed);
  return r > 0 ? r : 48000;
}

}  // namespace quor
