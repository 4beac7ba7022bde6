// Schleimpilz: the Physarum agent model. Up to about a million agents of two
// species sense a scent trail with three feelers, turn toward the strongest,
// step forward and deposit scent; the trail blurs and evaporates, so vein
// networks in two palette colours grow, pulse on beats and scatter on a
// drop. Owned by the Renderer; update once per frame while the mode is
// current, with the scene target bound; overwrites the whole picture.
// Main (GL) thread only.
#pragma once

#include <glad/gl.h>

#include <cstdint>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/ParticleStore.h"
#include "render/modes/GridSupport.h"

namespace quor {

class PhysarumSim {
 public:
  static constexpr int kTrailRows = 540;
  static constexpr int kMaxAgents = 1048576;

  bool init();
  void update(const AnalysisFrame& analysis, float dt, float density, float dropFlash, GLuint framebuffer, int width,
              int height);
  // Raised at every mode change: the next update restarts the agents and
  // clears the trail.
  void requestRestart() { reset = true; }

  // Active agents for a particle-density setting.
  static int agentCount(float density);

  GlProgram simProgram, depositProgram, diffuseProgram, displayProgram;
  ParticleStore agents;
  bool allocated = false;
  bool allocationFailed = false;
  GlBuffer simBlockBuffer;
  PingPong trail;  // RG16F: red scent of species A, green of species B
  bool reset = true;
  std::int32_t count = 0;
  float time = 0.0f;
  float pulse = 0.0f;
  std::uint32_t frameCounter = 0;
};

}  // namespace quor
