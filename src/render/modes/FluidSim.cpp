// [SECTION] Programs and grids
// [SECTION] Passes
// [SECTION] Emitters
// [SECTION] Sparks
// [SECTION] One step

#include "render/modes/FluidSim.h"

#include <algorithm>
#include <cmath>

#include "render/Registries.h"
#include "render/ShaderBuild.h"
#include "render/UniformBlocks.h"

namespace quor {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Sets the program's uniform without binding the program, so it can run before grid() makes that
// program current.
void setTexel(GLuint program, float x, float y) { glProgramUniform2f(program, uniformLocation(program, 0), x, y); }

}  // namespace

// [SECTION] Programs and grids

bool FluidSim::init() {
  struct Build {
    GlProgram* program;
    const char* fragment;
  };
  const Build builds[] = {
      {&advectProgram, "shaders/fluid_advect.frag"},         {&curlProgram, "shaders/fluid_curl.frag"},
      {&vorticityProgram, "shaders/fluid_vorticity.frag"},   {&divergenceProgram, "shaders/fluid_divergence.frag"},
      {&pressureProgram, "shaders/fluid_pressure.frag"},     {&gradientProgram, "shaders/fluid_gradient.frag"},
      {&splatProgram, "shaders/fluid_splat.frag"},           {&displayProgram, "shaders/fluid_display.frag"},
      {&cymaticsProgram, "shaders/fluid_cymatics.frag"},
  };
  for (const Build& b : builds) {
    auto built = buildProgram("shaders/fullscreen.vert", b.fragment);
    // Programs built before a failure stay in their members, so a false result can leave the
    // object partly filled.
    if (!built) return false;
    *b.program = std::move(*built);
  }
  auto sim = buildSimProgram("shaders/fluid_sparks.comp");
  if (!sim) return false;
  sparksProgram = std::move(*sim);
  auto draw = buildProgram("shaders/particle_draw.vert", "shaders/particle_draw.frag");
  if (!draw) return false;
  sparkDrawProgram = std::move(*draw);
  sparks.choosePath();
  simBlockBuffer = createDynamicBuffer(sizeof(SimBlock));
  return true;
}

// Makes no GL calls: the grids are cleared by the next update(), and the sparks restart in the
// next updateSparks(), which runs in cymatics mode alone. Until then that request stays pending
// through the other modes.
void FluidSim::requestRestart() {
  clear = true;
  sparksRestart = true;
  rings = {};
}

// The velocity grid has a fixed number of rows, while the dye grid follows the target up to 720
// rows. A target of 1920 × 1080 gets a dye grid of 1280 × 720; a height of 0 counts as 1 in the
// aspect, and very narrow targets still get 16 columns.
std::array<int, 4> FluidSim::gridSizes(int width, int height) {
  const double aspect = static_cast<double>(width) / std::max(height, 1);
  const int vh = kVelocityRows;
  const int vw = std::max(16, nearestInt(vh * aspect));
  const int dh = std::clamp(height, 64, 720);
  const int dw = std::max(16, nearestInt(dh * aspect));
  return {vw, vh, dw, dh};
}

bool FluidSim::ensureGrids(int width, int height) {
  const std::array<int, 4> s = gridSizes(width, height);
  // The framebuffer test makes the first call build the grids even if the stored sizes already
  // match.
  if (s[0] == velW && s[1] == velH && s[2] == dyeW && s[3] == dyeH && divergence.framebuffer) return false;
  velW = s[0];
  velH = s[1];
  dyeW = s[2];
  dyeH = s[3];
  // Half-float formats keep negative velocities and dye values above 1, which a normalised 8-bit
  // format would cut off.
  for (RenderTarget& t : velocity.targets) createRenderTarget(t.texture, t.framebuffer, GL_RG16F, velW, velH);
  for (RenderTarget& t : pressure.targets) createRenderTarget(t.texture, t.framebuffer, GL_R16F, velW, velH);
  for (RenderTarget& t : dye.targets) createRenderTarget(t.texture, t.framebuffer, GL_RGBA16F, dyeW, dyeH);
  createRenderTarget(divergence.texture, divergence.framebuffer, GL_R16F, velW, velH);
  createRenderTarget(curl.texture, curl.framebuffer, GL_R16F, velW, velH);
  velocity.current = pressure.current = dye.current = 0;
  return true;
}

// [SECTION] Passes

void FluidSim::grid(GLuint program, RenderTarget& out, int w, int h) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, out.framebuffer.get());
  glViewport(0, 0, w, h);
  glUseProgram(program);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Adds a spot to the front texture in place by additive blending, so no flip is needed and several
// spots in one step pile up. Positions run from 0 to 1 across the grid.
void FluidSim::splat(bool toDye, float x, float y, float r, float g, float b, float radius) {
  TargetPair& pair = toDye ? dye : velocity;
  const int w = toDye ? dyeW : velW, h = toDye ? dyeH : velH;
  const GLuint p = splatProgram.get();
  glProgramUniform2f(p, uniformLocation(p, 1), x, y);
  glProgramUniform3f(p, uniformLocation(p, 2), r, g, b);
  glProgramUniform1f(p, uniformLocation(p, 3), radius);
  glProgramUniform1f(p, uniformLocation(p, 4), static_cast<float>(w) / static_cast<float>(h));
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  // Beyond |d|^2 = 16 radius the spot adds less than e^-16 of its value:
  // only the square around it is drawn.
  const float reach = std::sqrt(16.0f * radius);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float reachX = reach * fh / fw;  // x distances count times the aspect
  // With radius 0.0009 the reach is 0.12, or 86.4 pixels on a 1280 × 720 dye grid in both
  // directions. A spot at x = 0.5 therefore covers columns 553 to 727, the last one excluded.
  const int x0 = std::max(0, static_cast<int>(std::floor((x - reachX) * fw)));
  const int x1 = std::min(w, static_cast<int>(std::ceil((x + reachX) * fw)));
  const int y0 = std::max(0, static_cast<int>(std::floor((y - reach) * fh)));
  const int y1 = std::min(h, static_cast<int>(std::ceil((y + reach) * fh)));
  // A spot wholly outside the grid leaves an empty range; a negative scissor size would be a GL
  // error.
  if (x1 > x0 && y1 > y0) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    grid(p, pair.front(), w, h);
    glDisable(GL_SCISSOR_TEST);
  }
  // The solver passes that follow must replace their target's values, not add to them.
  glDisable(GL_BLEND);
}

void FluidSim::computeDivergence() {
  const GLuint p = divergenceProgram.get();
  setTexel(p, 1.0f / static_cast<float>(velW), 1.0f / static_cast<float>(velH));
  bindTextureUnit(3, velocity.front().texture.get());
  grid(p, divergence, velW, velH);
}

void FluidSim::solvePressure(int iterations) {
  const GLuint p = pressureProgram.get();
  setTexel(p, 1.0f / static_cast<float>(velW), 1.0f / static_cast<float>(velH));
  bindTextureUnit(4, divergence.texture.get());
  // The first iteration starts from the pressure left by the previous step, not from zero. Reading
  // front and writing back avoids sampling a texture while drawing into it, and after the flip the
  // newest result is in front again.
  for (int i = 0; i < iterations; ++i) {
    bindTextureUnit(3, pressure.front().texture.get());
    grid(p, pressure.back(), velW, velH);
    pressure.flip();
  }
}

// Needs the pressure solved from the current velocity, so it has to run after computeDivergence()
// and solvePressure().
void FluidSim::subtractGradient() {
  const GLuint p = gradientProgram.get();
  setTexel(p, 1.0f / static_cast<float>(velW), 1.0f / static_cast<float>(velH));
  bindTextureUnit(3, velocity.front().texture.get());
  bindTextureUnit(4, pressure.front().texture.get());
  grid(p, velocity.back(), velW, velH);
  velocity.flip();
}

// [SECTION] Emitters

void FluidSim::emitFluid(const AnalysisFrame& a, float h) {
  const float t = time;
  const float v[4] = {a.bass, a.mid, a.high, a.level};
  for (int k = 0; k < 4; ++k) {
    const float fk = static_cast<float>(k);
    // The four emitters start about a quarter turn apart and circle at 0.23 to 0.44 rad/s, so
    // their paths drift against each other.
    const float b = (0.23f + 0.07f * fk) * t + 1.57f * fk;
    const float x = 0.5f + 0.32f * std::cos(b) * (0.6f + 0.4f * std::sin(0.11f * t + fk));
    const float y = 0.5f + 0.3f * std::sin(1.3f * b);
    const float s = (0.25f + 1.6f * v[k]) * 120.0f;
    // The push follows the direction of travel: −sin(b) and 1.3 cos(1.3b) are the derivatives of
    // the cos(b) and sin(1.3b) that place the emitter. Its strength s runs from 30 at silence to
    // 222 at a band value of 1.
    splat(false, x, y, -s * std::sin(b), 1.3f * s * std::cos(1.3f * b), 0.0f, 0.0012f);
    const Color3 c = ramp(fk / 3.0f);
    // Scaled by the step, so the dye added per second does not depend on the frame rate: a band
    // value of 1 gives 14.4 per second, or 0.24 in a step of 1/60 s.
    const float amount = (0.3f + 1.5f * v[k] * v[k]) * 8.0f * h;
    splat(true, x, y, c.r * amount, c.g * amount, c.b * amount, 0.0009f + 0.002f * v[k]);
  }
  if (a.beat) {
    // Separate variables fix the order of the draws; as arguments of one call their order would be
    // unspecified.
    const float r1 = rng.next(), r2 = rng.next(), r3 = rng.next();
    const float cx = 0.25f + 0.5f * r1, cy = 0.25f + 0.5f * r2;
    // Six pushes, 60° apart and each pointing away from the centre, make the beat burst outward.
    for (int i = 0; i < 6; ++i) {
      const float th = static_cast<float>(i) * kTwoPi / 6.0f;
      const float push = (a.bass + 0.4f) * 260.0f;
      splat(false, cx + 0.02f * std::cos(th), cy + 0.02f * std::sin(th), std::cos(th) * push,
            std::sin(th) * push, 0.0f, 0.0006f);
    }
    const Color3 c = ramp(0.5f + 0.5f * r3);
    splat(true, cx, cy, c.r * 0.8f, c.g * 0.8f, c.b * 0.8f, 0.002f);
  }
}

void FluidSim::emitCymatics(const AnalysisFrame& a, float h) {
  const float t = time;
  const float gridAspect = static_cast<float>(velW) / static_cast<float>(velH);
  for (int i = 0; i < 3; ++i) {
    const float c = static_cast<float>(i) * kTwoPi / 3.0f + 0.5f * t;
    // Dividing the x offset by the aspect keeps the path a true circle on a grid that is wider
    // than high.
    const float x = 0.5f + 0.1f * std::cos(c) / gridAspect, y = 0.5f + 0.1f * std::sin(c);
    const float push = (a.level + 0.3f) * 45.0f;
    splat(false, x, y, -std::sin(c) * push, std::cos(c) * push, 0.0f, 0.0012f);
    const float heat = (0.25f + 1.2f * a.bass * a.bass) * h;
    splat(true, x, y, heat, heat, heat, 0.0008f);
  }
  if (a.beat) {
    // One random turn for all 14 jets keeps their even spacing but varies their directions from
    // beat to beat.
    const float e = kTwoPi * rng.next();
    for (int i = 0; i < 14; ++i) {
      const float f = static_cast<float>(i) * kTwoPi / 14.0f + e;
      const float x = 0.5f + 0.035f * std::cos(f) / gridAspect, y = 0.5f + 0.035f * std::sin(f);
      const float push = (a.bass + 0.35f) * 520.0f;
      splat(false, x, y, std::cos(f) * push, std::sin(f) * push, 0.0f, 0.0004f);
      const float heat = 0.3f + 0.5f * a.bass;
      splat(true, x, y, heat, heat, heat, 0.0003f);
    }
    const float centre = 0.25f + 0.45f * a.bass;
    splat(true, 0.5f, 0.5f, centre, centre, centre, 0.0012f);
    // A ring holds its radius first and its strength second; the strength reaches its limit of 1
    // at a bass of 0.75. With four slots used in turn, a fifth beat replaces the oldest ring.
    rings[static_cast<std::size_t>(ringIndex)] = {0.0f, std::min(1.0f, 0.4f + 0.8f * a.bass), 0.0f, 0.0f};
    ringIndex = (ringIndex + 1) % 4;
  }
  // The exponential makes the fade independent of the step length: after 1 s a ring has a radius
  // of 0.55 and about 24 % of its strength.
  const float fade = std::exp(-h / 0.7f);
  for (auto& ring : rings) {
    ring[0] += 0.55f * h;
    ring[1] *= fade;
  }
  splashTimer += h;
  // Louder mids shorten the wait: 0.13 s at 0.5 and 0.08 s at 1. The timer also runs while the
  // mids are quiet, so the first loud step after a pause can splash at once.
  if (a.mid > 0.2f && splashTimer > 0.18f - 0.1f * a.mid) {
    splashTimer = 0.0f;
    const float r1 = rng.next(), r2 = rng.next(), r3 = rng.next();
    const float ang = kTwoPi * r1, l = 0.08f + 0.25f * r2;
    const float x = 0.5f + l * std::cos(ang) / gridAspect, y = 0.5f + l * std::sin(ang);
    const float sign = r3 < 0.5f ? -1.0f : 1.0f;
    const float push = sign * a.mid * 260.0f;
    // Two opposite pushes, one just above the other, set the fluid spinning between them; the
    // random sign chooses the sense of rotation.
    splat(false, x, y + 0.012f, push, 0.0f, 0.0f, 0.0005f);
    splat(false, x, y - 0.012f, -push, 0.0f, 0.0f, 0.0005f);
    const float heat = 0.15f + 0.5f * a.mid;
    splat(true, x, y, heat, heat, heat, 0.0006f);
  }
}

void FluidSim::emitInk(const AnalysisFrame& a, float h) {
  const float t = time;
  splat(false, 0.5f + 0.3f * std::sin(0.07f * t), 0.5f, 6.0f * std::cos(0.2f * t), 0.0f, 0.0f, 0.02f);
  if (a.beat) {
    const float r1 = rng.next(), r2 = rng.next(), r3 = rng.next();
    const float x = 0.2f + 0.6f * r1, y = 0.72f + 0.12f * r2;
    // Used with a minus sign below, because y grows upward and the drop starts near the top,
    // between 0.72 and 0.84.
    const float down = (a.bass + 0.45f) * 420.0f;
    splat(false, x, y, 40.0f * (r3 - 0.5f), -down, 0.0f, 0.0009f);
    const Color3 c = ramp(rng.next());
    const float amount = 1.2f * a.bass + 0.9f;
    splat(true, x, y, c.r * amount, c.g * amount, c.b * amount, 0.0011f + 0.0012f * a.bass);
    // A smaller companion drop, up to 0.025 to either side, with 60 % of the push and the colour.
    const float tx = x + 0.05f * (rng.next() - 0.5f), ty = y + 0.02f;
    splat(false, tx, ty, 0.0f, -0.6f * down, 0.0f, 0.0005f);
    splat(true, tx, ty, 0.6f * c.r * amount, 0.6f * c.g * amount, 0.6f * c.b * amount, 0.0005f);
  }
  dripTimer += h;
  // Drips come no closer together than 0.12 s, however loud the highs are.
  if (a.high > 0.25f && dripTimer > 0.12f) {
    dripTimer = 0.0f;
    const float r1 = rng.next(), r2 = rng.next(), r3 = rng.next(), r4 = rng.next();
    const float x = r1, y = 0.2f + 0.6f * r2;
    splat(false, x, y, (r3 < 0.5f ? -90.0f : 90.0f) * a.high, 15.0f, 0.0f, 0.0003f);
    const Color3 c = ramp(0.7f + 0.3f * r4);
    const float amount = 6.0f * h * a.high;
    splat(true, x, y, c.r * amount, c.g * amount, c.b * amount, 0.0004f);
  }
  if (a.bass > 0.3f) {
    const float ang = 0.4f * t;
    splat(false, 0.5f + 0.25f * std::cos(ang), 0.4f + 0.15f * std::sin(1.3f * ang), -60.0f * std::sin(ang) * a.bass,
          30.0f * std::cos(ang) * a.bass, 0.0f, 0.004f);
  }
}

// [SECTION] Sparks

int FluidSim::reserveHighSparks(float high, float h) {
  // The carried fraction keeps slow rates exact: with silent highs a step of 1/60 s yields 0.67
  // sparks, which would otherwise be rounded down to none every time instead of giving 40 per
  // second.
  const float n = (9000.0f * high * high + 40.0f) * h + sparkCarry;
  const float whole = std::floor(n);
  sparkCarry = n - whole;
  // Sparks above the limit are dropped, since the carry keeps just the fraction.
  const int count = std::min(32768, static_cast<int>(whole));
  // The cursor moves past the reserved slots and wraps at the end, so later births reuse the
  // earliest slots.
  sparkCursor = (sparkCursor + count) % kSparks;
  return count;
}

int FluidSim::reserveKickSparks(float bass) {
  const int count = std::min(32768, static_cast<int>(std::floor(900.0f + 1800.0f * bass)));
  sparkCursor = (sparkCursor + count) % kSparks;
  return count;
}

void FluidSim::updateSparks(const AnalysisFrame& a, float h, int width, int height) {
  if (sparks.capacity() == 0) {
    if (!sparks.allocate(kSparks)) return;
    sparksRestart = true;  // a new store holds no particles yet
  }
  SimBlock block{};
  block.sim[0] = h;
  block.sim[1] = time;
  block.simCounts[0] = kSparks;
  block.simCounts[2] = sparksRestart ? 1 : 0;
  block.simCounts[3] = gpuStepSeed(sparkFrame);
  ++sparkFrame;
  block.simParams[0] = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  block.simParams[1] = 1.0f / static_cast<float>(velH);
  sparksRestart = false;
  // The start must be read before reserveHighSparks() moves the cursor. The beat's range below
  // then begins where this one ended; without a beat its count stays 0 from the initialisation.
  block.burstRange[0][0] = sparkCursor;
  block.burstRange[0][1] = reserveHighSparks(a.high, h);
  if (a.beat) {
    block.burstRange[1][0] = sparkCursor;
    block.burstRange[1][1] = reserveKickSparks(a.bass);
    block.burst[1][0] = 0.35f + 0.5f * a.bass;
  }
  glBindBuffer(GL_UNIFORM_BUFFER, simBlockBuffer.get());
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, &block);
  glBindBufferBase(GL_UNIFORM_BUFFER, kSimBlockBinding, simBlockBuffer.get());
  bindTextureUnit(3, velocity.front().texture.get());
  // The transform-feedback step unbinds its vertex array; the draw needs the
  // caller's empty one back.
  GLint vertexArray = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  sparks.simulate(sparksProgram.get(), kSparks);
  glBindVertexArray(static_cast<GLuint>(vertexArray));

  const GLuint p = sparkDrawProgram.get();
  glProgramUniform1i(p, uniformLocation(p, 0), 0);
  glProgramUniform1f(p, uniformLocation(p, 1), 0.05f);
  glProgramUniform1f(p, uniformLocation(p, 2), 1.0f);
  glProgramUniform1f(p, uniformLocation(p, 3), 0.0f);
  glProgramUniform1f(p, uniformLocation(p, 4), 0.0f);
  glEnable(GL_BLEND);
  // Adding the sparks makes the result independent of the order in which they are drawn.
  glBlendFunc(GL_ONE, GL_ONE);
  glUseProgram(p);
  // The draw shader reads each spark from the store's texture buffer: six
  // corners per spark in one plain draw, no instances.
  bindTextureUnit(7, sparks.particleTexture());
  drawArraysInBatches(GL_TRIANGLES, 6 * kSparks);
  glDisable(GL_BLEND);
}

// [SECTION] One step

void FluidSim::update(const AnalysisFrame& a, float dt, const std::array<Color3, 3>& palette, bool cymatics,
                      bool inkDrops, GLuint framebuffer, int width, int height) {
  palette_ = palette;
  // Has to come before the emitters, which divide by the grid sizes and draw into these textures.
  ensureGrids(width, height);
  // A long frame slows the fluid down instead of making it jump: 0.1 s counts as 1/30 s.
  const float h = std::clamp(dt, 0.0f, 1.0f / 30.0f);
  time += h;
  glDisable(GL_BLEND);

  if (clear) {
    // Both textures of a pair are cleared, leaving no old field in either half. Curl and
    // divergence can be left out because this step recomputes them before reading them.
    for (TargetPair* pair : {&velocity, &dye, &pressure})
      for (const RenderTarget& t : pair->targets) clearTarget(t, kZero);
    clear = false;
  }

  // Cymatics takes precedence when both flags are set. Emitting first lets the pressure solve
  // below act on the new pushes in the same step.
  if (cymatics) emitCymatics(a, h);
  else if (inkDrops) emitInk(a, h);
  else emitFluid(a, h);
  const float tx = 1.0f / static_cast<float>(velW), ty = 1.0f / static_cast<float>(velH);

  {  // curl
    const GLuint p = curlProgram.get();
    setTexel(p, tx, ty);
    bindTextureUnit(3, velocity.front().texture.get());
    grid(p, curl, velW, velH);
  }
  {  // vorticity confinement
    const GLuint p = vorticityProgram.get();
    setTexel(p, tx, ty);
    glProgramUniform1f(p, uniformLocation(p, 1), cymatics ? 12.0f + 70.0f * a.mid : 20.0f + 20.0f * a.mid);
    glProgramUniform1f(p, uniformLocation(p, 2), h);
    bindTextureUnit(3, velocity.front().texture.get());
    bindTextureUnit(4, curl.texture.get());
    grid(p, velocity.back(), velW, velH);
    velocity.flip();
  }
  // The order matters: the divergence is taken after the vorticity force, the pressure is solved
  // from it, and its gradient is then subtracted, all before anything is advected.
  computeDivergence();
  solvePressure(kPressureIterations);
  subtractGradient();

  const GLuint adv = advectProgram.get();
  // The step and the velocity texel size serve both advections; locations 0 and 2 are set again
  // for each.
  glProgramUniform1f(adv, uniformLocation(adv, 1), h);
  glProgramUniform2f(adv, uniformLocation(adv, 3), tx, ty);
  {  // velocity advected by itself
    setTexel(adv, tx, ty);
    glProgramUniform1f(adv, uniformLocation(adv, 2), cymatics ? 0.8f : 0.25f);
    bindTextureUnit(3, velocity.front().texture.get());
    bindTextureUnit(4, velocity.front().texture.get());
    grid(adv, velocity.back(), velW, velH);
    velocity.flip();
  }
  {  // dye advected by the velocity
    // The value grows as the level falls: 0.35 to 0.65 for cymatics, 0.05 to 0.13 for ink and 0.12
    // to 0.42 for fluid, for levels from 1 down to 0.
    const float dissipation = cymatics ? 0.35f + 0.3f * (1.0f - a.level)
                              : inkDrops ? 0.05f + 0.08f * (1.0f - a.level)
                                         : 0.12f + 0.3f * (1.0f - a.level);
    setTexel(adv, 1.0f / static_cast<float>(dyeW), 1.0f / static_cast<float>(dyeH));
    glProgramUniform1f(adv, uniformLocation(adv, 2), dissipation);
    bindTextureUnit(3, velocity.front().texture.get());
    bindTextureUnit(4, dye.front().texture.get());
    grid(adv, dye.back(), dyeW, dyeH);
    dye.flip();
  }

  // The grid passes changed both the draw framebuffer and the viewport, so the caller's target is
  // set again.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  const GLuint show = cymatics ? cymaticsProgram.get() : displayProgram.get();
  setTexel(show, 1.0f / static_cast<float>(dyeW), 1.0f / static_cast<float>(dyeH));
  // Uploads all four rings through a pointer to the first, relying on the nested arrays lying next
  // to each other in memory.
  if (cymatics) glProgramUniform4fv(show, uniformLocation(show, 1), 4, rings[0].data());
  bindTextureUnit(3, dye.front().texture.get());
  glUseProgram(show);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Runs last, so the sparks are added on top of the finished picture and move with this step's
  // final velocity.
  if (cymatics) updateSparks(a, h, width, height);
}

}  // namespace quor
