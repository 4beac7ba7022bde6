// Regenteich: a night pond under the moon. Beats drop large drops, the highs
// drizzle, a build-up turns into a downpour; the ripples are analytic ring
// waves evaluated per pixel, and the playing cover lies on the pond's floor.
// Owned by the Renderer; update once per frame while the mode is current,
// into the bound scene target with additive blending. Main (GL) thread only.
#pragma once

#include <array>
#include <cstdint>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/modes/GridSupport.h"

namespace quor {

class RainPond {
 public:
  static constexpr int kDrops = 22;

  bool init();
  void update(const AnalysisFrame& analysis, float time, float dt, float yaw, float pitch, float zoom);
  // Raised at every mode change: every drop slot, the write slot and the
  // drizzle carry start empty (orbit and random state continue).
  void requestRestart();

  GlProgram program;
  std::array<std::array<float, 4>, kDrops> drops{};  // x, z, start time, strength (0 = free)
  std::int32_t writeIndex = 0;
  float rainCarry = 0.0f;
  float orbit = 0.0f;
  ModeRandom rng{0x9E3779B9u};

 private:
  void addDrop(float x, float z, float start, float strength);
};

}  // namespace quor
