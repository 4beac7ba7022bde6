#include "audio/Resampler.h"

#include <algorithm>
#include <array>

namespace quor {
namespace {

class LinearResampler final : public Resampler {
 public:
  static constexpr uint32_t kMaxChannels = 8;
  static constexpr uint64_t kHold = 512;  // input frames held at most

  LinearResampler(uint32_t channels, uint32_t inRate, uint32_t outRate)
      : channels_(std::clamp(channels, 1u, kMaxChannels)),
        step_((uint64_t(inRate) << 32) / std::max(outRate, 1u)) {}

  SourceRead pull(DataSource& source, float* out, uint64_t frames) override {
    const uint32_t ch = channels_;
    uint64_t done = 0;
    while (done < frames) {
      uint64_t i = pos_ >> 32;
      if (i + 1 >= avail_) {
        if (!refill(source)) break;
        continue;
      }
      const float t = float(pos_ & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
      const float* a = in_.data() + i * ch;
      const float* b = a + ch;
      for (uint32_t k = 0; k < ch; ++k) out[done * ch + k] = a[k] + t * (b[k] - a[k]);
      pos_ += step_;
      ++done;
    }
    return {done, done < frames && ended_};
  }

  void reset() override {
    avail_ = 0;
    pos_ = 0;
    ended_ = false;
  }

  double heldInputFrames() const override {
    return std::max(0.0, double(avail_) - double(pos_) / 4294967296.0);
  }

 private:
  // Keeps the last frame (the left neighbour of what comes next) and reads
  // more behind it. False when nothing new came.
  bool refill(DataSource& source) {
    if (ended_) return false;
    const uint32_t ch = channels_;
    uint64_t keep = 0;
    if (avail_ > 0) {
      uint64_t i = pos_ >> 32;
      uint64_t first = std::min(i, avail_ - 1);  // first frame still needed
      keep = avail_ - first;
      std::copy(in_.begin() + first * ch, in_.begin() + avail_ * ch, in_.begin());
      pos_ -= first << 32;
      avail_ = keep;
    }
    SourceRead r = source.read(in_.data() + keep * ch, kHold - keep);
    avail_ += r.frames;
    if (r.atEnd) ended_ = true;
    return r.frames > 0;
  }

  uint32_t channels_;
  uint64_t step_;          // input frames per output frame, 32.32 fixed point
  uint64_t pos_ = 0;       // read position in in_, 32.32 fixed point
  uint64_t avail_ = 0;     // frames held in in_
  bool ended_ = false;
  std::array<float, kHold * kMaxChannels> in_{};
};

}  // namespace

std::unique_ptr<Resampler> makeLinearResampler(uint32_t channels, uint32_t inRate, uint32_t outRate) {
  return std::make_unique<LinearResampler>(channels, inRate, outRate);
}

}  // namespace quor
