// Rate conversion between a voice's source and the mixer, behind a small
// interface so that a better converter can replace the linear one. A
// resampler pulls from its source as it needs; it allocates only when made
// (main thread) and never on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/DataSource.h"

namespace quor {

class Resampler {
 public:
  virtual ~Resampler() = default;
  // Audio thread: fills up to `frames` frames at the output rate (channels
  // of the source). Short without atEnd when the source ran dry for now.
  virtual SourceRead pull(DataSource& source, float* out, uint64_t frames) = 0;
  // Forgets the held input (after a seek of the source).
  virtual void reset() = 0;
  // Source frames already taken from the source but not yet played: the
  // position heard is source.cursor() minus this.
  virtual double heldInputFrames() const = 0;
};

// Linear interpolation between neighbouring input frames.
std::unique_ptr<Resampler> makeLinearResampler(uint32_t channels, uint32_t inRate, uint32_t outRate);

}  // namespace quor
