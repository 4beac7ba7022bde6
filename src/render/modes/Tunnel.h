#pragma once
// Mode 4 "Tunnel": a flight through a winding tube of 44 glowing rings of
// 48 line pieces with 8 struts between neighbouring rings. The rings come
// toward the camera; their radius follows the spectrum (near rings the bass)
// and two twisting waves; light gates placed on beats and drops widen and
// brighten the rings they pass. Main thread only.

#include <array>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/Math3d.h"

namespace quor {

struct TunnelArgs {
  const AnalysisFrame& analysis;
  float time = 0.0f;
  float dt = 0.0f;
  float aspect = 1.0f;  // W / H
  int height = 0;       // pixels
  float yaw = 0.0f;
  float pitch = 0.0f;
  float zoom = 1.0f;
};

struct TunnelGate {
  float position = 0.0f;  // fixed place along the tube
  float strength = 0.0f;  // 0: free slot
};

class Tunnel {
 public:
  static constexpr int kRings = 44;
  static constexpr int kPiecesPerRing = 56;  // 48 segments + 8 struts
  static constexpr int kGates = 8;

  // Builds the line program; false when it does not build.
  bool init();
  // CPU part of one frame: flight, gates, rings, camera and uniforms.
  void advance(const TunnelArgs& args);
  // advance, then draws into the bound target (blending set by the caller).
  void update(const TunnelArgs& args);
  void update(const AnalysisFrame& analysis, float time, float dt, float aspect, int height, float yaw,
              float pitch, float zoom) {
    update(TunnelArgs{analysis, time, dt, aspect, height, yaw, pitch, zoom});
  }
  // Raised by the renderer at every mode change: frees all gates, and the
  // next update puts the field of view back.
  void requestRestart() {
    clearGates();
    resetPending = true;
  }
  void clearGates();

  // The tube's centre line at place w along it.
  static float centreX(float w);
  static float centreY(float w);

  GlProgram program;
  std::array<float, kRings * 4> ringA{};
  std::array<float, kRings * 4> ringB{};
  std::array<TunnelGate, kGates> gates{};
  float travel = 0.0f;
  float speed = 0.0f;
  float twistPhase = 0.0f;
  float roll = 0.0f;
  Spring fov{55.0f, 0.0f};
  bool resetPending = true;

  // Results of the last advance.
  Mat4 viewProj{};
  float fovUsed = 55.0f;
  float lineWidth = 1.2f;

 private:
  void placeGate(float strength);
};

}  // namespace quor
