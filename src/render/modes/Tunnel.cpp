// [SECTION] Program
// [SECTION] Frame step
// [SECTION] Draw

#include "render/modes/Tunnel.h"

#include <algorithm>
#include <cmath>

#include "render/Registries.h"
#include "render/ShaderBuild.h"

namespace quor {

namespace {
constexpr float kTunnelPi = 3.14159265358979f;
}

// [SECTION] Program

bool Tunnel::init() {
  std::optional<GlProgram> built = buildProgram("shaders/tunnel_lines.vert", "shaders/tunnel_lines.frag");
  if (!built) return false;
  program = std::move(*built);
  return true;
}

void Tunnel::clearGates() { gates.fill(TunnelGate{}); }

// Swings at most 1.8 + 3.4 = 5.2 units to either side. Rings, eye and look point all sample this
// curve, so a change here bends tube and flight path together.
float Tunnel::centreX(float w) { return 1.8f * std::sin(0.021f * w + 1.3f) + 3.4f * std::sin(0.055f * w); }
float Tunnel::centreY(float w) { return 1.2f * std::cos(0.017f * w + 0.7f) + 2.6f * std::cos(0.041f * w); }

// [SECTION] Frame step

void Tunnel::placeGate(float strength) {
  // Places are stored relative to the tube: travel + position is the gate's distance in front of
  // the eye as a negative z, here -80. As travel grows that sum rises toward 0 at the camera, and
  // later gates get smaller positions.
  const float position = -80.0f - travel;
  int slot = -1;
  for (int i = 0; i < kGates; ++i) {
    if (gates[i].strength <= 0.0f) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    // All in use: the oldest gate lies farthest back, at the largest position.
    slot = 0;
    for (int i = 1; i < kGates; ++i)
      if (gates[i].position > gates[slot].position) slot = i;
  }
  gates[slot] = {position, strength};
}

// Order matters: travel is moved first, since gates, rings and camera all read it. A pending reset
// touches only the field of view; travel, speed, twist and roll carry on from their old values.
void Tunnel::advance(const TunnelArgs& args) {
  const AnalysisFrame& a = args.analysis;
  const SectionState& s = a.section;
  const float dt = std::clamp(args.dt, 0.0f, 0.1f);
  if (resetPending) {
    fov = {55.0f, 0.0f};
    resetPending = false;
  }

  // Flight speed.
  const float target = (1.3f * a.level + 0.45f) * 14.0f * (1.0f + 0.6f * s.buildUp) * (1.0f - 0.35f * s.calm) +
                       14.0f * 0.5f * a.beatPulse + 14.0f * 1.2f * s.impact;
  // With dt capped at 0.1 the factor is at most 0.3, so speed closes in on the target without
  // overshooting. Silence with no section effects gives a target of 0.45 * 14 = 6.3 units per
  // second.
  speed += (target - speed) * std::min(3.0f * dt, 1.0f);
  travel += speed * dt;
  twistPhase += (0.5f * a.level + 0.25f) * dt;

  // Light gates: a beat gate, then a drop gate; gates 7 units behind are freed.
  if (a.beat && a.beatPulse > 0.3f) placeGate(std::min(0.6f * a.beatPulse + 0.5f, 1.0f));
  // On a beat and a drop in one frame both gates get the same position; the ring loop takes the
  // maximum, so they don't add up.
  if (s.impactNow > 0.0f) placeGate(1.0f);
  for (TunnelGate& g : gates)
    if (g.strength > 0.0f && travel + g.position > 7.0f) g = TunnelGate{};

  // Rings.
  const int n = static_cast<int>(a.bands.size());
  for (int i = 0; i < kRings; ++i) {
    // 44 rings spaced 2 units apart fill exactly 88 units, so a ring that passes z = 7 reappears
    // at z = -81 without leaving a gap.
    const float g = std::fmod(2.0f * static_cast<float>(i) + travel, 88.0f);
    const float nearness = g / 88.0f;
    const float z = g - 81.0f;
    // The ring's place along the tube, constant until it wraps: ring 0 at travel 10 has z = -71
    // and w = -81, at travel 20 z = -61 and again w = -81. Using z here would make the tube's
    // bends move with the camera.
    const float w = z - travel;
    float value = 0.0f;
    if (n > 0) {
      // Nearness 1 reads band 0 and nearness 0 the last band. With 64 bands, nearness 0.5 gives
      // 31.5, cut to band 31.
      const int index = std::min(static_cast<int>((1.0f - nearness) * static_cast<float>(n - 1)), n - 1);
      value = std::clamp((a.bands[static_cast<std::size_t>(index)] - 0.3f) * 2.2f, -1.0f, 1.0f);
    }
    float gate = 0.0f;
    // A gate's effect falls to zero 2 units away; a full gate halfway between two rings gives each
    // of them 0.5.
    for (const TunnelGate& gt : gates)
      if (gt.strength > 0.0f) gate = std::max(gate, std::max(1.0f - 0.5f * std::fabs(w - gt.position), 0.0f) * gt.strength);
    float* ra = &ringA[static_cast<std::size_t>(i) * 4];
    ra[0] = z;
    ra[1] = centreX(w);
    ra[2] = centreY(w);
    ra[3] = nearness;
    float* rb = &ringB[static_cast<std::size_t>(i) * 4];
    rb[0] = value;
    rb[1] = 0.13f * static_cast<float>(i) + twistPhase;
    rb[2] = gate;
    rb[3] = 0.0f;
  }

  // Camera roll follows the curvature just ahead.
  const float curvature =
      0.55f * (centreX(-travel) - 2.0f * centreX(-travel - 11.0f) + centreX(-travel - 22.0f));
  // The second difference of the centre line over 22 units serves as curvature; it is zero on a
  // straight stretch, where the roll eases back to level.
  roll += (std::clamp(curvature, -0.7f, 0.7f) - roll) * std::min(2.5f * dt, 1.0f);
  const float r = roll + 0.05f * std::sin(0.11f * args.time);
  const Vec3 up{std::sin(r), std::cos(r), 0.0f};
  const Vec3 eye{centreX(-travel) + 0.3f * std::sin(0.23f * args.time),
                 centreY(-travel) + 0.24f * std::cos(0.17f * args.time), 0.0f};
  const Vec3 look{centreX(-travel - 13.0f) + 13.0f * std::sin(args.yaw),
                  centreY(-travel - 13.0f) + 13.0f * std::sin(args.pitch), -13.0f};
  const Mat4 view = lookAt(eye, look, up);

  // Field of view and projection.
  const float wanted = (1.0f + 0.07f * a.beatPulse + 0.07f * std::min(speed / 45.0f, 1.0f) - 0.1f * s.buildUp) *
                       55.0f / std::max(args.zoom, 0.3f);
  fovUsed = std::clamp(springStep(fov, wanted, 4.0f, dt, 1.0f), 20.0f, 100.0f);
  // fovUsed is the full vertical angle in degrees, so pi / 360 gives half of it in radians.
  const float f = 1.0f / std::tan(fovUsed * kTunnelPi / 360.0f);
  const float aspect = args.aspect > 0.0f ? args.aspect : 1.0f;
  Mat4 projection{};
  projection[0] = f / aspect;
  projection[5] = f;
  // Column-major depth terms for a near plane of 0.1 and a far plane of 200.
  projection[10] = -1.0010005f;
  projection[11] = -1.0f;
  projection[14] = -0.20010005f;
  viewProj = mat4Multiply(projection, view);
  lineWidth = 1.2f * std::max(static_cast<float>(args.height) / 1080.0f, 1.0f);
}

// [SECTION] Draw

void Tunnel::update(const TunnelArgs& args) {
  // Runs even without a program, so the flight state keeps moving when nothing can be drawn.
  advance(args);
  if (!program) return;
  const GLuint p = program.get();
  glProgramUniformMatrix4fv(p, uniformLocation(p, 0), 1, GL_FALSE, viewProj.data());
  glProgramUniform4f(p, uniformLocation(p, 1), 1.0f, 1.0f, lineWidth, 1.0f);
  glProgramUniform4fv(p, uniformLocation(p, 2), kRings, ringA.data());
  // 46 is 2 + 44, right behind the entries of ringA, so this number depends on kRings.
  glProgramUniform4fv(p, uniformLocation(p, 46), kRings, ringB.data());
  glUseProgram(p);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, kRings * kPiecesPerRing);
}

}  // namespace quor
