/*
 * Shrinks the window's picture on the GPU and brings a small copy to the CPU without waiting for
 * it. Each capture blits the default framebuffer into a half-size texture, builds its mipmaps and
 * starts a read of one small level into the next of three pixel buffers. A fence per buffer tells
 * when its pixels have arrived, so the image lags at least three captures behind.
 */
#include "render/EdgeSampler.h"

#include <algorithm>
#include <cstring>

namespace quor {

namespace {

// Leaves the new framebuffer bound; the caller has to unbind it.
GlFramebuffer framebufferWithLevel(GLuint texture, int level) {
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  GlFramebuffer framebuffer(name);
  glBindFramebuffer(GL_FRAMEBUFFER, name);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
  return framebuffer;
}

}  // namespace

void EdgeSampler::release() {
  for (GLsync& fence : fences) {
    if (fence != nullptr) glDeleteSync(fence);
    fence = nullptr;
  }
  for (GlBuffer& buffer : packBuffers) buffer.reset();
  readFramebuffer.reset();
  drawFramebuffer.reset();
  texture.reset();
  slotWidth = {};
  slotHeight = {};
  // A zero base size matches no real one, so the next capture allocates everything again.
  baseWidth = baseHeight = 0;
  nextSlot = 0;
  image = Image{};
}

void EdgeSampler::capture(int w, int h) {
  if (w < 1 || h < 1) return;
  const int bw = std::max(1, w / 2), bh = std::max(1, h / 2);
  if (bw != baseWidth || bh != baseHeight) {
    release();
    baseWidth = bw;
    baseHeight = bh;
    // Picks the first level at most 64 pixels wide: a 1920x1080 window gives a 960x540 base, level
    // 4 and a 60x33 read.
    readLevel_ = 0;
    while ((baseWidth >> readLevel_) > 64) ++readLevel_;
    readWidth_ = std::max(1, baseWidth >> readLevel_);
    readHeight_ = std::max(1, baseHeight >> readLevel_);
    texture = createTextureName(GL_TEXTURE_2D);
    allocateTextureLevels(texture.get(), readLevel_ + 1, GL_RGBA8, baseWidth, baseHeight);
    setTextureParameter(texture.get(), GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    setTextureParameter(texture.get(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    drawFramebuffer = framebufferWithLevel(texture.get(), 0);
    readFramebuffer = framebufferWithLevel(texture.get(), readLevel_);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(readWidth_) * readHeight_ * 4;
    for (GlBuffer& buffer : packBuffers) {
      GLuint name = 0;
      glGenBuffers(1, &name);
      buffer.adopt(name);
      glBindBuffer(GL_PIXEL_PACK_BUFFER, name);
      glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  // The scissor test would also clip the blit below.
  glDisable(GL_SCISSOR_TEST);
  auto restore = [scissor] {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (scissor) glEnable(GL_SCISSOR_TEST);
  };

  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer.get());
  glBlitFramebuffer(0, 0, w, h, 0, 0, baseWidth, baseHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  bindScratchTexture(texture.get());
  glGenerateMipmap(GL_TEXTURE_2D);

  const std::size_t slot = static_cast<std::size_t>(nextSlot);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffers[slot].get());
  if (fences[slot] != nullptr) {
    // A zero timeout only polls, so a slow GPU costs a skipped read instead of a stalled frame.
    const GLenum state = glClientWaitSync(fences[slot], 0, 0);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
      restore();  // still in flight: the same slot is tried next frame
      return;
    }
    glDeleteSync(fences[slot]);
    fences[slot] = nullptr;
    const std::size_t bytes = static_cast<std::size_t>(slotWidth[slot]) * static_cast<std::size_t>(slotHeight[slot]) * 4;
    if (const void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT)) {
      // The size stored with the slot describes these pixels; if mapping fails, the previous image
      // stays.
      image.width = slotWidth[slot];
      image.height = slotHeight[slot];
      image.pixels.resize(bytes);
      std::memcpy(image.pixels.data(), data, bytes);
      glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
  }

  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer.get());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // With a pack buffer bound, the null pointer is offset 0 in that buffer, and the copy runs on
  // the GPU's schedule. The fence must come after it to cover it.
  glReadPixels(0, 0, readWidth_, readHeight_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  fences[slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  slotWidth[slot] = readWidth_;
  slotHeight[slot] = readHeight_;
  nextSlot = (nextSlot + 1) % 3;
  restore();
}

}  // namespace quor
