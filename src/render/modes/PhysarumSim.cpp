/*
 * Moves the agents one step, lets them mark the scent trail and draws that trail over the whole
 * target. The passes depend on their order: the agents sense the front trail and deposit into it,
 * the diffusion writes it blurred into the back one, and after the flip the display reads the
 * result. A restart request, a resized trail and a changed agent count share one reset flag, so
 * clearing the trail and restarting the agents fall in the same step.
 */
#include "render/modes/PhysarumSim.h"

#include <algorithm>
#include <cmath>

#include "app/base/Log.h"
#include "render/Registries.h"
#include "render/ShaderBuild.h"
#include "render/UniformBlocks.h"

namespace quor {

namespace {
constexpr float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
}

bool PhysarumSim::init() {
  auto sim = buildSimProgram("shaders/physarum_sim.comp");
  auto deposit = buildProgram("shaders/physarum_deposit.vert", "shaders/physarum_deposit.frag");
  auto diffuse = buildProgram("shaders/fullscreen.vert", "shaders/physarum_diffuse.frag");
  auto display = buildProgram("shaders/fullscreen.vert", "shaders/physarum_display.frag");
  // The members are replaced only once all four programs exist, so a failed build leaves them as
  // they were.
  if (!sim || !deposit || !diffuse || !display) return false;
  simProgram = std::move(*sim);
  depositProgram = std::move(*deposit);
  diffuseProgram = std::move(*diffuse);
  displayProgram = std::move(*display);
  simBlockBuffer = createDynamicBuffer(sizeof(SimBlock));
  return true;
}

int PhysarumSim::agentCount(float density) {
  // Density 0 gives 250000 agents, 0.6 gives 714400 and 1 gives 1024000; the clamp keeps other
  // settings within 1000 and the store's capacity.
  const double n = std::floor(250000.0 + 774000.0 * static_cast<double>(density));
  return static_cast<int>(std::clamp(n, 1000.0, static_cast<double>(kMaxAgents)));
}

void PhysarumSim::update(const AnalysisFrame& a, float dt, float density, float dropFlash, GLuint framebuffer,
                         int width, int height) {
  // The allocation, the simulation and the deposit bind their own vertex
  // arrays; the full-screen passes need the caller's (empty) one back.
  GLint savedVao = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &savedVao);
  const float h = std::clamp(dt, 0.0f, 0.05f);
  time += h;
  glDisable(GL_BLEND);
  if (!allocated) {
    // One failed allocation is final, so neither the attempt nor the log line repeats every frame.
    if (allocationFailed) return;
    // Created once on first use and kept: 48 MB that other modes never need.
    if (!agents.allocate(kMaxAgents)) {
      allocationFailed = true;
      logError("Schleimpilz: Speicher für {} Agenten nicht verfügbar", kMaxAgents);
      return;
    }
    allocated = true;
  }

  const int cols = gridColumns(kTrailRows, width, height);
  if (trail.ensure(GL_RG16F, cols, kTrailRows, kZero)) reset = true;
  const int wanted = agentCount(density);
  if (wanted != count) {
    count = wanted;
    reset = true;
  }
  if (reset) trail.clear(kZero);

  SimBlock block{};
  block.sim[0] = h;
  block.sim[1] = time;
  block.sim[2] = 0.08f + (a.beat ? 0.6f * a.bass : 0.0f);
  block.simCounts[0] = count;
  block.simCounts[2] = reset ? 1 : 0;
  block.simCounts[3] = gpuStepSeed(frameCounter);
  ++frameCounter;
  block.simParams[0] = 0.38f + 0.35f * a.high;
  block.simParams[1] = 0.45f + 0.35f * a.mid;
  block.simParams[2] = 7.0f + 8.0f * a.bass;
  // The factor 60 h refers the value to a 60 Hz frame: with level and beatPulse at 0 it is 0.7 for
  // a step of 1/60 s and 2.1 for the longest step of 0.05 s. Louder frames stop at 4.
  block.simParams[3] = std::min(4.0f, (0.7f + 1.5f * a.level + 1.2f * a.beatPulse) * 60.0f * h);
  block.simParams2[0] = static_cast<float>(trail.width);
  block.simParams2[1] = static_cast<float>(kTrailRows);
  block.simParams2[2] = 0.7f;
  block.simParams2[3] = dropFlash > 0.95f ? 0.35f : 0.0f;
  // Cleared only after the block carries the flag; an update that returned early leaves the
  // restart pending.
  reset = false;
  glBindBuffer(GL_UNIFORM_BUFFER, simBlockBuffer.get());
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, &block);
  glBindBufferBase(GL_UNIFORM_BUFFER, kSimBlockBinding, simBlockBuffer.get());
  bindTextureUnit(3, trail.front().texture.get());
  agents.simulate(simProgram.get(), count);

  const float invW = 1.0f / static_cast<float>(trail.width), invH = 1.0f / static_cast<float>(kTrailRows);
  // Deposit: one additive point per agent into the newest trail itself.
  bindTextureUnit(3, 0);
  // The front trail is the render target from here on, which is why unit 3 was emptied: sampling a
  // texture while drawing into it is undefined.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, trail.front().framebuffer.get());
  glViewport(0, 0, trail.width, kTrailRows);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  {
    const GLuint p = depositProgram.get();
    const float perTexel = static_cast<float>(count) / (static_cast<float>(trail.width) * kTrailRows);
    glProgramUniform2f(p, uniformLocation(p, 0), invW, invH);
    // Dividing by the agents per texel keeps the total deposit alike at every density. With 960
    // columns, 714400 agents make about 1.38 per texel, so each adds about 0.73 at 60 Hz.
    glProgramUniform1f(p, uniformLocation(p, 1), 60.0f * h / std::max(0.1f, perTexel));
    glUseProgram(p);
    glBindVertexArray(agents.pointVertexArray());
    drawArraysInBatches(GL_POINTS, count);
    glBindVertexArray(static_cast<GLuint>(savedVao));
  }
  glDisable(GL_BLEND);

  {  // blur and evaporation
    const GLuint p = diffuseProgram.get();
    // The decay's time constant runs from 0.3 s at level 0 to 0.15 s at level 1, so loud passages
    // forget old trails sooner.
    glProgramUniform4f(p, uniformLocation(p, 0), invW, invH, std::exp(-h / (0.15f + 0.15f * (1.0f - a.level))),
                       0.3f);
    bindTextureUnit(3, trail.front().texture.get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, trail.back().framebuffer.get());
    glUseProgram(p);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    trail.flip();
  }

  pulse = std::max(a.beat ? 0.4f + 0.6f * a.bass : 0.0f, pulse * std::exp(-4.0f * h));

  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  const GLuint p = displayProgram.get();
  glProgramUniform4f(p, uniformLocation(p, 0), 0.025f, pulse + dropFlash, 0.0f, 0.0f);
  bindTextureUnit(3, trail.front().texture.get());
  glUseProgram(p);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace quor
