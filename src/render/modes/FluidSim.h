// The fluid modes Fluid, Kymatik and Tintentropfen.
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

class FluidSim {
 public:
  bool init() { return true; }
  void update(const AnalysisFrame& /*analysis*/, float /*dt*/, const std::array<Color3, 3>& /*palette*/, bool /*cymatics*/, bool /*inkDrops*/, GLuint /*framebuffer*/, int /*width*/, int /*height*/) {}
  // Raised by the renderer at every mode change; the next update starts anew.
  // Also where the mode change clears the Kymatik ring state (both first-run flags set).
  void requestRestart() { clear = true; }

  bool clear = true;
};

}  // namespace quor
