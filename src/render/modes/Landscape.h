// Terrain: the spectrum history as a glowing wire landscape that flows
// toward the viewer, with the cover laid onto it; a build-up pulls the camera
// in and narrows the view, an impact pushes it back. Owned by the Renderer;
// update once per frame while the mode is current, into the bound scene
// target with additive blending. Main (GL) thread only.
#pragma once

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/Math3d.h"

namespace quor {

class Landscape {
 public:
  bool init();
  void update(const AnalysisFrame& analysis, float dt, float aspect, float yaw, float pitch, float zoom);
  // Raised at every mode change: the next frame restarts the camera springs.
  void requestRestart() { firstFrame = true; }

  GlProgram program;
  bool firstFrame = true;
  float orbit = 0.0f;
  float lift = 0.0f;
  Spring distanceSpring{};
  Spring fovSpring{};  // degrees
};

}  // namespace quor
