// The blossom of light.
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

class LightBlossom {
 public:
  bool init() { return true; }
  void update(const AnalysisFrame& /*analysis*/, float /*time*/, float /*dt*/, float /*aspect*/, int /*height*/, float /*yaw*/, float /*pitch*/, float /*zoom*/) {}
  // Raised by the renderer at every mode change; the next update starts anew.
  // Also where the mode change clears the spring state (back to the start values of a new run).
  void requestRestart() { resetPending = true; }

  bool resetPending = true;
};

}  // namespace quor
