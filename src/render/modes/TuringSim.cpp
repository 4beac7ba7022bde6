/*
 * Grows a two-substance pattern on a grid and draws it into the caller's framebuffer. Each update
 * first gathers this frame's seeds and picks the preset, then glides feed and kill toward it, runs
 * the reaction steps and shows the result. The steps alternate between the two textures of the
 * field, and the front one holds the newest state. The seed list lasts for one frame, while
 * preset, feed, kill and pulse carry over.
 */
#include "render/modes/TuringSim.h"

#include <algorithm>
#include <cmath>

#include "render/Registries.h"
#include "render/ShaderBuild.h"

namespace quor {

namespace {
constexpr float kFieldClear[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // A = 1, B = 0
}

bool TuringSim::init() {
  auto step = buildProgram("shaders/fullscreen.vert", "shaders/turing_step.frag");
  auto display = buildProgram("shaders/fullscreen.vert", "shaders/turing_display.frag");
  if (!step || !display) return false;
  stepProgram = std::move(*step);
  displayProgram = std::move(*display);
  return true;
}

// The rate is tied to time, not frames: at 1/60 s level 0 gives 6 steps and level 1 gives 28. At
// 0.05 s level 1 would need 84 and is cut to 48; a zero frame time still runs one step.
int TuringSim::stepsFor(float h, float level) {
  return std::clamp(nearestInt((6.0 + 22.0 * level) * 60.0 * h), 1, 48);
}

void TuringSim::plantSeed(float x, float y, float radius) {
  if (seedCount >= 8) return;  // a ninth seed in one frame is dropped
  seeds[static_cast<std::size_t>(seedCount++)] = {x, y, radius, 0.0f};
}

void TuringSim::stepField(int steps, float noise) {
  const GLuint p = stepProgram.get();
  const float aspect = static_cast<float>(field.width) / static_cast<float>(std::max(field.height, 1));
  glProgramUniform4f(p, uniformLocation(p, 0), 1.0f / static_cast<float>(field.width),
                     1.0f / static_cast<float>(field.height), feed, kill);
  glProgramUniform4fv(p, uniformLocation(p, 2), 8, seeds[0].data());
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLuint saved = currentDrawFramebuffer();
  glViewport(0, 0, field.width, field.height);
  glUseProgram(p);
  for (int i = 0; i < steps; ++i) {
    // Passing the seed count in later steps too would plant the same seeds again, up to 48 times a
    // frame.
    glProgramUniform4f(p, uniformLocation(p, 1), noise, time, i == 0 ? static_cast<float>(seedCount) : 0.0f,
                       aspect);
    bindTextureUnit(3, field.front().texture.get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, field.back().framebuffer.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    field.flip();
  }
  restoreFramebufferBinding(saved);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void TuringSim::update(const AnalysisFrame& a, float dt, GLuint framebuffer, int width, int height) {
  const float h = std::clamp(dt, 0.0f, 0.05f);
  time += h;
  presetTime += h;
  // The step shader's output must replace the old field values; blending would mix the two.
  glDisable(GL_BLEND);

  const int rows = kTuringRows;
  const int cols = gridColumns(rows, width, height);
  if (field.ensure(GL_RG32F, cols, rows, kFieldClear)) reset = true;
  seedCount = 0;
  seeds = {};

  if (reset) {
    field.clear(kFieldClear);
    for (int i = 0; i < 8; ++i) {
      // Drawn into named values first, because the evaluation order of function arguments is
      // unspecified and the random sequence would depend on the compiler.
      const float r1 = rng.next(), r2 = rng.next(), r3 = rng.next();
      plantSeed(r2, r3, 0.02f + 0.03f * r1);
    }
    preset = static_cast<int>(6.0f * rng.next()) % 6;
    // Set directly, so a fresh field starts at its preset instead of gliding from the previous
    // one.
    feed = kTuringPresets[static_cast<std::size_t>(preset)][0];
    kill = kTuringPresets[static_cast<std::size_t>(preset)][1];
    presetTime = 0.0f;
    reset = false;
  }

  const bool drop = a.section.impactNow > 0.0f;
  if (drop || (a.beat && presetTime > 45.0f)) {
    // The offset of at least 1 and less than 6 guarantees a different preset: from 4, a draw of
    // 0.6 gives 4 + 1 + 2 = 7, thus 1.
    preset = (preset + 1 + static_cast<int>(4.0f * rng.next())) % 6;
    presetTime = 0.0f;
    const int count = drop ? 6 : 3;
    for (int i = 0; i < count && seedCount < 8; ++i) {
      const float r1 = rng.next(), r2 = rng.next(), r3 = rng.next();
      plantSeed(r2, r3, 0.015f + 0.025f * r1);
    }
  }
  if (a.beat && a.bass > 0.25f && seedCount < 8) {
    const float r1 = rng.next(), r2 = rng.next();
    plantSeed(r1, r2, 0.008f + 0.02f * a.bass);
  }

  // Time constant of 3 seconds: about 63 % of the gap is closed after that time, whatever the
  // frame rate.
  const float glide = 1.0f - std::exp(-h / 3.0f);
  feed += (kTuringPresets[static_cast<std::size_t>(preset)][0] - feed) * glide;
  kill += (kTuringPresets[static_cast<std::size_t>(preset)][1] - kill) * glide;

  stepField(stepsFor(h, a.level), 1.0f);

  // The maximum keeps a weak beat from cutting short the glow of a stronger one.
  pulse = std::max(a.beat ? 0.3f + 0.7f * a.bass : 0.0f, pulse * std::exp(-h / 0.3f));

  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  const GLuint d = displayProgram.get();
  glProgramUniform4f(d, uniformLocation(d, 0), 1.0f / static_cast<float>(field.width),
                     1.0f / static_cast<float>(field.height), pulse, 0.0f);
  bindTextureUnit(3, field.front().texture.get());
  glUseProgram(d);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace quor
