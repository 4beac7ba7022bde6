// The decode side of a radio stream that the stream's own files share: the
// sample ring between the decode thread and the audio thread, and the data
// source the player's mixer pulls.
#pragma once

#include "audio/DataSource.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace quor {

// Interleaved float stereo frames; one writer (decode thread), one reader
// (audio thread), no lock. Positions only grow, except at reset, which the
// writer does while the reader is stopped.
class PcmRing {
 public:
  static constexpr uint32_t kChannels = 2;

  // false when the storage cannot be had.
  bool allocate(uint64_t frames);
  uint64_t capacity() const { return capacity_; }
  uint64_t availableRead() const;
  uint64_t write(const float* in, uint64_t frames);
  uint64_t read(float* out, uint64_t frames);
  void reset();

 private:
  std::unique_ptr<float[]> data_;
  uint64_t capacity_ = 0;
  std::atomic<uint64_t> writePos_{0};
  std::atomic<uint64_t> readPos_{0};
};

struct RadioDecodeState;

// What the mixer's radio voice plays: the ring's frames, silence (and the
// underrun flag) where it ran dry. Never ends by itself.
class RadioDataSource final : public DataSource {
 public:
  explicit RadioDataSource(RadioDecodeState& owner) : owner_(owner) {}
  SourceRead read(float* out, uint64_t frames) override;
  void seek(uint64_t) override {}  // not possible: the stream moves through seekToByte
  AudioFormat format() const override;
  uint64_t cursor() const override;
  uint64_t length() const override { return 0; }

 private:
  RadioDecodeState& owner_;
};

struct RadioDecodeState {
  explicit RadioDecodeState(std::atomic<bool>& underrun) : source(*this), underrunFlag(&underrun) {}

  PcmRing ring;
  std::atomic<bool> ringReady{false};
  std::atomic<uint32_t> sampleRate{0};
  RadioDataSource source;
  std::atomic<bool>* underrunFlag;
  std::atomic<int64_t> playedFrames{0};
};

}  // namespace quor
