// What the mixer's voices play: a pull source of interleaved 32-bit float
// frames in its own rate and channel count. read() runs on the audio thread
// and must neither allocate nor lock; a source that has nothing ready yet
// returns fewer frames without atEnd, and the voice plays silence for the
// rest (streamed files while they refill, the radio while it buffers).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace quor {

struct AudioFormat {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
};

struct SourceRead {
  uint64_t frames = 0;  // frames written to the buffer
  bool atEnd = false;   // nothing more will come (until a seek)
};

class DataSource {
 public:
  virtual ~DataSource() = default;
  // Audio thread: up to `frames` frames into out (frames × channels floats).
  virtual SourceRead read(float* out, uint64_t frames) = 0;
  // Audio thread: the next read starts at `frame` (clamped to the length
  // when known). A source that needs time to get there reads short until
  // it has.
  virtual void seek(uint64_t frame) = 0;
  virtual AudioFormat format() const = 0;
  // Index of the next frame read() hands out; safe from any thread.
  virtual uint64_t cursor() const = 0;
  // Length in frames, 0 when unknown; safe from any thread.
  virtual uint64_t length() const = 0;
};

// A generated sine of fixed length (0 = endless), the same value on every
// channel; the phase follows the frame index, so seeking is exact.
class SineSource final : public DataSource {
 public:
  SineSource(uint32_t sampleRate, uint32_t channels, double frequency, float amplitude,
             uint64_t lengthFrames = 0);
  SourceRead read(float* out, uint64_t frames) override;
  void seek(uint64_t frame) override;
  AudioFormat format() const override { return format_; }
  uint64_t cursor() const override { return cursor_.load(std::memory_order_relaxed); }
  uint64_t length() const override { return length_; }
  // The sample every channel carries at frame index i.
  float sampleAt(uint64_t i) const;

 private:
  AudioFormat format_;
  double step_;
  float amplitude_;
  uint64_t length_;
  std::atomic<uint64_t> cursor_{0};
};

// Interleaved frames held in memory (tests, short sounds).
class MemorySource final : public DataSource {
 public:
  MemorySource(uint32_t sampleRate, uint32_t channels, std::vector<float> interleaved);
  SourceRead read(float* out, uint64_t frames) override;
  void seek(uint64_t frame) override;
  AudioFormat format() const override { return format_; }
  uint64_t cursor() const override { return cursor_.load(std::memory_order_relaxed); }
  uint64_t length() const override { return frames_; }

 private:
  AudioFormat format_;
  std::vector<float> samples_;
  uint64_t frames_;
  std::atomic<uint64_t> cursor_{0};
};

}  // namespace quor
