// The GPU particle modes.
// Stand-in until the mode is written: keeps the sub-renderer protocol
// (init once, update while the mode is current, requestRestart on every mode
// change) and draws nothing.
#pragma once

#include <array>
#include <glad/gl.h>

#include "audio/AnalysisFrame.h"
#include "render/Color.h"
#include "render/GlOwners.h"

namespace quor {

class ParticleSystem {
 public:
  bool init() { return true; }
  void update(int /*mode*/, const AnalysisFrame& /*analysis*/, float /*density*/, float /*dt*/, float /*aspect*/, float /*yaw*/, float /*pitch*/, float /*zoom*/) {}
  // Raised by the renderer at every mode change; the next update starts anew.
  void requestRestart() { restart = true; }

  bool restart = true;
  // The cover hand-over of the particle form of the cover transition.
  GLuint coverTexture = 0;
  float coverAspect = 1.0f;
  int coverSize = 0;
  float coverTime = 0.0f;
  bool coverChanged = false;
};

}  // namespace quor
