// One voice of the mixer: a data source with the controls the main thread
// sets through atomics (volume, start and stop frame, one linear fade, a
// seek) and the timing the audio thread publishes after every block. The
// audio thread applies every control at an exact engine frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "audio/DataSource.h"
#include "audio/Resampler.h"

namespace quor {

inline constexpr uint64_t kNeverFrame = std::numeric_limits<uint64_t>::max();

// A linear fade of the voice's gain over engine frames
// [startFrame, startFrame + length). A negative `from` means the gain the
// voice has when the audio thread takes the fade over.
struct VoiceFade {
  float from = 1.0f;
  float to = 1.0f;
  uint64_t length = 0;
  uint64_t startFrame = 0;
};

// What the audio thread last published for a voice; engineFrame and cursor
// belong to the same instant (the end of the last block), so a sample-exact
// schedule can be computed from them.
struct VoiceTiming {
  uint64_t engineFrame = 0;  // engine clock at the end of the last block
  uint64_t cursor = 0;       // source frame that plays at engineFrame
  bool stopPassed = false;   // the stop frame was reached
  bool atEnd = false;        // the source ran out
};

// The source with its converter, published to the audio thread as one
// pointer and freed on the main thread only after the audio thread let go.
struct VoiceInput {
  DataSource* source = nullptr;
  Resampler* resampler = nullptr;  // null when the rates match
  AudioFormat format;
};

struct Voice {
  // ---- set by the main thread
  std::atomic<VoiceInput*> input{nullptr};
  std::atomic<bool> started{false};
  std::atomic<float> volume{1.0f};
  std::atomic<uint64_t> startFrame{0};  // 0 = at once
  std::atomic<uint64_t> stopFrame{kNeverFrame};
  std::atomic<uint64_t> seekRequest{kNeverFrame};
  // The fade, under a sequence counter (odd while the main thread writes).
  std::atomic<uint32_t> fadeSeq{0};
  std::atomic<float> fadeFrom{1.0f}, fadeTo{1.0f};
  std::atomic<uint64_t> fadeLength{0}, fadeStart{0};

  // ---- published by the audio thread, under a sequence counter
  std::atomic<uint32_t> timingSeq{0};
  std::atomic<uint64_t> timingEngine{0}, timingCursor{0};
  std::atomic<bool> stopPassed{false}, atEnd{false};

  // ---- audio thread only
  uint32_t appliedFadeSeq = 0;
  VoiceFade fade;
  float fadeGain = 1.0f;  // the fade's gain at the last frame mixed

  // Main thread.
  void writeFade(const VoiceFade& f);
  VoiceTiming readTiming() const;
  // Resets every control for a new source (before it is published).
  void resetControls();

  // Audio thread.
  void takeFade();
  void publishTiming(uint64_t engineFrame, uint64_t cursor);
  // The fade's gain at an engine frame.
  float fadeAt(uint64_t frame) const;
};

// Maps `frames` frames of `inChannels` to `outChannels`, scaled per frame by
// gain[i], and adds them to out: mono to every channel, anything to mono as
// the mean, more than two channels to stereo by a fixed downmix (front left
// and right, centre and surrounds at -3 dB, no LFE); outputs beyond the
// second stay silent for sources with another layout.
void mixChannels(const float* in, uint32_t inChannels, float* out, uint32_t outChannels, const float* gain,
                 uint64_t frames);

}  // namespace quor
