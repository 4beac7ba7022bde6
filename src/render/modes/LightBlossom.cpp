/*
 * Drives a flower with the music and draws it. init builds two programs and one petal grid that
 * the petal instances share. Each update first advances the smoothed audio values, the opening
 * spring and the slow phases, then derives the orbiting camera, and last issues one petal draw and
 * two point draws, so the uniforms carry this frame's state. Petals come first because the points
 * switch blending to additive.
 */
#include "render/modes/LightBlossom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/Registries.h"
#include "render/ShaderBuild.h"
#include "render/modes/ModeCamera.h"

namespace quor {

namespace {
// Tangent of 25 degrees, half of the 50-degree vertical field of view.
constexpr float kTan25 = 0.46630766f;
// The petal grid: 26 cells along, 14 across; its points numbered row by row.
constexpr int kPetalRows = 26, kPetalColumns = 14;
// 26 * 14 cells with two triangles each give 2184 indices.
constexpr int kPetalIndices = kPetalRows * kPetalColumns * 6;
}

bool LightBlossom::init() {
  auto petal = buildProgram("shaders/bloom_petal.vert", "shaders/bloom_petal.frag");
  auto points = buildProgram("shaders/bloom_points.vert", "shaders/bloom_points.frag");
  if (!petal || !points) return false;
  petalProgram = std::move(*petal);
  pointsProgram = std::move(*points);
  // Two triangles a cell: (row, column), (row + 1, column), (row, column + 1)
  // and (row + 1, column), (row + 1, column + 1), (row, column + 1).
  std::vector<std::uint16_t> indices;
  indices.reserve(kPetalIndices);
  for (int row = 0; row < kPetalRows; ++row)
    for (int column = 0; column < kPetalColumns; ++column) {
      // Each row has 15 points for its 14 cells. The last cell has b = 25 * 15 + 13 = 388 and its
      // far corner is 404, so 16-bit indices suffice.
      const int b = row * (kPetalColumns + 1) + column, up = kPetalColumns + 1;
      for (int k : {b, b + up, b + 1, b + up, b + up + 1, b + 1}) indices.push_back(static_cast<std::uint16_t>(k));
    }
  // The element buffer binding is stored in the bound vertex array, so the buffer is bound while
  // the new array is current and the caller's array comes back afterwards.
  GLint saved = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved);
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  petalVertexArray = GlVertexArray(vao);
  glBindVertexArray(vao);
  petalIndices = createDynamicBuffer(static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)), indices.data(),
                                     GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, petalIndices.get());
  glBindVertexArray(static_cast<GLuint>(saved));
  return true;
}

// hue, rotation and orbit run on across a restart. A sinceImpact of 100 lies outside the 3-second
// window that update tests.
void LightBlossom::requestRestart() {
  openness = {0.2f, 0.0f};
  buildUp = calm = 0.0f;
  heartGlow = 0.4f;
  spiralPhase = spiralGlow = impactFlash = 0.0f;
  sinceImpact = 100.0f;
}

float LightBlossom::openingTarget(float buildUp, float level, float calm, float time) {
  // No closing up to a build-up of 0.08, full closing from 0.53, where a factor of 0.08 remains:
  // level 1 without calm falls from 0.97 to about 0.078.
  const float closure = 1.0f - 0.92f * std::clamp((buildUp - 0.08f) / 0.45f, 0.0f, 1.0f);
  return std::max(0.04f, (0.72f + 0.25f * level + 0.06f * calm * std::sin(0.25f * time)) * closure);
}

void LightBlossom::update(const AnalysisFrame& a, float time, float dt, float aspect, int height, float yaw,
                          float pitch, float zoom) {
  const float c = std::clamp(dt, 0.0f, 0.1f);
  const SectionState& s = a.section;
  buildUp += (s.buildUp - buildUp) * std::min(1.0f, 1.1f * c);
  calm += ((s.musicPresent ? s.calm : 1.0f) - calm) * std::min(1.0f, 0.6f * c);
  if (s.impactNow > 0.0f) {
    openness.velocity += 2.2f;
    impactFlash = 1.0f;
    sinceImpact = 0.0f;
  }
  sinceImpact += c;
  impactFlash *= std::exp(-1.5f * c);
  const float target = openingTarget(buildUp, a.level, calm, time);
  // The cap limits the drawn value only, not the spring's own state.
  const float open =
      std::min(1.3f, springStep(openness, target, 2.2f, c, sinceImpact < 3.0f ? 0.35f : 0.9f));
  // A beat relights the spirals only after the glow has faded below 0.6, about 0.23 seconds after
  // the last lighting.
  if (a.beat && !a.silence && spiralGlow < 0.6f) spiralGlow = 1.0f;
  spiralPhase = std::fmod(spiralPhase + (0.35f + 0.5f * a.level) * c, 1.0f);
  spiralGlow *= std::exp(-2.2f * c);
  heartGlow += (0.7f * a.bass + 0.9f * buildUp + 0.6f * impactFlash - heartGlow) * std::min(1.0f, 3.0f * c);
  hue = std::fmod(hue + 0.004f * c, 2.0f);
  rotation += (1.0f - 0.7f * buildUp) * 0.04f * c;
  orbit += 0.015f * c;

  const float heading = orbit + yaw;
  // Staying below pi / 2 keeps the view from lining up with lookAt's up vector.
  const float elevation = std::clamp(pitch + 0.59f, 0.05f, 1.45f);
  const float distance = 13.5f / std::max(0.2f, zoom);
  const Vec3 centre{0.0f, -0.6f, 0.0f};
  const Vec3 eye = Vec3{std::sin(heading) * std::cos(elevation), std::sin(elevation),
                        std::cos(heading) * std::cos(elevation)} * distance + centre;
  const Vec3 forward = normalizeOr001(centre - eye);
  const Mat4 viewProj =
      mat4Multiply(perspectiveMatrix(kTan25, aspect, 0.1f, 200.0f), lookAt(eye, centre, Vec3{0.0f, 1.0f, 0.0f}));

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  {
    const GLuint p = petalProgram.get();
    glProgramUniformMatrix4fv(p, uniformLocation(p, 0), 1, GL_FALSE, viewProj.data());
    glProgramUniform4f(p, uniformLocation(p, 1), eye.x, eye.y, eye.z, time);
    glProgramUniform4f(p, uniformLocation(p, 2), open, 0.3f + 0.6f * a.mid, spiralPhase, spiralGlow);
    glProgramUniform4f(p, uniformLocation(p, 3), heartGlow, impactFlash, 1.5f * std::max(0.0f, a.high - 0.3f), hue);
    glProgramUniform4f(p, uniformLocation(p, 4), rotation, 0.3f, 1.0f, 1.0f);
    glUseProgram(p);
    GLint saved = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved);
    glBindVertexArray(petalVertexArray.get());
    glDrawElementsInstanced(GL_TRIANGLES, kPetalIndices, GL_UNSIGNED_SHORT, nullptr, 144);
    glBindVertexArray(static_cast<GLuint>(saved));
  }
  glBlendFunc(GL_ONE, GL_ONE);
  const GLuint p = pointsProgram.get();
  glProgramUniformMatrix4fv(p, uniformLocation(p, 0), 1, GL_FALSE, viewProj.data());
  glProgramUniform4f(p, uniformLocation(p, 1), eye.x, eye.y, eye.z, static_cast<float>(height) / 900.0f);
  glProgramUniform4f(p, uniformLocation(p, 2), open, a.bass, heartGlow, 1.0f);
  glProgramUniform4f(p, uniformLocation(p, 3), sinceImpact, time, rotation, 1.0f);
  glProgramUniform4f(p, uniformLocation(p, 4), forward.x, forward.y, forward.z, 0.0f);
  glUseProgram(p);
  // The same program draws both point sets; the last component of uniform 4, 0 then 1, tells them
  // apart.
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 377);
  glProgramUniform4f(p, uniformLocation(p, 4), forward.x, forward.y, forward.z, 1.0f);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 4000);
}

}  // namespace quor
