#pragma once
// "Voxel-Flug": a low flight through an endless canyon. The terrain is a
// height map of columns of light held in a particle store as four nested
// grid levels (a clipmap anchored to the world); each column hangs on a
// spring and beat waves throw the columns up; the last 8192 particles are
// sparks blown off the peaks. The CPU flies the camera and plans the waves,
// the GPU recomputes every cell each frame. Main thread only.

#include <glad/gl.h>

#include <array>
#include <cstdint>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/ParticleStore.h"
#include "render/UniformBlocks.h"

namespace quor {

constexpr int kVoxelSparks = 8192;
constexpr int kVoxelLevels = 4;
constexpr std::int64_t kVoxelCapacity = kVoxelLevels * 224 * 224 + kVoxelSparks;

// The canyon, shared with shaders/voxel_flight.comp.
float voxelPathX(float z);
float voxelFloorY(float z);
// Cells per grid side for a particle density: 128, 160, 192 or 224.
int voxelGridSize(float density);

struct VoxelWave {
  float x = 0.0f;
  float z = 0.0f;
  float age = 0.0f;
  float strength = 0.0f;
};

class VoxelFlight {
 public:
  bool init();
  // One frame: waves, simulation, sky, columns and sparks into the bound
  // scene target (its depth already cleared to 1).
  void update(const AnalysisFrame& analysis, float density, float dt, float aspect, float yaw, float pitch,
              float zoom);
  // Raised by the renderer at every mode change.
  void requestRestart() { restart = true; }
  // The column store is made when the mode first draws and given back
  // while another mode runs (the next step restarts).
  void releaseBuffers() {
    store.release();
    restart = true;
  }

  // The CPU part of a frame without OpenGL: camera, waves and the SimBlock
  // fields (written into `block` when given).
  void advance(const AnalysisFrame& analysis, float density, float dt, float aspect, float yaw, float pitch,
               float zoom, SimBlock* block);
  void updateCamera(const AnalysisFrame& analysis, float dt, float aspect, float yaw, float pitch, float zoom);

  ParticleStore store;
  GlBuffer simBlockBuffer;
  GlProgram simProgram;
  GlProgram drawProgram;
  GlProgram skyProgram;
  bool restart = true;
  std::int32_t gridN = 128;
  float simTime = 0.0f;
  std::uint32_t frameCounter = 0;
  std::uint32_t random = 0x2545F491u;
  float travel = 0.0f;
  float speed = 3.0f;
  float bank = 0.0f;
  float heightScale = 1.0f;
  float camPos[3] = {0, 0, 0};
  float camForward[3] = {0, 0, 1};
  float camRight[3] = {1, 0, 0};
  float camUp[3] = {0, 1, 0};
  float viewProj[16] = {};  // row-major
  float tanHalf[2] = {1, 1};
  std::array<VoxelWave, 4> waves{};
  int waveCount = 0;
};

}  // namespace quor
