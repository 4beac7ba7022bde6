/*
 * Hands fades and timing between the main and audio threads without locks, and mixes source frames
 * into an output of another channel count. Each direction has its own sequence counter: odd during
 * a write, even when the values belong together. A reader copies the fields, then accepts them
 * only if the counter has not moved. A fade taken over this way is evaluated per engine frame.
 */
#include "audio/Voice.h"

#include <algorithm>

namespace quor {

// The counter is loaded and stored, not incremented atomically, so only one thread at a time may
// write fades.
void Voice::writeFade(const VoiceFade& f) {
  uint32_t s = fadeSeq.load(std::memory_order_relaxed);
  fadeSeq.store(s + 1, std::memory_order_relaxed);
  // Keeps the odd counter ahead of the field stores; without it a reader could see new fields
  // under the old even number.
  std::atomic_thread_fence(std::memory_order_release);
  fadeFrom.store(f.from, std::memory_order_relaxed);
  fadeTo.store(f.to, std::memory_order_relaxed);
  fadeLength.store(f.length, std::memory_order_relaxed);
  fadeStart.store(f.startFrame, std::memory_order_relaxed);
  fadeSeq.store(s + 2, std::memory_order_release);
}

void Voice::takeFade() {
  uint32_t s1 = fadeSeq.load(std::memory_order_acquire);
  if (s1 == appliedFadeSeq || (s1 & 1u)) return;  // nothing new, or being written: next block
  VoiceFade f;
  f.from = fadeFrom.load(std::memory_order_relaxed);
  f.to = fadeTo.load(std::memory_order_relaxed);
  f.length = fadeLength.load(std::memory_order_relaxed);
  f.startFrame = fadeStart.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  // A write overlapped the copy. appliedFadeSeq stays unchanged, so the next call tries again
  // while the previous fade keeps running.
  if (fadeSeq.load(std::memory_order_relaxed) != s1) return;
  if (f.from < 0.0f) f.from = fadeGain;
  fade = f;
  appliedFadeSeq = s1;
}

float Voice::fadeAt(uint64_t frame) const {
  // Testing the end first means a zero length never reaches the division. With start 1000, length
  // 400 and a fade from 1 to 0, frame 1100 gives 0.75.
  if (frame >= fade.startFrame + fade.length) return fade.to;
  if (frame < fade.startFrame) return fade.from;
  float t = float(double(frame - fade.startFrame) / double(fade.length));
  return fade.from + (fade.to - fade.from) * t;
}

void Voice::publishTiming(uint64_t engineFrame, uint64_t cursor) {
  uint32_t s = timingSeq.load(std::memory_order_relaxed);
  timingSeq.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  timingEngine.store(engineFrame, std::memory_order_relaxed);
  timingCursor.store(cursor, std::memory_order_relaxed);
  timingSeq.store(s + 2, std::memory_order_release);
}

VoiceTiming Voice::readTiming() const {
  VoiceTiming t;
  for (int pass = 0; pass < 1000; ++pass) {
    uint32_t s1 = timingSeq.load(std::memory_order_acquire);
    if (s1 & 1u) continue;
    t.engineFrame = timingEngine.load(std::memory_order_relaxed);
    t.cursor = timingCursor.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (timingSeq.load(std::memory_order_relaxed) == s1) break;
  }
  // Both flags lie outside the counter, so they may be newer than the frame pair above.
  t.stopPassed = stopPassed.load(std::memory_order_acquire);
  t.atEnd = atEnd.load(std::memory_order_acquire);
  return t;
}

void Voice::resetControls() {
  started.store(false, std::memory_order_relaxed);
  volume.store(1.0f, std::memory_order_relaxed);
  startFrame.store(0, std::memory_order_relaxed);
  stopFrame.store(kNeverFrame, std::memory_order_relaxed);
  seekRequest.store(kNeverFrame, std::memory_order_relaxed);
  // Goes through the counter so that takeFade sees a change; the default fade has length 0 and
  // gives gain 1 at every frame.
  writeFade(VoiceFade{});
  stopPassed.store(false, std::memory_order_relaxed);
  atEnd.store(false, std::memory_order_relaxed);
  timingCursor.store(0, std::memory_order_relaxed);
}

void mixChannels(const float* in, uint32_t inCh, float* out, uint32_t outCh, const float* gain, uint64_t frames) {
  if (inCh == outCh) {
    for (uint64_t i = 0; i < frames; ++i)
      for (uint32_t c = 0; c < outCh; ++c) out[i * outCh + c] += gain[i] * in[i * inCh + c];
  } else if (inCh == 1) {
    for (uint64_t i = 0; i < frames; ++i) {
      float v = gain[i] * in[i];
      for (uint32_t c = 0; c < outCh; ++c) out[i * outCh + c] += v;
    }
  } else if (outCh == 1) {
    const float r = 1.0f / float(inCh);
    for (uint64_t i = 0; i < frames; ++i) {
      float s = 0.0f;
      for (uint32_t c = 0; c < inCh; ++c) s += in[i * inCh + c];
      out[i] += gain[i] * s * r;
    }
  } else {
    // To stereo: channel order front left, front right, centre, LFE, then
    // surround pairs (left, right). Each side is normalised by its weights.
    constexpr float kMinus3dB = 0.70710678f;
    // With six channels each side weighs 1 + 0.707 + 0.707 = 2.414, so full scale on all of them
    // still sums to 1. An odd surround count makes the sides differ.
    float wl = 1.0f, wr = 1.0f;
    if (inCh > 2) { wl += kMinus3dB; wr += kMinus3dB; }
    for (uint32_t c = 4; c < inCh; ++c) ((c - 4) % 2 == 0 ? wl : wr) += kMinus3dB;
    const float nl = 1.0f / wl, nr = 1.0f / wr;
    for (uint64_t i = 0; i < frames; ++i) {
      const float* f = in + i * inCh;
      float l = f[0], r = f[1];
      if (inCh > 2) { l += kMinus3dB * f[2]; r += kMinus3dB * f[2]; }
      for (uint32_t c = 4; c < inCh; ++c) ((c - 4) % 2 == 0 ? l : r) += kMinus3dB * f[c];
      out[i * outCh] += gain[i] * l * nl;
      out[i * outCh + 1] += gain[i] * r * nr;
    }
  }
}

}  // namespace quor
