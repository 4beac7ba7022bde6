/*
 * Creates and clears the texture pairs that hold a grid simulation's state; each clear goes
 * through clearTarget, which puts the caller's draw framebuffer back afterwards.
 */
#include "render/modes/GridSupport.h"

namespace quor {

void clearTarget(const RenderTarget& target, const float colour[4]) {
  const GLuint saved = currentDrawFramebuffer();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer.get());
  glClearBufferfv(GL_COLOR, 0, colour);
  restoreFramebufferBinding(saved);
}

void PingPong::clear(const float clearColour[4]) {
  for (const RenderTarget& t : targets) clearTarget(t, clearColour);
}

bool PingPong::ensure(GLenum format, int w, int h, const float clearColour[4]) {
  // Only the size is compared, so a call with another format at the same size keeps the existing
  // textures and their contents.
  if (w == width && h == height && targets[0].framebuffer) return false;
  for (RenderTarget& t : targets) {
    createRenderTarget(t.texture, t.framebuffer, format, w, h);
    setTextureParameter(t.texture.get(), GL_TEXTURE_WRAP_S, GL_REPEAT);
    setTextureParameter(t.texture.get(), GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  clear(clearColour);
  width = w;
  height = h;
  current = 0;
  return true;
}

}  // namespace quor
