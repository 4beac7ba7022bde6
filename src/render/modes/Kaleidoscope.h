#pragma once
// State of the cover kaleidoscope: the mirror-segment count changes every
// 16 beats or on a drop, cycling through a fixed table, with a cross-fade of
// 1.2 s from the previous count. Kept by the renderer across mode changes.

namespace quor {

inline constexpr float kaleidoSegmentCounts[7] = {8.0f, 6.0f, 10.0f, 12.0f, 7.0f, 9.0f, 5.0f};

struct KaleidoscopeState {
  int kaleidoBeats = 0;
  int kaleidoIndex = 0;
  float kaleidoSegments = 8.0f;
  float kaleidoPreviousSegments = 8.0f;
  float kaleidoBlend = 1.0f;

  // One frame of the mode: advances the blend, counts the beat, switches the
  // count after 16 beats or on a drop.
  void update(float dt, bool beat, bool drop) {
    kaleidoBlend = kaleidoBlend + dt / 1.2f;
    if (kaleidoBlend > 1.0f) kaleidoBlend = 1.0f;
    if (beat) ++kaleidoBeats;
    if (kaleidoBeats >= 16 || drop) {
      kaleidoBeats = 0;
      kaleidoIndex = (kaleidoIndex + 1) % 7;
      kaleidoPreviousSegments = kaleidoSegments;
      kaleidoSegments = kaleidoSegmentCounts[kaleidoIndex];
      kaleidoBlend = 0.0f;
    }
  }

  // The shader's uKaleido (location 0): cover flag, count, previous count, blend.
  void uniform(bool hasCover, float out[4]) const {
    out[0] = hasCover ? 1.0f : 0.0f;
    out[1] = kaleidoSegments;
    out[2] = kaleidoPreviousSegments;
    out[3] = kaleidoBlend;
  }
};

}  // namespace quor
