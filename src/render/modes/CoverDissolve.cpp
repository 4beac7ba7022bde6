// [SECTION] Timeline
// [SECTION] Initialisation
// [SECTION] Start: the copy of the cover
// [SECTION] Step and drawing

#include "render/modes/CoverDissolve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/Registries.h"
#include "render/ShaderBuild.h"
#include "render/UniformBlocks.h"

namespace quor {

// [SECTION] Timeline

float coverDissolveDim(float time) {
  // Two ramps multiplied: the first is complete at 0.9 s and the second starts at 2.6 s, so 0.72
  // holds between them. At 0.45 s the result is 0.72 × 0.5 = 0.36, and at 3.5 s it is 0.36 again
  // on the way down.
  return 0.72f * std::clamp(time / 0.9f, 0.0f, 1.0f) * (1.0f - std::clamp((time - 2.6f) / 1.8f, 0.0f, 1.0f));
}

float coverDissolveMipLevel(int width, int height) {
  const int side = std::max(width, height);
  // The longer side decides: 1152 pixels over 288 cells give log2(4) = level 2. A cover smaller
  // than the grid gives a negative logarithm, which the lower bound turns into level 0.
  return std::max(0.0f, std::log2(static_cast<float>(side) / static_cast<float>(kCoverGrid)));
}

// [SECTION] Initialisation

bool CoverDissolve::init() {
  std::optional<GlProgram> sim = buildSimProgram("shaders/cover_dissolve.comp");
  std::optional<GlProgram> points = buildProgram("shaders/cover_particle.vert", "shaders/cover_particle.frag");
  std::optional<GlProgram> dim = buildProgram("shaders/fullscreen.vert", "shaders/cover_dim.frag");
  // The programs stay in locals until all three have been built, so a failed build leaves the
  // members untouched.
  if (!sim || !points || !dim) return false;
  simProgram = std::move(*sim);
  pointProgram = std::move(*points);
  dimProgram = std::move(*dim);
  store.choosePath();
  simBlockBuffer = createDynamicBuffer(sizeof(SimBlock));
  return true;
}

// [SECTION] Start: the copy of the cover

void CoverDissolve::start(GLuint texture, float coverAspect) {
  if (texture == 0) return;
  bindScratchTexture(texture);
  const GLenum target = textureTarget(texture);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
  // Returning here leaves the transition state alone: a running dissolve keeps its copy and its
  // time.
  if (width <= 0 || height <= 0) return;

  if (!copy || width != copyWidth || height != copyHeight) {
    GlTexture fresh = createTextureName(GL_TEXTURE_2D);
    // A full chain down to 1 × 1: a cover of 1000 × 600 gives floor(9.97) + 1 = 10 levels.
    const int levels = static_cast<int>(std::floor(std::log2(static_cast<double>(std::max(width, height))))) + 1;
    allocateTextureLevels(fresh.get(), levels, GL_RGBA8, width, height);
    setTextureParameter(fresh.get(), GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    setTextureParameter(fresh.get(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    setTextureParameter(fresh.get(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    setTextureParameter(fresh.get(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    copy = std::move(fresh);
    copyWidth = width;
    copyHeight = height;
  }

  GLint savedRead = 0, savedDraw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
  // The scissor test also clips a blit, so one left on by the caller could cut off part of the
  // copy.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  GLuint framebuffers[2] = {0, 0};
  glGenFramebuffers(2, framebuffers);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy.get(), 0);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw));
  if (scissor) glEnable(GL_SCISSOR_TEST);
  glDeleteFramebuffers(2, framebuffers);

  bindScratchTexture(copy.get());
  // Must follow the blit: the smaller levels are computed from level 0, which has just been
  // replaced.
  glGenerateMipmap(GL_TEXTURE_2D);
  aspect = std::clamp(coverAspect, 0.5f, 2.0f);
  // A NaN passes through the clamp unchanged and an infinity becomes one of its bounds, so the raw
  // argument is tested and both end up as 1.
  if (!std::isfinite(coverAspect)) aspect = 1.0f;
  time = 0.0f;
  restart = true;
}

// [SECTION] Step and drawing

void CoverDissolve::update(const AnalysisFrame& analysis, float dt, int targetHeight) {
  if (!running()) return;
  if (store.capacity() == 0) {
    if (!store.allocate(kCoverPoints)) return;
    restart = true;  // a new store holds no points yet
  }
  const std::uint32_t oldCounter = frameCounter++;
  SimBlock block;
  std::memset(&block, 0, sizeof block);
  // After a stall of 0.2 s the simulation still advances by no more than 0.05 s.
  block.sim[0] = std::clamp(dt, 0.0f, 0.05f);
  block.sim[1] = time;
  block.simCounts[0] = kCoverPoints;
  block.simCounts[1] = kCoverGrid;
  block.simCounts[2] = restart ? 1 : 0;
  // The product wraps modulo 2^32 and the shift clears the top bit, so the value fits a signed
  // integer and is never negative.
  block.simCounts[3] = static_cast<std::int32_t>(((oldCounter + 1u) * 0x9E3779B1u) >> 1);
  block.simParams[0] = 0.62f;
  block.simParams[1] = aspect;
  block.simParams[2] = analysis.bass;
  block.simParams[3] = analysis.beat ? 1.0f : 0.0f;
  block.simParams2[0] = coverDissolveMipLevel(copyWidth, copyHeight);
  // Cleared once the block holds the flag, so that one request restarts the points in a single
  // step.
  restart = false;

  glBindBuffer(GL_UNIFORM_BUFFER, simBlockBuffer.get());
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, &block);
  glBindBufferBase(GL_UNIFORM_BUFFER, kSimBlockBinding, simBlockBuffer.get());
  bindTextureUnit(3, copy.get());
  // The simulation unbinds its vertex array; the dim triangle needs the
  // caller's empty one back.
  GLint vertexArray = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  store.simulate(simProgram.get(), kCoverPoints);
  glBindVertexArray(static_cast<GLuint>(vertexArray));

  glEnable(GL_BLEND);
  const float dim = coverDissolveDim(time);
  if (dim > 0.001f) {
    glUseProgram(dimProgram.get());
    glProgramUniform1f(dimProgram.get(), uniformLocation(dimProgram.get(), 0), dim);
    // The shader's colour is dropped and the scene is multiplied by 1 − alpha: an alpha of 0.36
    // leaves 64 % of it.
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const GLuint program = pointProgram.get();
  glUseProgram(program);
  glProgramUniform1f(program, uniformLocation(program, 0), time);
  // Grid spacing in pixels when the grid spans 0.62 of the target height, the same factor the
  // simulation gets in simParams[0]: 1080 rows give 1080 × 0.62 / 288 = 2.325.
  glProgramUniform1f(program, uniformLocation(program, 1), static_cast<float>(targetHeight) * 0.62f / kCoverGrid);
  glBindVertexArray(store.drawVertexArray());
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, kCoverPoints);
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_BLEND);
}

}  // namespace quor
