// [SECTION] Programs and target
// [SECTION] Look state machine
// [SECTION] Frame
// [SECTION] Disc halves

#include "render/modes/Singularity.h"

#include <algorithm>
#include <cmath>

#include "app/base/Log.h"
#include "render/Registries.h"
#include "render/ShaderBuild.h"
#include "render/modes/ModeCamera.h"

namespace quor {

namespace {

constexpr float kHalfFovTan = 0.36651915f;  // tangent of the half vertical field of view (42 degrees)

// Smoothstep without its own clamp, so callers pass 0 to 1; 0.25 becomes about 0.16 and 0.5 stays
// 0.5.
float smooth01(float c) { return c * c * (3.0f - 2.0f * c); }

float fract(float v) { return v - std::floor(v); }

// Views a look as fourteen consecutive floats so that blending can loop over its fields. The
// struct must hold exactly these floats without padding; a new field needs the count changed here
// and in advance.
std::array<float, 14>& values(SingularityLook& l) { return *reinterpret_cast<std::array<float, 14>*>(&l); }
const std::array<float, 14>& values(const SingularityLook& l) {
  return *reinterpret_cast<const std::array<float, 14>*>(&l);
}

}  // namespace

// [SECTION] Programs and target

bool Singularity::init() {
  auto sky = buildProgram("shaders/fullscreen.vert", "shaders/singularity_sky.frag");
  auto points = buildProgram("shaders/singularity_points.vert", "shaders/singularity_points.frag");
  auto sheet = buildProgram("shaders/singularity_sheet.vert", "shaders/singularity_sheet.frag");
  auto lens = buildProgram("shaders/fullscreen.vert", "shaders/singularity_lens.frag");
  if (!sky || !points || !sheet || !lens) return false;
  skyProgram = std::move(*sky);
  pointsProgram = std::move(*points);
  sheetProgram = std::move(*sheet);
  lensProgram = std::move(*lens);
  return true;
}

void Singularity::ensureTarget(int width, int height) {
  if (!resizeRenderTarget(target, framebuffer, GL_R11F_G11F_B10F, targetWidth, targetHeight, width, height))
    logError("Singularitäts-Framebuffer {}x{} unvollständig", width, height);
}

// [SECTION] Look state machine

void Singularity::advance(const SectionState& s, float dt) {
  // Shares of the first four looks. Every branch below makes them add up to 1, which keeps the
  // blended target a true average; a new section has to do the same.
  float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (!s.musicPresent) {
    w[0] = 1.0f;
  } else {
    switch (s.current) {
      case Section::Calm: w[0] = 1.0f; break;
      case Section::Flow:
        w[0] = 0.5f * s.calm;
        w[1] = 1.0f - 0.5f * s.calm;
        break;
      case Section::BuildUp: {
        // The build-up starts to count at 0.3 and is complete at 0.85, so 0.575 gives a half
        // share. A stronger breath takes over through the maximum.
        const float c = std::clamp((s.buildUp - 0.3f) / 0.55f, 0.0f, 1.0f);
        const float b = std::max(s.breath, smooth01(c));
        w[3] = b;
        w[1] = 1.0f - b;
        break;
      }
      case Section::Outro:
        w[0] = 0.3f;
        w[1] = 0.7f;
        break;
      case Section::Drop:
      case Section::Peak: w[2] = 1.0f; break;
    }
    // BuildUp has already used the breath. Elsewhere the other shares shrink by the amount the
    // fourth gains, so the sum stays 1: a breath of 0.4 turns a pure Calm into 0.6 and 0.4.
    if (s.breath > 0.2f && s.current != Section::BuildUp) {
      for (float& v : w) v *= 1.0f - s.breath;
      w[3] += s.breath;
    }
  }

  secondsSinceDrop += dt;
  // A drop of strength 1 holds for 3 s and one of 0.6 for about 2.3 s. It then fades for 4 s to
  // roughly 6 percent of its strength before it is cut to 0.
  const float hold = 1.8f * dropStrength + 1.2f;
  if (secondsSinceDrop < hold) dropWeight = dropStrength;
  else if (secondsSinceDrop < hold + 4.0f) dropWeight = dropStrength * std::exp(-(secondsSinceDrop - hold) / 1.4f);
  else dropWeight = 0.0f;
  float jetTarget = 0.0f;
  if (secondsSinceDrop < 14.0f) {
    const float sd = secondsSinceDrop;
    // The jet envelope climbs to 0.3 within 0.08 s, reaches 1 at 0.5 s and decays with a time
    // constant of 3.2 s. At the 14 s limit about 1.5 percent is left, so the end is hardly a step.
    const float e = sd < 0.08f ? 0.3f * sd / 0.08f
                    : sd < 0.5f ? 0.3f + 0.7f * (sd - 0.08f) / 0.42f
                                : std::exp(-(sd - 0.5f) / 3.2f);
    jetTarget = dropStrength * e;
  }

  std::array<float, 14> target{};
  for (int row = 0; row < 4; ++row)
    for (std::size_t k = 0; k < 14; ++k) target[k] += w[row] * values(singularityLooks[static_cast<std::size_t>(row)])[k];
  // The fifth look lies over the section blend: at dropWeight 1 it replaces the blend, at 0 it has
  // no influence.
  for (std::size_t k = 0; k < 14; ++k) target[k] += (values(singularityLooks[4])[k] - target[k]) * dropWeight;

  // The exponential form makes the approach independent of the frame rate. A drop pulls the look
  // along within about 0.15 s, while ordinary section changes take about 1.4 s.
  const float rate = 1.0f - std::exp(-dt / (dropWeight > 0.05f ? 0.15f : 1.4f));
  std::array<float, 14>& v = values(look);
  for (std::size_t k = 0; k < 14; ++k) v[k] += (target[k] - v[k]) * rate;

  // The jets jump up to the drop's envelope at once but sink toward the look's base value with a
  // time constant of 2 s. The look must already be advanced here, since jetBase is read from it.
  jets = std::max(jetTarget, jets + (1.0f - std::exp(-0.5f * dt)) * (look.jetBase - jets));
}

float Singularity::distanceTarget(float zoom) const {
  // Tension from 0.3 to 0.9 draws the camera in from 19.5 to 13.5, with 16.5 at 0.6; a full drop
  // pushes it back by 5. The zoom divides last and is kept at 0.2 or more.
  const float c = std::clamp((look.tension - 0.3f) / 0.6f, 0.0f, 1.0f);
  return (19.5f - 6.0f * smooth01(c) + 5.0f * dropWeight) / std::max(zoom, 0.2f);
}

// [SECTION] Frame

void Singularity::update(const AnalysisFrame& a, float time, float dt, GLuint sceneFramebuffer, int W, int H,
                         float yaw, float pitch, float zoom) {
  const float d = std::clamp(dt, 0.0f, 0.1f);
  const SectionState& s = a.section;
  if (resetPending) {
    look = singularityLooks[0];
    // A time far beyond every envelope means that no drop is running after a restart.
    secondsSinceDrop = 1e9f;
    dropStrength = dropWeight = jets = 0.0f;
    distanceSpring = {26.0f, 0.0f};
    pitchSpring = {0.16f, 0.0f};
    squeeze = flash = shockStrength = 0.0f;
    resetPending = false;
  }
  // Handled before advance, so that the look and the jets answer in the same frame.
  if (s.impactNow > 0.0f) {
    const float strength = std::clamp(0.4f * s.impactNow + 0.6f, 0.0f, 1.0f);
    secondsSinceDrop = 0.0f;
    // While an earlier drop still weighs more than 0.3, a weaker impact restarts its clock but
    // cannot lower its strength.
    dropStrength = std::clamp(std::max(strength, dropWeight > 0.3f ? dropStrength : 0.0f), 0.0f, 1.0f);
    shockRadius = 1.5f;
    shockStrength = 1.0f;
    flash = 1.0f;
  }
  advance(s, d);
  const float D = dropWeight;

  if (a.beat && !a.silence) squeeze = std::min(squeeze + 0.5f + 0.5f * a.beatPulse, 1.0f);
  squeeze *= std::exp(-5.0f * d);
  flash *= std::exp(-2.0f * d);
  shockRadius += 9.0f * d;
  shockStrength *= std::exp(-0.8f * d);
  smoothBass += (a.bass - smoothBass) * std::min(3.0f * d, 1.0f);

  // Tension slows the gas and the camera's orbit together, down to 15 percent of their speed at
  // tension 1. The phases are summed up per frame, so a change of speed never makes them jump.
  const float slow = 1.0f - 0.85f * look.tension;
  orbitPhase += (1.0f + 0.4f * a.level) * d * look.orbitSpeed * slow;
  fallPhase += 0.25f * d * slow;
  azimuth += 0.035f * d * slow;

  // Camera.
  const float c = std::clamp((look.tension - 0.3f) / 0.6f, 0.0f, 1.0f);
  const float h = smooth01(c);
  const float distance = springStep(distanceSpring, distanceTarget(zoom), D > 0.05f ? 2.2f : 0.45f, d, 1.0f);
  // The user's pitch is added after the spring and therefore acts without delay. The limit of 1.3
  // rad stays short of the vertical, where the horizontal right vector below would vanish.
  const float elevation =
      std::clamp(springStep(pitchSpring, 0.16f + 0.07f * std::sin(0.045f * time) + 0.08f * h, 0.5f, d, 1.0f) + pitch,
                 -1.3f, 1.3f);
  const float heading = azimuth + yaw;
  const Vec3 eye = Vec3{std::sin(heading) * std::cos(elevation), std::sin(elevation),
                        std::cos(heading) * std::cos(elevation)} * distance;
  const Vec3 forward = normalizeOr001(eye * -1.0f);
  const Vec3 right = normalizeOr001(Vec3{-forward.z, 0.0f, forward.x});
  const Vec3 up = cross(right, forward);
  const float aspect = static_cast<float>(W) / static_cast<float>(std::max(H, 1));
  viewProj_ = mat4Multiply(perspectiveMatrix(kHalfFovTan, aspect, 0.1f, 400.0f), lookAt(eye, Vec3{}, Vec3{0, 1, 0}));
  eye_ = eye;
  forward_ = forward;
  coreDepth_ = dot(eye * -1.0f, forward);
  pixelScale_ = static_cast<float>(H) / 900.0f;
  time_ = time;
  level_ = a.level;
  high_ = a.high;
  mid_ = a.mid;

  // Screen geometry of the lens.
  const std::array<float, 4> core = transformPoint(viewProj_, Vec3{});
  const float cw = std::fabs(core[3]) > 1e-6f ? core[3] : 1e-6f;
  const float cx = core[0] / cw * 0.5f + 0.5f, cy = core[1] / cw * 0.5f + 0.5f;
  // Turns a length at the core's distance into a share of the picture height: at distance 20 one
  // unit is about 0.068. All lens sizes below use this unit.
  const float k = 1.0f / (2.0f * distance * kHalfFovTan);
  const float re = (1.0f + 0.15f * smoothBass) * 1.5f * look.lensSize * k;
  const float R = 1.32f * look.ringSize * (1.0f + 0.05f * smoothBass) * k;
  const float shadowShare = 0.93f * R / std::max(re, 1e-5f);
  // This angle picks the point of the circle that lies along the camera's right vector. Its
  // projection minus the core's gives the screen direction for the lens pass, with x scaled by the
  // aspect so both axes count in picture heights.
  const float brightAngle = std::atan2(-eye.x, eye.z);
  const std::array<float, 4> bright =
      transformPoint(viewProj_, Vec3{1.32f * std::cos(brightAngle), 0.0f, 1.32f * std::sin(brightAngle)});
  const float bw = std::fabs(bright[3]) > 1e-6f ? bright[3] : 1e-6f;
  float bx = (bright[0] / bw * 0.5f + 0.5f - cx) * aspect, by = bright[1] / bw * 0.5f + 0.5f - cy;
  const float bl = std::sqrt(bx * bx + by * by);
  if (bl > 1e-6f) {
    bx /= bl;
    by /= bl;
  } else {
    bx = 1.0f;
    by = 0.0f;
  }

  // Two gas flow layers, each restarting its winding while faded out.
  const float q = orbitPhase / 4.0f;
  phaseA_ = 4.0f * fract(q);
  phaseB_ = 4.0f * fract(q + 0.5f);
  shareB_ = std::fabs(2.0f * fract(q) - 1.0f);
  luminosity_ = (1.0f + 0.5f * flash) * look.luminosity;

  // The sky and the first disc pass go into the own target because the lens pass samples them as a
  // texture. The second disc pass is drawn over the lens result and so stays undistorted.
  ensureTarget(W, H);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
  const GLfloat black[4] = {0, 0, 0, 0};
  glClearBufferfv(GL_COLOR, 0, black);
  glViewport(0, 0, targetWidth, targetHeight);
  glDisable(GL_BLEND);
  {
    const GLuint p = skyProgram.get();
    glProgramUniform4f(p, uniformLocation(p, 0), eye.x, eye.y, eye.z, kHalfFovTan);
    glProgramUniform4f(p, uniformLocation(p, 1), right.x, right.y, right.z, 0.0f);
    glProgramUniform4f(p, uniformLocation(p, 2), up.x, up.y, up.z, 0.0f);
    glProgramUniform4f(p, uniformLocation(p, 3), forward.x, forward.y, forward.z, 0.0f);
    glProgramUniform4f(p, uniformLocation(p, 4), look.skyBrightness, 0.15f, 0.0f, 0.0f);
    glUseProgram(p);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  drawSheet(0.0f);

  glBindFramebuffer(GL_FRAMEBUFFER, sceneFramebuffer);
  glViewport(0, 0, W, H);
  glDisable(GL_BLEND);
  {
    const GLuint p = lensProgram.get();
    bindTextureUnit(13, target.get());
    glProgramUniform4f(p, uniformLocation(p, 0), cx, cy, re, shadowShare);
    // The second value adds one and a half pixels to 3.5 percent of R, so it does not vanish when
    // the ring is small.
    glProgramUniform4f(p, uniformLocation(p, 1), R, 1.5f / static_cast<float>(std::max(H, 1)) + 0.035f * R,
                       (1.0f + 0.6f * D) * look.ringBrightness, 0.8f * look.corona + D);
    glProgramUniform4f(p, uniformLocation(p, 2), bx, by, time, 1.0f);
    glProgramUniform4f(p, uniformLocation(p, 3), shockRadius * k, 0.6f * shockStrength, 0.0f, 0.0f);
    glUseProgram(p);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  drawSheet(1.0f);
}

// [SECTION] Disc halves

void Singularity::setUniforms(GLuint p, float kind, float near, float extra) {
  // Both disc programs share these locations; 3 to 5 differ and are set in drawSheet. The program
  // need not be current, as glProgramUniform names it directly.
  glProgramUniformMatrix4fv(p, uniformLocation(p, 0), 1, GL_FALSE, viewProj_.data());
  glProgramUniform4f(p, uniformLocation(p, 1), eye_.x, eye_.y, eye_.z, pixelScale_);
  glProgramUniform4f(p, uniformLocation(p, 2), forward_.x, forward_.y, forward_.z, coreDepth_);
  glProgramUniform4f(p, uniformLocation(p, 6), shockRadius, shockStrength, 1.3f, 0.15f);
  glProgramUniform4f(p, uniformLocation(p, 7), kind, near, extra, time_);
}

void Singularity::drawSheet(float near) {
  const float D = dropWeight;
  const float disc2[4] = {look.thickness, 1.0f - 0.15f * look.haloPull + 0.08f * D, 0.12f * squeeze, 0.9f};
  {
    const GLuint p = sheetProgram.get();
    setUniforms(p, 0.0f, near, 0.0f);
    glProgramUniform4f(p, uniformLocation(p, 3), phaseA_, phaseB_, 1.0f - shareB_, look.density);
    glProgramUniform4fv(p, uniformLocation(p, 4), 1, disc2);
    glProgramUniform4f(p, uniformLocation(p, 5), look.heat, luminosity_, high_, time_);
    glUseProgram(p);
    glDrawArrays(GL_TRIANGLES, 0, 61440);
  }
  const GLuint p = pointsProgram.get();
  glProgramUniform4f(p, uniformLocation(p, 3), orbitPhase, look.fallShare, fallPhase, look.density);
  glProgramUniform4fv(p, uniformLocation(p, 4), 1, disc2);
  glProgramUniform4f(p, uniformLocation(p, 5), look.heat, luminosity_, high_, mid_);
  glUseProgram(p);
  // One program draws three groups of points, six vertices each, told apart by kind. The uniforms
  // must be set again before each draw, as extra carries haloPull for the second group and the jet
  // strength for the third.
  setUniforms(p, 0.0f, near, 0.0f);
  drawArraysInBatches(GL_TRIANGLES, 6 * 60000);
  setUniforms(p, 1.0f, near, look.haloPull);
  drawArraysInBatches(GL_TRIANGLES, 6 * 20000);
  if (jets > 0.01f) {
    setUniforms(p, 2.0f, near, jets);
    drawArraysInBatches(GL_TRIANGLES, 6 * 10000);
  }
}

}  // namespace quor
