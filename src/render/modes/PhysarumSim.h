// The slime-mould network.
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

class PhysarumSim {
 public:
  bool init() { return true; }
  void update(const AnalysisFrame& /*analysis*/, float /*dt*/, float /*density*/, float /*dropFlash*/, GLuint /*framebuffer*/, int /*width*/, int /*height*/) {}
  // Raised by the renderer at every mode change; the next update starts anew.
  void requestRestart() { reset = true; }

  bool reset = true;
};

}  // namespace quor
