// [SECTION] Deleters
// [SECTION] Creating and binding textures
// [SECTION] Framebuffers
// [SECTION] Buffers
// [SECTION] Drawing
// [SECTION] Colours

#include "render/GlOwners.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/base/Log.h"
#include "render/ProgramStore.h"
#include "render/Registries.h"

namespace quor {

// [SECTION] Deleters

namespace gl_detail {

// The registry entry goes together with the name, because GL may hand a deleted name out again; a
// stale entry would then give the new texture the old one's target in textureTarget.
void TextureDeleter::destroy(GLuint name) {
  textureRegistry().erase(name);
  glDeleteTextures(1, &name);
}

// The entries kept under the program's name go before the program itself, so a later program that
// is given the same number does not meet them.
void ProgramDeleter::destroy(GLuint name) {
  programRegistry().erase(name);
  forgetProgram(name);
  glDeleteProgram(name);
}

void BufferDeleter::destroy(GLuint name) { glDeleteBuffers(1, &name); }
void FramebufferDeleter::destroy(GLuint name) { glDeleteFramebuffers(1, &name); }
void VertexArrayDeleter::destroy(GLuint name) { glDeleteVertexArrays(1, &name); }

}  // namespace gl_detail

// [SECTION] Creating and binding textures

GlTexture createTextureName(GLenum target) {
  // The name is registered before it is returned, since the helpers below take only a name and
  // look its target up. The first bind then fixes that target for the texture's whole life. The
  // texture stays bound on the scratch unit, which createTexture1D relies on for its direct GL
  // calls.
  GLuint name = 0;
  glGenTextures(1, &name);
  registerTexture(name, target);
  glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
  glBindTexture(target, name);
  return GlTexture(name);
}

void bindScratchTexture(GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
  glBindTexture(textureTarget(texture), texture);
}

void setTextureParameter(GLuint texture, GLenum pname, GLint value) {
  bindScratchTexture(texture);
  glTexParameteri(textureTarget(texture), pname, value);
}

// Leaves the given unit active. With 0 there is no registered target to look up, so the 1D and the
// 2D binding are both cleared; other targets on that unit keep theirs.
void bindTextureUnit(int unit, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  if (texture != 0) {
    glBindTexture(textureTarget(texture), texture);
  } else {
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

// No pixels are passed at allocation, yet GL still checks the pair against the internal format: a
// depth format with a colour transfer format is an error. Formats not listed fall to the byte RGBA
// pair, which is what GL_RGBA8 images use.
PixelTransfer pixelTransferFormat(GLenum internalFormat) {
  switch (internalFormat) {
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32F: return {GL_DEPTH_COMPONENT, GL_FLOAT};
    case GL_R16F:
    case GL_R32F: return {GL_RED, GL_FLOAT};
    case GL_RG16F:
    case GL_RG32F: return {GL_RG, GL_FLOAT};
    case GL_RGBA16F:
    case GL_RGBA32F: return {GL_RGBA, GL_FLOAT};
    case GL_RGB16F:
    case GL_R11F_G11F_B10F: return {GL_RGB, GL_FLOAT};
    default: return {GL_RGBA, GL_UNSIGNED_BYTE};
  }
}

void allocateTextureLevels(GLuint texture, int levels, GLenum internalFormat, int width, int height) {
  bindScratchTexture(texture);
  const GLenum target = textureTarget(texture);
  const PixelTransfer transfer = pixelTransferFormat(internalFormat);
  // Each side halves separately and stops at 1. For 300 x 200 and 9 levels the widths run 300,
  // 150, 75, 37, 18, 9, 4, 2, 1 and the heights 200, 100, 50, 25, 12, 6, 3, 1, 1.
  for (int i = 0; i < levels; ++i) {
    glTexImage2D(target, i, static_cast<GLint>(internalFormat), std::max(1, width >> i),
                 std::max(1, height >> i), 0, transfer.format, transfer.type, nullptr);
  }
  // GL's default maximum level is 1000. Without this bound, a mipmapping filter would find the
  // texture incomplete whenever fewer levels than the full chain were allocated.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, std::max(0, levels - 1));
}

void setLinearClamp(GLuint texture) {
  setTextureParameter(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  setTextureParameter(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  setTextureParameter(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  setTextureParameter(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

GlTexture createTexture1D(int width, GLenum internalFormat) {
  GlTexture texture = createTextureName(GL_TEXTURE_1D);
  const PixelTransfer transfer = pixelTransferFormat(internalFormat);
  glTexImage1D(GL_TEXTURE_1D, 0, static_cast<GLint>(internalFormat), std::max(1, width), 0,
               transfer.format, transfer.type, nullptr);
  // Works on the binding createTextureName left on the scratch unit. One level is all there is,
  // and a 1D texture has no T direction to clamp.
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, 0);
  setTextureParameter(texture.get(), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  setTextureParameter(texture.get(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  setTextureParameter(texture.get(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  return texture;
}

// [SECTION] Framebuffers

GLuint currentDrawFramebuffer() {
  GLint saved = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved);
  return static_cast<GLuint>(saved);
}

void restoreFramebufferBinding(GLuint savedDrawFramebuffer) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, savedDrawFramebuffer);
}

// Attaches level 0 through the draw binding and puts the caller's draw framebuffer back; the read
// binding is not touched.
void attachColorTexture(GLuint framebuffer, GLenum attachment, GLuint texture) {
  const GLuint saved = currentDrawFramebuffer();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, textureTarget(texture), texture, 0);
  restoreFramebufferBinding(saved);
}

namespace {

GlTexture newColorTexture(GLenum internalFormat, int width, int height) {
  GlTexture texture = createTextureName(GL_TEXTURE_2D);
  allocateTextureLevels(texture.get(), 1, internalFormat, width, height);
  setLinearClamp(texture.get());
  return texture;
}

GlFramebuffer newFramebufferWith(GLuint texture) {
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  GlFramebuffer framebuffer(name);
  attachColorTexture(name, GL_COLOR_ATTACHMENT0, texture);
  return framebuffer;
}

}  // namespace

bool framebufferComplete(GLuint framebuffer) {
  const GLuint saved = currentDrawFramebuffer();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  restoreFramebufferBinding(saved);
  return status == GL_FRAMEBUFFER_COMPLETE;
}

void createRenderTarget(GlTexture& texture, GlFramebuffer& framebuffer, GLenum internalFormat,
                        int width, int height) {
  // The old pair is freed before the new one is allocated, so the two never exist side by side.
  // Deleting a bound framebuffer makes GL fall back to 0, which is why the binding to restore is
  // queried only afterwards.
  framebuffer.reset();
  texture.reset();
  texture = newColorTexture(internalFormat, width, height);
  framebuffer = newFramebufferWith(texture.get());
  const GLuint saved = currentDrawFramebuffer();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer.get());
  // Storage allocated without data has undefined contents; a pass that reads the target before
  // drawing into it gets transparent black.
  const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glClearBufferfv(GL_COLOR, 0, clear);
  restoreFramebufferBinding(saved);
}

// Sizes below 1 are raised to 1 and the raised size is recorded. The texture is not cleared here,
// unlike in createRenderTarget, so its contents are undefined until the first draw or clear. An
// incomplete framebuffer is logged and stays in the target.
void createOffscreenTarget(OffscreenTarget& target, int width, int height, GLenum internalFormat) {
  target.width = std::max(1, width);
  target.height = std::max(1, height);
  target.framebuffer.reset();
  target.texture.reset();
  target.texture = newColorTexture(internalFormat, target.width, target.height);
  target.framebuffer = newFramebufferWith(target.texture.get());
  if (!framebufferComplete(target.framebuffer.get())) {
    logError("Offscreen-Framebuffer {}x{} unvollständig", target.width, target.height);
  }
}

bool resizeRenderTarget(GlTexture& texture, GlFramebuffer& framebuffer, GLenum internalFormat,
                        std::int32_t& width, std::int32_t& height, int wantedWidth, int wantedHeight) {
  // Cheap enough for each frame: an unchanged size costs three comparisons. The format is not
  // compared, so a caller that wants another one has to reset the framebuffer first.
  if (framebuffer && wantedWidth == width && wantedHeight == height) return true;
  createRenderTarget(texture, framebuffer, internalFormat, wantedWidth, wantedHeight);
  width = wantedWidth;
  height = wantedHeight;
  return framebufferComplete(framebuffer.get());
}

// [SECTION] Buffers

GlBuffer createDynamicBuffer(GLsizeiptr bytes, const void* data, GLenum usage) {
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  glBufferData(GL_COPY_WRITE_BUFFER, bytes, data, usage);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return GlBuffer(name);
}

// [SECTION] Drawing

namespace {
// A wait that runs out only draws on without the bound (1 s: never in practice).
constexpr GLuint64 kBatchWaitNs = 1000000000ull;

// Only Mesa's software rasterisers hold a whole scene's bins in memory; a GPU
// driver streams the triangles, and a wait there would only stall the frame.
bool holdsScenesInMemory() {
  // Asked once and kept for the rest of the process, so the first call needs a current context. A
  // null renderer string counts as a GPU driver.
  static const bool software = [] {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
  }();
  return software;
}

// Draws batch 0 .. batches-1 with a fence after each; before a fence is
// set, the one two batches back is waited for. The driver bins the next
// batch while the previous one is drawn, and no more than that is held at
// once.
template <typename DrawBatch>
void fencedBatches(GLsizei batches, DrawBatch draw) {
  // Two slots used in turn: batch 0 leaves its fence in slot 0, batch 1 in slot 1, and batch 2
  // finds batch 0's fence in slot 0, waits for it and replaces it.
  std::array<GLsync, 2> inFlight{};
  std::size_t slot = 0;
  for (GLsizei i = 0; i < batches; ++i) {
    draw(i);
    GLsync& fence = inFlight[slot];
    if (fence) {
      // The flush bit makes sure the fence has been submitted; a fence still sitting in the
      // command queue might never be signalled.
      glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kBatchWaitNs);
      glDeleteSync(fence);
    }
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    slot = 1 - slot;
  }
  // The last fences, at most two, are deleted without a wait: nothing more is drawn here that
  // would have to be held back.
  for (GLsync fence : inFlight)
    if (fence) glDeleteSync(fence);
}
}  // namespace

void drawArraysInBatches(GLenum mode, GLsizei count) {
  if (count <= kDrawBatchVertices || !holdsScenesInMemory()) {
    glDrawArrays(mode, 0, count);
    return;
  }
  // Rounds up, so the last batch takes the rest. 200000 vertices give 3 batches starting at 0,
  // 98304 and 196608, the last with 3392 vertices. gl_VertexID counts on from first, so the shader
  // sees the numbers of one single draw.
  fencedBatches((count + kDrawBatchVertices - 1) / kDrawBatchVertices, [&](GLsizei i) {
    const GLsizei first = i * kDrawBatchVertices;
    glDrawArrays(mode, first, std::min(kDrawBatchVertices, count - first));
  });
}

GlBuffer createQuadIndexBuffer() {
  std::vector<std::uint16_t> indices;
  indices.reserve(static_cast<std::size_t>(kDrawBatchQuads) * 6);
  // The highest index is 4 * 16383 + 3 = 65535, the largest a 16-bit index can hold; a larger
  // kDrawBatchQuads would wrap around.
  for (GLsizei q = 0; q < kDrawBatchQuads; ++q)
    for (GLsizei corner : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(4 * q + corner));
  return createDynamicBuffer(static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)), indices.data(),
                             GL_STATIC_DRAW);
}

void drawQuadsInBatches(GLsizei quads) {
  const GLsizei batches = (quads + kDrawBatchQuads - 1) / kDrawBatchQuads;
  auto draw = [&](GLsizei i) {
    const GLsizei first = i * kDrawBatchQuads;
    // The same indices serve each batch and the base vertex shifts them. With 40000 quads the
    // third batch starts at quad 32768, so it draws 7232 quads, or 43392 indices, from base vertex
    // 131072.
    glDrawElementsBaseVertex(GL_TRIANGLES, 6 * std::min(kDrawBatchQuads, quads - first), GL_UNSIGNED_SHORT, nullptr,
                             4 * first);
  };
  if (batches <= 1 || !holdsScenesInMemory()) {
    // Even without fences the draw stays split, because the index buffer covers only
    // kDrawBatchQuads quads. Zero quads give zero batches and draw nothing.
    for (GLsizei i = 0; i < batches; ++i) draw(i);
    return;
  }
  fencedBatches(batches, draw);
}

// [SECTION] Colours

Color3 colorRamp3(const Color3& stop0, const Color3& stop1, const Color3& stop2, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto mix = [](const Color3& a, const Color3& b, float f) {
    return Color3{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
  };
  // Each half is stretched to 0..1: t = 0.25 lies midway between stop0 and stop1, t = 0.75 midway
  // between stop1 and stop2. At t = 0.5 the second branch gives exactly stop1, so the halves join
  // without a jump.
  if (t < 0.5f) return mix(stop0, stop1, t * 2.0f);
  return mix(stop1, stop2, t * 2.0f - 1.0f);
}

}  // namespace quor
