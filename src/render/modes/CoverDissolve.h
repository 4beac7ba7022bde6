// The cover dissolve that carries a new cover into the picture.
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

class CoverDissolve {
 public:
  bool init() { return true; }
  void update(const AnalysisFrame& /*analysis*/, float /*dt*/, int /*height*/) {}
  // Raised by the renderer at every mode change; the next update starts anew.
  void requestRestart() { restart = true; }

  bool restart = false;
  // Begins a transition with the new cover; the stand-in keeps no copy.
  void start(GLuint /*texture*/, float coverAspect) { aspect = coverAspect; }

  GlTexture copy;  // the dissolve's own copy of the cover (0 = none)
  int copyWidth = 0, copyHeight = 0;
  float aspect = 1.0f;
  float time = 6.5f;  // seconds since the start; idle from 6.5 on
};

}  // namespace quor
