#pragma once
// Mode 12 "Mandelbulb": a living 3D fractal into which the camera dives.
// The power wanders with the track, the bass breathes it, a build-up bends
// it toward a Julia set and a drop throws the power to a new value. The CPU
// runs the camera phases, the body's rotation and the light, and evaluates
// the shader's distance estimate to keep the camera above the skin. The
// picture is ray-marched at 60 % of the internal size into an own target and
// stretched into the scene. Main thread only.

#include <array>
#include <cstdint>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/Math3d.h"

namespace quor {

// The shape shared by the CPU estimate and the shader.
struct BulbParams {
  float power = 8.0f;
  float juliaMix = 0.0f;  // 0 Mandelbulb .. 1 Julia set
  Vec3 juliaC{};
  std::int32_t iterations = 7;
};

// Distance estimate at bulb-space point p; 0 inside the body.
float mandelbulbDistance(Vec3 p, const BulbParams& params);

struct BulbCameraPhase {
  float distance;  // phase 3: height above the probed surface
  float pitch;
  float spin;
  float fovDegrees;
  float rate;
};

// 0 calm, 1 and 2 flowing music in turn, 3 build-up (skim the surface), 4 after a drop.
inline constexpr BulbCameraPhase bulbCameraPhases[5] = {
    {13.0f, 0.35f, 0.04f, 48.0f, 0.5f},   {9.5f, 0.2f, 0.06f, 46.0f, 0.6f},
    {6.8f, 0.45f, 0.035f, 42.0f, 0.55f},  {0.35f, 0.25f, 0.012f, 34.0f, 0.42f},
    {15.0f, 0.3f, 0.09f, 54.0f, 2.4f}};

struct MandelbulbArgs {
  const AnalysisFrame& analysis;
  float time = 0.0f;
  float dt = 0.0f;
  GLuint sceneFramebuffer = 0;
  int width = 1;
  int height = 1;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float zoom = 1.0f;
};

class Mandelbulb {
 public:
  static constexpr float kWorldScale = 3.4f;

  // Builds the program; false when it does not build.
  bool init();
  // CPU part of one frame (everything but the target and the draw).
  void advance(const MandelbulbArgs& args);
  // advance, then the march into the own target, stretched into the scene.
  void update(const MandelbulbArgs& args);
  void update(const AnalysisFrame& analysis, float time, float dt, GLuint sceneFramebuffer, int width, int height,
              float yaw, float pitch, float zoom) {
    update(MandelbulbArgs{analysis, time, dt, sceneFramebuffer, width, height, yaw, pitch, zoom});
  }
  // Raised by the renderer at every mode change: the next update restarts
  // the camera and shape springs.
  void requestRestart() { resetPending = true; }
  // Creates the target at this size unless it already exists.
  void ensureTarget(int width, int height);

  // A world direction in bulb space, normalised (falls back to (0, 0, 1)).
  Vec3 rotateYawPitch(Vec3 v) const;
  // A world point in bulb space.
  Vec3 toBulbPoint(Vec3 world) const;
  // Next value 0..1 of the generator.
  float nextRandom();

  GlProgram program;
  GlTexture target;
  GlFramebuffer framebuffer;
  int targetWidth = 0;
  int targetHeight = 0;

  BulbParams params{};
  Spring powerSpring{8.0f, 0.0f};
  Spring juliaSpring{0.0f, 0.0f};
  float powerKick = 0.0f;
  float powerPhase = 0.0f;
  float juliaPhase = 0.0f;
  float bulbYaw = 0.0f;
  float bulbTilt = 0.0f;
  float waveRadius = 2.0f;
  float wavePulse = 0.0f;
  float dropFlash = 0.0f;
  float hue = 0.0f;
  float colourBuildUp = 0.0f;
  float smoothBuildUp = 0.0f;
  float calmFactor = 0.0f;
  int phase = 0;
  float phaseTime = 0.0f;
  float phaseDuration = 18.0f;
  float secondsSinceDrop = 1000.0f;
  Spring distanceSpring{0.0f, 0.0f};
  Spring pitchSpring{0.0f, 0.0f};
  Spring fovSpring{0.0f, 0.0f};
  Spring spinSpring{0.0f, 0.0f};
  float orbitAngle = 0.7f;
  float ground = 4.4f;
  float secondsSinceProbe = 1000.0f;
  bool resetPending = true;
  std::uint32_t random = 625341585u;

  // Results of the last advance: camera in world space and the uniforms.
  Vec3 cameraPosition{};
  float cameraDistance = 0.0f;
  int wantedWidth = 1;
  int wantedHeight = 1;
  std::array<std::array<float, 4>, 8> uniforms{};

 private:
  void probeSurface(Vec3 dir);
};

}  // namespace quor
