// A small copy of the finished frame for the room light's edge colours,
// without ever waiting on the GPU: the window's picture is blitted to half
// size, shrunk by a mipmap chain, and a level at most 64 pixels wide is read
// back through three pixel-pack buffers in rotation behind fence syncs. The
// copy handed out is the newest transfer that has finished (three frames old).
// Main thread only; the context must be current.
#pragma once

#include <array>
#include <cstdint>

#include <glad/gl.h>

#include "render/GlOwners.h"
#include "render/Image.h"

namespace quor {

class EdgeSampler {
 public:
  EdgeSampler() = default;
  ~EdgeSampler() { release(); }
  EdgeSampler(const EdgeSampler&) = delete;
  EdgeSampler& operator=(const EdgeSampler&) = delete;

  // One step per frame after the visualization is in framebuffer 0.
  void capture(int width, int height);
  // Frees everything on the GPU; the next capture builds anew.
  void release();

  // The newest finished copy: RGBA8, rows from the bottom of the picture up.
  Image image;

  int readLevel() const { return readLevel_; }
  int readWidth() const { return readWidth_; }
  int readHeight() const { return readHeight_; }

 private:
  GlTexture texture;
  GlFramebuffer drawFramebuffer;
  GlFramebuffer readFramebuffer;
  std::array<GlBuffer, 3> packBuffers;
  std::array<GLsync, 3> fences{};
  std::array<std::int32_t, 3> slotWidth{};
  std::array<std::int32_t, 3> slotHeight{};
  std::int32_t baseWidth = 0;
  std::int32_t baseHeight = 0;
  std::int32_t readLevel_ = 0;
  std::int32_t readWidth_ = 0;
  std::int32_t readHeight_ = 0;
  std::int32_t nextSlot = 0;
};

}  // namespace quor
