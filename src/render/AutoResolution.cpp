/*
 * Steps a render scale down quickly and up slowly as the measured GPU time nears or leaves the
 * frame budget. Each mode keeps its own level, while the smoothed time and the timers are shared
 * and start over when the mode changes. Separate helpers turn the resulting scale into a bounded
 * picture scale and a pixel size.
 */
#include "render/AutoResolution.h"

#include <algorithm>
#include <cmath>

#include "app/base/Log.h"

namespace quor {

float AutoResolution::update(ModeId m, ModeId currentMode, float gpuMs, float dt, float frameBudgetMs) {
  if (m < 0 || m >= kModeCount) {
    autoScale = autoScaleSteps[0];
    return autoScale;
  }
  std::int32_t& level = modeScaleLevel[static_cast<std::size_t>(m)];
  if (m != autoMode) {
    autoMode = m;
    smoothedGpuMs = -1.0f;
    settleTime = 1.0f;
    overBudgetTime = underBudgetTime = 0.0f;
  }
  if (settleTime > 0.0f) {
    settleTime -= dt;
  } else {
    if (gpuMs >= 0.0f) {
      smoothedGpuMs = smoothedGpuMs < 0.0f ? gpuMs : smoothedGpuMs + (gpuMs - smoothedGpuMs) * std::min(4.0f * dt, 1.0f);
    }
    // The GPU time one step up is estimated from the pixel count, which
    // grows with the square of the scale.
    const float ratio = level > 0 ? autoScaleSteps[static_cast<std::size_t>(level - 1)] /
                                        autoScaleSteps[static_cast<std::size_t>(level)]
                                  : 1.0f;
    // With a 16 ms budget, level 1 steps down after more than 0.6 s above 13.6 ms, but steps up
    // only after more than 5 s below about 6.9 ms, because 6.9 / 0.85² is about 9.6.
    overBudgetTime = smoothedGpuMs > 0.85f * frameBudgetMs ? overBudgetTime + dt : 0.0f;
    underBudgetTime =
        level > 0 && 0.6f * frameBudgetMs > smoothedGpuMs * ratio * ratio ? underBudgetTime + dt : 0.0f;
    bool changed = false;
    if (overBudgetTime > 0.6f && level < 4) {
      ++level;
      changed = true;
    } else if (underBudgetTime > 5.0f) {
      --level;
      changed = true;
    }
    if (changed) {
      overBudgetTime = underBudgetTime = 0.0f;
      // Times measured at the old scale must not count towards the next decision.
      smoothedGpuMs = -1.0f;
      settleTime = 0.4f;
    }
  }
  autoScale = autoScaleSteps[static_cast<std::size_t>(level)];
  if (autoScale != loggedScale && m == currentMode) {
    logInfo("Automatische Auflösung für {}: {} %", findModeInfo(m).name,
            static_cast<int>(std::lround(autoScale * 100.0f)));
    loggedScale = autoScale;
  }
  return autoScale;
}

float internalScale(float renderScale, float autoScale) {
  // A user scale of 0.5 with an automatic 0.6 gives 0.4, not 0.3.
  return std::max(std::min(renderScale, 0.4f), renderScale * autoScale);
}

int scaledSize(int size, float scale) {
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(size) * scale)));
}

}  // namespace quor
