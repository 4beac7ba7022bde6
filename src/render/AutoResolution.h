// The automatic resolution: per mode a level of the scale table that follows
// the measured GPU time against the frame budget, with hysteresis and
// settling times. Pure arithmetic (no OpenGL), so it is tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "render/ModeCatalogue.h"

namespace quor {

inline constexpr std::array<float, 5> autoScaleSteps = {1.0f, 0.85f, 0.72f, 0.6f, 0.5f};

struct AutoResolution {
  std::array<std::int32_t, kModeCount> modeScaleLevel{};  // kept per mode for the whole run
  std::int32_t autoMode = -1;
  float smoothedGpuMs = -1.0f;
  float settleTime = 0.0f;
  float overBudgetTime = 0.0f;
  float underBudgetTime = 0.0f;
  float autoScale = 1.0f;
  float loggedScale = 1.0f;

  // One frame for mode m: adjusts m's level from gpuMs (negative = none yet)
  // and returns the scale. A changed scale is logged unless m is not yet the
  // renderer's current mode (the frame of a mode change).
  float update(ModeId m, ModeId currentMode, float gpuMs, float dt, float frameBudgetMs);
};

// The internal scale of the picture: the user's scale times the automatic
// one, never below 0.4 of the window (nor below the user's scale when that
// is smaller).
float internalScale(float renderScale, float autoScale);
// max(1, round(size * scale)), rounding half away from zero.
int scaledSize(int size, float scale);

}  // namespace quor
