// Singularität: a black hole with an accretion disc of gas and particles, a
// halo of infalling dust, jets after a drop and a gravitational lens that
// bends the background into arcs around the shadow. The song's sections
// steer a look of fourteen values; a drop mixes in a harder look for a few
// seconds. The disc's far half is drawn into an own target behind the lens,
// the near half in front of it. Owned by the Renderer; update once per frame
// while the mode is current. Main (GL) thread only.
#pragma once

#include <glad/gl.h>

#include <array>
#include <cstdint>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/Math3d.h"

namespace quor {

struct SingularityLook {
  float density, thickness, orbitSpeed, ringBrightness, ringSize, lensSize, corona, haloPull, fallShare,
      luminosity, tension, heat, skyBrightness, jetBase;
};
static_assert(sizeof(SingularityLook) == 14 * sizeof(float),
              "a look is 14 floats, each row of singularityLooks one value per field: a new field needs its value "
              "in every row and this count");

// Rows: calm, flow, drop and peak, build-up and breath, impact.
inline constexpr std::array<SingularityLook, 5> singularityLooks{{
    {0.38f, 0.75f, 0.3f, 0.55f, 1.0f, 1.0f, 0.15f, 0.0f, 0.04f, 0.55f, 0.0f, 0.2f, 1.0f, 0.0f},
    {0.72f, 0.9f, 0.55f, 0.8f, 1.0f, 1.05f, 0.55f, 0.14f, 0.15f, 0.8f, 0.0f, 0.5f, 0.95f, 0.0f},
    {1.0f, 1.1f, 1.05f, 1.15f, 1.01f, 1.1f, 0.95f, 0.1f, 0.2f, 1.05f, 0.0f, 0.9f, 0.9f, 0.12f},
    {0.95f, 0.45f, 0.22f, 1.05f, 0.92f, 1.22f, 0.45f, 0.78f, 0.34f, 0.6f, 0.75f, 0.75f, 0.4f, 0.0f},
    {1.0f, 1.35f, 1.5f, 1.4f, 1.06f, 1.32f, 1.0f, 0.0f, 0.08f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f},
}};

class Singularity {
 public:
  bool init();
  void update(const AnalysisFrame& analysis, float time, float dt, GLuint framebuffer, int width, int height,
              float yaw, float pitch, float zoom);
  // Raised at every mode change: the next update restores the calm look and
  // the camera springs.
  void requestRestart() { resetPending = true; }

  void ensureTarget(int width, int height);
  // The look state machine for one clamped frame time.
  void advance(const SectionState& section, float dt);
  // Camera distance the spring glides toward.
  float distanceTarget(float zoom) const;

  GlProgram skyProgram, pointsProgram, sheetProgram, lensProgram;
  GlTexture target;
  GlFramebuffer framebuffer;
  std::int32_t targetWidth = 0, targetHeight = 0;
  SingularityLook look = singularityLooks[0];
  float secondsSinceDrop = 1e9f;
  float dropStrength = 0.0f, dropWeight = 0.0f, jets = 0.0f;
  float orbitPhase = 0.0f, fallPhase = 0.0f, azimuth = 0.6f;
  Spring distanceSpring{0.0f, 0.0f};
  Spring pitchSpring{0.0f, 0.0f};
  float squeeze = 0.0f, flash = 0.0f, shockRadius = 0.0f, shockStrength = 0.0f, smoothBass = 0.0f;
  bool resetPending = true;

 private:
  void setUniforms(GLuint program, float kind, float near, float extra);
  void drawSheet(float near);

  // Per-frame values the passes share.
  Mat4 viewProj_{};
  Vec3 eye_{}, forward_{};
  float pixelScale_ = 1.0f, coreDepth_ = 0.0f, time_ = 0.0f;
  float phaseA_ = 0.0f, phaseB_ = 0.0f, shareB_ = 0.0f, luminosity_ = 0.0f;
  float level_ = 0.0f, high_ = 0.0f, mid_ = 0.0f;
};

}  // namespace quor
