#pragma once
// The eleven GPU particle modes: one simulation program per mode advances the
// particles in a ParticleStore every frame; the CPU only picks a handful of
// parameters from the analysis (the firework planner, the Metamorphose shape
// sequencer, the cover plane of the two camera modes), uploads them as one
// SimBlock and draws the same buffer as instanced light streaks. Main thread
// only; the parameter step (prepare) makes no OpenGL call.

#include <glad/gl.h>

#include <array>
#include <cstdint>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/ModeCatalogue.h"
#include "render/ParticleStore.h"
#include "render/UniformBlocks.h"

namespace quor {

// How many modes of the catalogue the particle system draws.
constexpr int particleModeCount() {
  int n = 0;
  for (const ModeInfo& row : modeCatalogue) n += row.drawer == ModeDrawer::Particles;
  return n;
}

// One firework burst of a frame: centre, spark speed, palette hue, the range
// of particles it takes (a ring over the store) and its kind (0 sphere,
// 1 ring, 2 willow, 3 crackle).
struct FireworkBurst {
  float x = 0.0f;
  float y = 0.0f;
  float strength = 0.0f;
  float hue = 0.0f;
  std::int32_t first = 0;
  std::int32_t count = 0;
  std::int32_t kind = 0;
};

// True for the ids of the particle modes (the catalogue's Particles rows).
bool isParticleSystemMode(std::int32_t mode);
// Base count of a particle mode before the density (0 for other ids).
std::int32_t particleBaseCount(std::int32_t mode);
// max(256, (0.25 + 0.75 density) × base) in whole groups of 256.
std::int32_t particleCount(std::int32_t mode, float density);

// The arguments of one update.
struct ParticleFrameArgs {
  std::int32_t mode = 0;
  const AnalysisFrame* analysis = nullptr;
  float density = 0.6f;
  float dt = 0.0f;
  float aspect = 16.0f / 9.0f;
  float viewYaw = 0.0f;
  float viewPitch = 0.0f;
  float viewZoom = 1.0f;
};

// What the drawing of one frame needs besides the store.
struct ParticleDrawSetup {
  bool morph = false;        // morph_draw (modes 31, 33) instead of particle_draw
  std::int32_t project = 0;  // particle_draw: 0 2D, 1 3D
  float streak = 0.0f;
  float intensity = 1.0f;
  float explode = 0.0f;
  float explodeRate = 0.0f;
  float camera[4] = {0, 0, 0, 0};  // morph_draw: yaw, pitch, distance, focus distance
  float aperture = 0.0f;
};

class ParticleSystem {
 public:
  bool init();
  // Simulates one step and draws (blending ONE, ONE already on). Other ids: nothing.
  void update(std::int32_t mode, const AnalysisFrame& analysis, float density, float dt, float aspect,
              float viewYaw, float viewPitch, float viewZoom);
  // Raised by the renderer at every mode change; the next step restarts.
  void requestRestart() { restart = true; }
  // The store (room for the running mode's most particles) is made when a
  // particle mode first draws, made again for a mode that needs more or
  // less than half of it, and given back while another mode runs (the next
  // step restarts).
  void releaseBuffers() {
    store.release();
    restart = true;
  }

  // The parameter step of update without OpenGL: false for other ids.
  bool prepare(const ParticleFrameArgs& args, SimBlock& block, ParticleDrawSetup& draw);
  // Fills up to 8 bursts for this frame; returns how many.
  int planFireworkBursts(const ParticleFrameArgs& args, std::array<FireworkBurst, 8>& bursts);

  ParticleStore store;
  GlBuffer simBlockBuffer;
  // One simulation per particle mode of the catalogue, in the order of the
  // mode table in ParticleSystem.cpp.
  std::array<GlProgram, particleModeCount()> simPrograms;
  GlProgram particleDraw;
  GlProgram morphDraw;
  GlVertexArray emptyVertexArray;  // the draws fetch particles from the store's texture buffer
  // The same with the quads' indices, for the camera modes' draw (four
  // corners shaded per particle instead of six).
  GlBuffer quadIndices;
  GlVertexArray quadVertexArray;

  std::int32_t lastMode = -1;
  std::int32_t count = 0;
  bool restart = true;
  float simTime = 0.0f;
  std::uint32_t frameCounter = 0;
  std::uint32_t rngState = 0x9E3779B9u;
  std::int32_t burstCursor = 0;
  float burstTimer = 10.0f;
  std::int32_t attractorKind = 0;
  float attractorTimer = 0.0f;
  float explodeOffset = 0.0f;
  float explodeRate = 0.0f;
  float smoothedBass = 0.0f;
  float phase = 0.0f;
  float flameTimer = 0.0f;
  std::int32_t flameSymmetry = 3;
  std::int32_t shapeA = 0;
  std::int32_t shapeB = 0;
  float blend = 1.0f;
  float shapeTime = 0.0f;
  float explosionTime = 100.0f;
  float explosionDecay = 0.0f;
  float yaw = 0.0f;
  float colorDrift = 0.0f;
  // The cover hand-over: the dissolve's copy (not owned), its aspect and size.
  GLuint coverTexture = 0;
  float coverAspect = 1.0f;
  std::int32_t coverSize = 0;
  float coverTime = -1.0f;
  bool coverChanged = false;
  std::int32_t returnShape = 0;
  float noiseAmplitude = 0.0f;
  float noiseFrequency = 2.0f;
  float fieldTime = 0.0f;

 private:
  void sequenceShapes(const ParticleFrameArgs& args, float h, SimBlock& block, ParticleDrawSetup& draw);
  void noiseSphere(const ParticleFrameArgs& args, float h, SimBlock& block, ParticleDrawSetup& draw);
  void coverPlane(float camYaw, float pitch, float distance, SimBlock& block) const;
};

}  // namespace quor
