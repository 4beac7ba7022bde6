/*
 * Fills a caller's buffer with interleaved floats, computed from a sine or copied from memory. In
 * both sources seek stores a clamped cursor, and read starts there and stores it back advanced by
 * the frames written. Relaxed atomics suffice because the cursor publishes no other data.
 */
#include "audio/DataSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quor {

SineSource::SineSource(uint32_t sampleRate, uint32_t channels, double frequency, float amplitude,
                       uint64_t lengthFrames)
    : format_{sampleRate, std::max(channels, 1u)},
      step_(2.0 * std::numbers::pi * frequency / double(std::max(sampleRate, 1u))),
      amplitude_(amplitude),
      length_(lengthFrames) {}

float SineSource::sampleAt(uint64_t i) const {
  // The phase is reduced in double precision so that long runs stay exact.
  double cycles = double(i) * step_ / (2.0 * std::numbers::pi);
  // Keeps only the fraction of a turn: 2.25 cycles become 0.25.
  cycles -= std::floor(cycles);
  return amplitude_ * float(std::sin(2.0 * std::numbers::pi * cycles));
}

SourceRead SineSource::read(float* out, uint64_t frames) {
  uint64_t c = cursor_.load(std::memory_order_relaxed);
  uint64_t n = frames;
  // Testing c first keeps the unsigned subtraction from wrapping; with length 100 and cursor 90, a
  // request for 64 gives 10.
  if (length_ > 0) n = c >= length_ ? 0 : std::min(frames, length_ - c);
  const uint32_t ch = format_.channels;
  for (uint64_t i = 0; i < n; ++i) {
    float v = sampleAt(c + i);
    for (uint32_t k = 0; k < ch; ++k) out[i * ch + k] = v;
  }
  cursor_.store(c + n, std::memory_order_relaxed);
  return {n, length_ > 0 && c + n >= length_};
}

void SineSource::seek(uint64_t frame) {
  if (length_ > 0) frame = std::min(frame, length_);
  cursor_.store(frame, std::memory_order_relaxed);
}

// frames_ is computed last, from the stored samples and a channel count of at least 1; 7 floats in
// stereo give 3 frames and the odd float is never read.
MemorySource::MemorySource(uint32_t sampleRate, uint32_t channels, std::vector<float> interleaved)
    : format_{sampleRate, std::max(channels, 1u)},
      samples_(std::move(interleaved)),
      frames_(samples_.size() / format_.channels) {}

SourceRead MemorySource::read(float* out, uint64_t frames) {
  uint64_t c = cursor_.load(std::memory_order_relaxed);
  uint64_t n = c >= frames_ ? 0 : std::min(frames, frames_ - c);
  if (n > 0) std::memcpy(out, samples_.data() + c * format_.channels, n * format_.channels * sizeof(float));
  cursor_.store(c + n, std::memory_order_relaxed);
  // An empty buffer reports the end at its first read.
  return {n, c + n >= frames_};
}

void MemorySource::seek(uint64_t frame) { cursor_.store(std::min(frame, frames_), std::memory_order_relaxed); }

}  // namespace quor
