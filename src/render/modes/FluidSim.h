// The fluid modes "Fluid" (30), "Kymatik" (35) and "Tintentropfen" (38): a
// two-dimensional incompressible fluid on the GPU in the stable-fluids manner
// (semi-Lagrangian advection, vorticity confinement, pressure projection by
// Jacobi iterations) stirred by the music. Velocity and pressure live on a
// grid of 192 rows, the dye on at most 720 rows. Owned by the Renderer;
// update once per frame while one of the three modes is current, with
// blending off and the scene target bound; the fluid replaces the scene.
// Main (GL) thread only.
#pragma once

#include <glad/gl.h>

#include <array>
#include <cstdint>

#include "audio/AnalysisFrame.h"
#include "app/base/Color.h"
#include "render/GlOwners.h"
#include "render/ParticleStore.h"
#include "render/modes/GridSupport.h"

namespace quor {

// Two targets of one grid; `current` holds the newest state.
struct TargetPair {
  std::array<RenderTarget, 2> targets;
  std::int32_t current = 0;
  RenderTarget& front() { return targets[static_cast<std::size_t>(current)]; }
  RenderTarget& back() { return targets[static_cast<std::size_t>(1 - current)]; }
  void flip() { current = 1 - current; }
};

class FluidSim {
 public:
  static constexpr int kVelocityRows = 192;
  static constexpr int kPressureIterations = 22;
  static constexpr int kSparks = 65536;

  bool init();
  void update(const AnalysisFrame& analysis, float dt, const std::array<Color3, 3>& palette, bool cymatics,
              bool inkDrops, GLuint framebuffer, int width, int height);
  // Raised at every mode change: the grids start clear, every spark dies and
  // the shock rings are zeroed.
  void requestRestart();
  // The spark store is made when the sparks first run and given back while
  // another mode runs (the next run starts without sparks anyway).
  void releaseSparks() {
    sparks.release();
    sparksRestart = true;
  }

  // Grid sizes for a scene of width x height: velW, velH, dyeW, dyeH.
  static std::array<int, 4> gridSizes(int width, int height);
  // (Re)creates the grids when the sizes differ; true when it did.
  bool ensureGrids(int width, int height);
  // Adds a Gaussian spot into the current target of the velocity (dye false)
  // or the dye pair; x, y in 0..1 grid coordinates.
  void splat(bool dye, float x, float y, float r, float g, float b, float radius);

  // Sparks born this frame for the highs (frame time h) and on a kick;
  // moves the ring cursor and the fractional carry.
  int reserveHighSparks(float high, float h);
  int reserveKickSparks(float bass);

  // The projection in its parts, each drawing at the velocity grid's size.
  void computeDivergence();
  void solvePressure(int iterations);
  void subtractGradient();

  // ---- state ----
  GlProgram advectProgram, curlProgram, vorticityProgram, divergenceProgram, pressureProgram, gradientProgram,
      splatProgram, displayProgram, cymaticsProgram;
  GlProgram sparksProgram;
  GlProgram sparkDrawProgram;
  ParticleStore sparks;
  GlBuffer simBlockBuffer;
  TargetPair velocity;  // RG16F, velocity-grid texels per second
  TargetPair dye;       // RGBA16F colour ("Kymatik": heat in every channel)
  TargetPair pressure;  // R16F
  RenderTarget divergence;  // R16F
  RenderTarget curl;        // R16F
  std::int32_t velW = 0, velH = 0, dyeW = 0, dyeH = 0;
  bool clear = true;
  float time = 0.0f;
  ModeRandom rng{0xC0FFEEu};
  float splashTimer = 0.0f;
  float dripTimer = 0.0f;
  bool sparksRestart = true;
  std::int32_t sparkCursor = 0;
  float sparkCarry = 0.0f;
  std::uint32_t sparkFrame = 0;
  std::array<std::array<float, 4>, 4> rings{};  // radius (picture heights), strength, 0, 0
  std::int32_t ringIndex = 0;

 private:
  void grid(GLuint program, RenderTarget& out, int w, int h);
  void emitFluid(const AnalysisFrame& a, float h);
  void emitCymatics(const AnalysisFrame& a, float h);
  void emitInk(const AnalysisFrame& a, float h);
  void updateSparks(const AnalysisFrame& a, float h, int width, int height);
  Color3 ramp(float t) const { return colorRamp3(palette_[0], palette_[1], palette_[2], t); }

  std::array<Color3, 3> palette_{};
};

}  // namespace quor
