/*
 * Turns beats, impacts and the highs into drops in a fixed ring of slots, then draws the pond in
 * one full-screen pass from those slots and an orbiting camera. The slots hold start times on the
 * caller's clock, so nothing is simulated between frames.
 */
#include "render/modes/RainPond.h"

#include <algorithm>
#include <cmath>

#include "render/Registries.h"
#include "render/ShaderBuild.h"

namespace quor {

namespace {
constexpr float kTwoPi = 6.28318530718f;
constexpr float kFocal = 2.14450692f;  // 1 / tan 25 degrees
}  // namespace

bool RainPond::init() {
  auto built = buildProgram("shaders/fullscreen.vert", "shaders/rainpond.frag");
  if (!built) return false;
  program = std::move(*built);
  return true;
}

void RainPond::requestRestart() {
  drops = {};
  writeIndex = 0;
  rainCarry = 0.0f;
}

void RainPond::addDrop(float x, float z, float start, float strength) {
  // Once all slots have been used, the oldest drop is overwritten, however strong it still is.
  drops[static_cast<std::size_t>(writeIndex)] = {x, z, start, strength};
  writeIndex = (writeIndex + 1) % kDrops;
}

void RainPond::update(const AnalysisFrame& a, float time, float dt, float yaw, float pitch, float zoom) {
  const float c = std::clamp(dt, 0.0f, 0.1f);
  const SectionState& s = a.section;
  if (a.beat && !a.silence) {
    const float r1 = rng.next(), r2 = rng.next();
    // The square root spreads drops evenly over the disc's area: r1 = 0.25 lands at half the
    // radius, inside which lies a quarter of the area.
    const float radius = 8.5f * std::sqrt(r1), angle = kTwoPi * r2;
    addDrop(radius * std::cos(angle), radius * std::sin(angle), time, 0.7f + 0.8f * a.beatPulse);
  }
  if (s.impactNow > 0.0f) addDrop(0.0f, 2.5f, time, s.impactNow + 1.4f);
  if (!a.silence) {
    const float rate =
        std::max(0.05f, (0.4f + 1.8f * a.high) * (1.0f + 2.5f * s.buildUp) * (1.0f - 0.6f * s.calm));
    // The fraction left over carries into later frames, which makes the drizzle independent of the
    // frame rate. A rate of 0.4 yields 0.4 / 0.16 = 2.5 drops per second, about 0.04 per frame at
    // 60 Hz.
    rainCarry += rate * c / 0.16f;
    while (rainCarry >= 1.0f) {
      rainCarry -= 1.0f;
      const float r1 = rng.next(), r2 = rng.next(), r3 = rng.next();
      const float radius = 14.45f * std::sqrt(r1), angle = kTwoPi * r2;
      addDrop(radius * std::cos(angle), radius * std::sin(angle), time, 0.12f + 0.22f * r3);
    }
  }

  orbit += 0.02f * c;
  const float heading = orbit + yaw;
  const float distance = 10.5f / std::max(0.2f, zoom);
  const float height = std::clamp(3.4f + 6.0f * std::sin(pitch), 0.4f, 14.0f);
  const float eye[3] = {std::sin(heading) * distance, height, std::cos(heading) * distance};

  const GLuint p = program.get();
  glProgramUniform4f(p, uniformLocation(p, 0), eye[0], eye[1], eye[2], kFocal);
  // The vector from the eye to the point 1.2 below the origin, not normalised here.
  glProgramUniform4f(p, uniformLocation(p, 1), -eye[0], -1.2f - height, -eye[2], 0.42f);
  glProgramUniform4fv(p, uniformLocation(p, 2), kDrops, drops[0].data());
  glProgramUniform4f(p, uniformLocation(p, 3), std::cos(orbit), -std::sin(orbit), 0.0f, 0.0f);
  glUseProgram(p);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace quor
