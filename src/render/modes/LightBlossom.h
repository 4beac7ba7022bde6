// Lichtblüte: a flower of 144 translucent petals at the golden angle, 377
// glowing seeds in its heart and 4,000 pollen grains. A build-up closes the
// flower, a drop's impact kicks it open, flashes it and sprays pollen; beats
// light a family of spirals among the petals. Owned by the Renderer; update
// once per frame while the mode is current, into the bound scene target.
// Main (GL) thread only.
#pragma once

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/Math3d.h"

namespace quor {

class LightBlossom {
 public:
  bool init();
  void update(const AnalysisFrame& analysis, float time, float dt, float aspect, int height, float yaw, float pitch,
              float zoom);
  // At every mode change the flower starts from a near bud, without a burst.
  void requestRestart();

  // Target of the opening spring for a smoothed build-up, level and calm.
  static float openingTarget(float buildUp, float level, float calm, float time);

  GlProgram petalProgram;
  GlProgram pointsProgram;
  // The petal grid's corners as indices (each grid point shaded once, not
  // once for each of the up to six triangles it belongs to), on a vertex
  // array of its own.
  GlBuffer petalIndices;
  GlVertexArray petalVertexArray;
  Spring openness{0.8f, 0.0f};  // 0 bud .. 1 wide, above 1 after a drop
  float buildUp = 0.0f;
  float calm = 0.0f;
  float heartGlow = 0.4f;
  float spiralPhase = 0.0f;
  float spiralGlow = 0.0f;
  float impactFlash = 0.0f;
  float sinceImpact = 100.0f;
  float hue = 0.0f;
  float rotation = 0.0f;
  float orbit = 0.0f;
};

}  // namespace quor
