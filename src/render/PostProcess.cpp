// The passes after a mode has drawn: afterglow (a decaying maximum with the
// previous frames), the five-level bloom chain and the streak blur. The voice layer and the
// composite run inside Renderer::renderFrame; all are full-screen triangles
// into packed-float targets.
#include <cmath>

#include "render/ProgramStore.h"
#include "render/Registries.h"
#include "render/Renderer.h"

namespace quor {

// After a pause of the trail (or at the first frame) the previous picture is
// black, so that no stale afterglow shows.
void Renderer::startAfterglowFromBlack(OffscreenTarget& previous) {
  if (afterglowValid) return;
  const GLuint saved = currentDrawFramebuffer();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, previous.framebuffer.get());
  const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glClearBufferfv(GL_COLOR, 0, clear);
  restoreFramebufferBinding(saved);
  afterglowValid = true;
}

OffscreenTarget& Renderer::applyAfterglow(OffscreenTarget& scene, float trail, float dt) {
  if (trail <= 0.001f) {
    afterglowValid = false;  // a later trail starts from black
    return scene;
  }
  OffscreenTarget& previous = afterglowTarget(afterglowIndex);
  OffscreenTarget& next = afterglowTarget(1 - afterglowIndex);
  startAfterglowFromBlack(previous);
  const float decay = std::exp(-dt / (trail * 0.4f));
  glBindFramebuffer(GL_FRAMEBUFFER, next.framebuffer.get());
  glViewport(0, 0, next.width, next.height);
  bindTextureUnit(3, scene.texture.get());
  bindTextureUnit(4, previous.texture.get());
  const GLuint program = linkedOnDemand(trailProgram.get());
  glProgramUniform1f(program, uniformLocation(program, 0), decay);
  drawFullscreen(program);
  afterglowIndex = 1 - afterglowIndex;
  return next;
}

OffscreenTarget& Renderer::applyAfterglowAndHalvings(OffscreenTarget& scene, float trail, float dt, int levels) {
  const bool withTrail = trail > 0.001f;
  if (!withTrail) afterglowValid = false;  // a later trail starts from black
  OffscreenTarget& image = withTrail ? afterglowTarget(afterglowIndex) : scene;
  if (withTrail) startAfterglowFromBlack(image);
  const GLuint program = linkedOnDemand(withTrail ? afterglowHalfProgram.get() : sceneHalfProgram.get());
  bindTextureUnit(4, 0);  // the previous image is read through the image unit it is written through
  glBindImageTexture(5, scene.texture.get(), 0, GL_FALSE, 0, GL_READ_ONLY, GL_R11F_G11F_B10F);
  glProgramUniform1i(program, glGetUniformLocation(program, "uCurrent"), 5);
  if (withTrail) {
    glBindImageTexture(0, image.texture.get(), 0, GL_FALSE, 0, GL_READ_WRITE, GL_R11F_G11F_B10F);
    glProgramUniform1i(program, glGetUniformLocation(program, "uNext"), 0);
    glProgramUniform1f(program, uniformLocation(program, 2), std::exp(-dt / (trail * 0.4f)));
  }
  static const char* const kLevelNames[] = {"uLevel0", "uLevel1", "uLevel2", "uLevel3"};
  for (int i = 0; i < 4; ++i) {
    glBindImageTexture(static_cast<GLuint>(1 + i), bloomLevels[static_cast<std::size_t>(i)].texture.get(), 0,
                       GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    glProgramUniform1i(program, glGetUniformLocation(program, kLevelNames[i]), 1 + i);
  }
  glProgramUniform1f(program, uniformLocation(program, 1), 0.55f);
  glProgramUniform1i(program, uniformLocation(program, 3), levels);
  glUseProgram(program);
  // One invocation for each texel of the last level made.
  const OffscreenTarget& last = bloomLevels[static_cast<std::size_t>(levels - 1)];
  glDispatchCompute(static_cast<GLuint>((last.width * last.height + 255) / 256), 1, 1);
  glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
  return image;
}

// The small end of the chain in one compute pass (see bloom_streak.frag),
// where compute shaders exist and level 3 fits the pass's shared memory.
bool Renderer::bloomTailInOnePass() const {
  return bloomTailAllowed && bloomTailProgram && bloomLevels[3].width <= kBloomTailWidth;
}

void Renderer::applyBloomTail(float scale, float beatFx) {
  const OffscreenTarget& three = bloomLevels[3];
  const OffscreenTarget& four = bloomLevels[4];
  const bool exact = three.width == 2 * four.width && three.height == 2 * four.height;
  const GLuint tail = linkedOnDemand(exact ? bloomTailExactProgram.get() : bloomTailProgram.get());
  bindTextureUnit(3, three.texture.get());
  glBindImageTexture(1, levelThreeUp.texture.get(), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
  glBindImageTexture(2, streakTarget.texture.get(), 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA16F);
  glBindImageTexture(3, four.texture.get(), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
  glProgramUniform1i(tail, glGetUniformLocation(tail, "uLevel4"), 3);
  glProgramUniform1i(tail, glGetUniformLocation(tail, "uLevel3Up"), 1);
  glProgramUniform1i(tail, glGetUniformLocation(tail, "uStreakOut"), 2);
  glBindImageTexture(4, three.texture.get(), 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA16F);
  glProgramUniform1i(tail, glGetUniformLocation(tail, "uLevel3"), 4);
  glProgramUniform1f(tail, uniformLocation(tail, 1), scale);
  glProgramUniform1f(tail, uniformLocation(tail, 2), beatFx);
  glUseProgram(tail);
  glDispatchCompute(static_cast<GLuint>((levelThreeUp.height + kBloomTailBand - 1) / kBloomTailBand), 1, 1);
  glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
}

void Renderer::applyBloom(const OffscreenTarget& image, float scale, float beatFx, int levelsDone) {
  glDisable(GL_BLEND);
  const bool tail = bloomTailInOnePass();
  for (std::size_t i = static_cast<std::size_t>(levelsDone); i < bloomLevels.size() - (tail ? 1 : 0); ++i) {
    const OffscreenTarget& source = i == 0 ? image : bloomLevels[i - 1];
    OffscreenTarget& level = bloomLevels[i];
    const bool half = source.width == 2 * level.width && source.height == 2 * level.height;
    const GLuint down = linkedOnDemand(half ? bloomHalfProgram.get() : bloomDownProgram.get());
    glBindFramebuffer(GL_FRAMEBUFFER, level.framebuffer.get());
    glViewport(0, 0, level.width, level.height);
    bindTextureUnit(3, source.texture.get());
    glProgramUniform2f(down, uniformLocation(down, 0), 1.0f / static_cast<float>(source.width),
                       1.0f / static_cast<float>(source.height));
    glProgramUniform1f(down, uniformLocation(down, 1), i == 0 ? 0.55f : 0.0f);
    drawFullscreen(down);
  }
  if (tail) applyBloomTail(scale, beatFx);
  if (passDone) passDone("Bloom abwärts");
  // Up the chain, each level adding the blurred smaller one onto its own.
  // The streak is blurred from level 3 as soon as that level is complete, so
  // the passes after it need not wait for it; the background veil is made in
  // the same small pass, and the step into level 0 adds both. The compute
  // pass has made level 4, level 3's step and the streak already.
  for (int i = static_cast<int>(bloomLevels.size()) - (tail ? 3 : 2); i >= 0; --i) {
    OffscreenTarget& level = bloomLevels[static_cast<std::size_t>(i)];
    const OffscreenTarget& smaller = tail && i == 2 ? levelThreeUp : bloomLevels[static_cast<std::size_t>(i + 1)];
    const bool twice = level.width == 2 * smaller.width && level.height == 2 * smaller.height;
    const bool finish = i == 0;
    // The last step scales the level's own content (the blend constant) and
    // the new part (in the shader) and adds the streak; the steps before it
    // add the plain doubling: a scale of 1 and nothing on the streak's unit.
    const float own = finish ? scale : 1.0f;
    bindTextureUnit(4, finish ? streakTarget.texture.get() : blackTexture.get());
    if (twice && bloomUpComputeAllowed && bloomUpComputeProgram) {
      // Four pixels an invocation, the level read and written in place.
      const GLuint up = linkedOnDemand(bloomUpComputeProgram.get());
      glBindImageTexture(0, level.texture.get(), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
      glProgramUniform1i(up, glGetUniformLocation(up, "uLevel"), 0);
      glBindImageTexture(1, smaller.texture.get(), 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA16F);
      glProgramUniform1i(up, glGetUniformLocation(up, "uSmaller"), 1);
      glProgramUniform1f(up, uniformLocation(up, 1), own);
      glUseProgram(up);
      glDispatchCompute(static_cast<GLuint>((smaller.width * smaller.height + 255) / 256), 1, 1);
      glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
    } else {
      const GLuint up = linkedOnDemand(twice ? bloomUpExactProgram.get() : bloomUpProgram.get());
      bindTextureUnit(3, smaller.texture.get());
      glEnable(GL_BLEND);
      glBlendColor(own, own, own, own);
      glBlendFunc(GL_ONE, GL_CONSTANT_COLOR);
      glProgramUniform1f(up, uniformLocation(up, 1), own);
      glBindFramebuffer(GL_FRAMEBUFFER, level.framebuffer.get());
      glViewport(0, 0, level.width, level.height);
      glProgramUniform2f(up, uniformLocation(up, 0), 1.0f / static_cast<float>(smaller.width),
                         1.0f / static_cast<float>(smaller.height));
      drawFullscreen(up);
    }
    if (i == 3) {
      glDisable(GL_BLEND);
      glBindFramebuffer(GL_FRAMEBUFFER, streakTarget.framebuffer.get());
      glViewport(0, 0, streakTarget.width, streakTarget.height);
      bindTextureUnit(3, bloomLevels[3].texture.get());
      const GLuint streak = linkedOnDemand(streakProgram.get());
      glProgramUniform1f(streak, uniformLocation(streak, 1), scale);
      glProgramUniform1f(streak, uniformLocation(streak, 2), beatFx);
      drawFullscreen(streak);
    }
  }
  glBlendFunc(GL_ONE, GL_ONE);
  glDisable(GL_BLEND);
  if (passDone) passDone("Bloom aufwärts");
}

}  // namespace quor
