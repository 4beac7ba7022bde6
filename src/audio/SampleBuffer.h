// The lock-free hand-over of audio samples from one producer thread to any
// number of readers: three rings (mono mix, left, right) of 32768 samples that
// advance together. Readers copy the newest window whenever they like and
// re-check the write counter so that a copy overlapping a write is repeated
// instead of returning torn data.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace quor {

inline constexpr uint64_t kRingSize = 32768;
inline constexpr uint64_t kRingMask = kRingSize - 1;
// Largest block a producer publishes at once (its stack buffers hold this many).
inline constexpr uint64_t kRingBlock = 512;

// The state of a buffer's producer. Readers treat a source as live only when
// it is Running. Unavailable is shown by the settings page; no producer sets it.
enum class SampleSourceState : int32_t {
  NotConnected = 0,
  Running = 1,
  Failed = 2,
  Unavailable = 3,
};

struct alignas(64) SampleRing {
  // Sample number k lives in slot k & kRingMask. The slots are relaxed atomics:
  // on x86 that is a plain move, and it keeps the overlap of a copy with a
  // write well defined (the overlap itself is caught by the counter re-check).
  std::atomic<float> samples[kRingSize];
  // Samples published so far; advanced only after the samples are stored.
  std::atomic<uint64_t> written{0};
  // Samples reserved so far; advanced before the samples are stored.
  std::atomic<uint64_t> writing{0};

  SampleRing();
  SampleRing(const SampleRing&) = delete;
  SampleRing& operator=(const SampleRing&) = delete;

  // Producer thread only: appends n samples (any n; producers keep n <= 512).
  void publish(const float* block, uint64_t n);

  // Copies the newest count samples (clamped to kRingSize) into dest, oldest
  // first, with leading zeros while fewer samples exist. At most 8 passes when
  // the writer laps the reader; the eighth copy is then used as it is and the
  // result is false (callers may ignore it: a lapped copy is still audio).
  bool copyNewest(float* dest, uint64_t count) const;
  // The same for the count samples that end at sample number end (at most
  // written): leading zeros before sample 0; false when the writer has
  // already overwritten part of them.
  bool copyEnding(float* dest, uint64_t count, uint64_t end) const;

  // Largest magnitude among the newest 1024 samples (a NaN never wins).
  float recentPeak() const;
  // Root mean square of the newest 2048 samples, always divided by 2048.
  // A non-finite sample counts as silence.
  float recentRms() const;
};

struct alignas(64) SampleBuffer {
  SampleRing mono;   // mean of all channels
  SampleRing left;   // channel 0, or mono for a one-channel source
  SampleRing right;  // channel 1, or mono for a one-channel source
  // Written by the producer only; readers that find 0 use 48000.
  std::atomic<int32_t> sampleRate{48000};
  std::atomic<bool> stereoSource{false};
  std::atomic<SampleSourceState> sourceState{SampleSourceState::NotConnected};

  SampleBuffer() = default;
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;

  // The general writer for interleaved float frames (player tap, export
  // feeder). Null frames, zero channels or zero frames change nothing.
  void pushInterleaved(const float* frames, uint64_t frameCount, uint64_t channels);

  void setSourceName(std::string name);
  std::string sourceName() const;

  // sampleRate with 0 read as 48000.
  int32_t effectiveSampleRate() const;
  bool running() const { return sourceState.load(std::memory_order_acquire) == SampleSourceState::Running; }

 private:
  mutable std::mutex mutex_;  // guards name_ only
  std::string name_;
};

}  // namespace quor
