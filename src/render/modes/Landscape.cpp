/*
 * Turns the section state and level into a camera around the terrain and draws the terrain in one
 * instanced call. Two springs carry the camera distance and the field of view. init() has to
 * succeed before the first update, which draws with the program it stores.
 */
#include "render/modes/Landscape.h"

#include <algorithm>
#include <cmath>

#include "render/Registries.h"
#include "render/ShaderBuild.h"
#include "render/modes/ModeCamera.h"

namespace quor {

bool Landscape::init() {
  auto built = buildProgram("shaders/landscape.vert", "shaders/landscape.frag");
  if (!built) return false;
  program = std::move(*built);
  return true;
}

void Landscape::update(const AnalysisFrame& a, float dt, float aspect, float yaw, float pitch, float zoom) {
  const float c = std::clamp(dt, 0.0f, 0.1f);
  const SectionState& s = a.section;
  // Only the springs restart, at rest on their neutral values; orbit and lift carry on.
  if (firstFrame) {
    distanceSpring = {1.0f, 0.0f};
    fovSpring = {55.0f, 0.0f};
    firstFrame = false;
  }
  orbit += (1.0f - 0.5f * s.calm) * 0.037f * c;
  // The impact changes the speed, not the distance, so the camera swings out instead of jumping.
  if (s.impactNow > 0.0f) distanceSpring.velocity += 0.9f * s.impactNow;
  const float distance = springStep(distanceSpring, 1.0f - 0.22f * s.buildUp, 1.1f, c, 1.0f);
  const float fov = springStep(fovSpring, 55.0f * (1.0f - 0.12f * s.buildUp), 1.1f, c, 1.0f);
  lift += ((a.level - 0.3f) * 0.5f - lift) * std::min(1.0f, 6.0f * c);

  const float heading = yaw + orbit;
  const float r = 9.4f * distance / std::max(0.2f, zoom);
  // The floor of 0.6 keeps the eye above the look-at height of -0.6 at steep negative pitch.
  const Vec3 eye{std::sin(heading) * r, std::max(0.6f, 6.0f * std::sin(pitch) + 3.1f * distance),
                 std::cos(heading) * r};
  const float tanHalf = std::tan(0.5f * fov * 3.14159265f / 180.0f);
  const Mat4 viewProj = mat4Multiply(perspectiveMatrix(tanHalf, aspect, 0.1f, 200.0f),
                                     lookAt(eye, Vec3{0.0f, -0.6f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}));
  const GLuint p = program.get();
  glProgramUniformMatrix4fv(p, uniformLocation(p, 0), 1, GL_FALSE, viewProj.data());
  glProgramUniform4f(p, uniformLocation(p, 1), 1.3f, lift, 1.0f, 1.35f);
  glUseProgram(p);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 256, 95);
}

}  // namespace quor
