#pragma once
// Move-only owners of OpenGL objects and the small texture and framebuffer
// helpers every render pass uses. Main thread only.
//
// Every routine that uploads into a texture or changes its parameters works
// on the scratch unit 15, so the units 0..14 that the draw passes bind stay
// untouched.

#include <glad/gl.h>

#include <cstdint>
#include <utility>

#include "app/base/Color.h"

namespace quor {

constexpr int kScratchTextureUnit = 15;

namespace gl_detail {
struct TextureDeleter { static void destroy(GLuint name); };
struct ProgramDeleter { static void destroy(GLuint name); };
struct BufferDeleter { static void destroy(GLuint name); };
struct FramebufferDeleter { static void destroy(GLuint name); };
struct VertexArrayDeleter { static void destroy(GLuint name); };
}  // namespace gl_detail

// One OpenGL name; 0 means no object. Moving hands the name over and leaves 0.
template <class Deleter>
class GlOwner {
 public:
  GlOwner() = default;
  explicit GlOwner(GLuint name) : name_(name) {}
  ~GlOwner() { reset(); }
  GlOwner(const GlOwner&) = delete;
  GlOwner& operator=(const GlOwner&) = delete;
  GlOwner(GlOwner&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
  GlOwner& operator=(GlOwner&& other) noexcept {
    if (this != &other) {
      reset();
      name_ = std::exchange(other.name_, 0);
    }
    return *this;
  }

  // Deletes the object (and its registry entry); always leaves 0.
  void reset() {
    if (name_ != 0) {
      Deleter::destroy(name_);
      name_ = 0;
    }
  }
  // Deletes the current object, then takes ownership of `name`.
  void adopt(GLuint name) {
    if (name == name_) return;
    reset();
    name_ = name;
  }
  // Gives the name up without deleting it.
  GLuint release() { return std::exchange(name_, 0); }

  GLuint get() const { return name_; }
  explicit operator bool() const { return name_ != 0; }

 private:
  GLuint name_ = 0;
};

using GlTexture = GlOwner<gl_detail::TextureDeleter>;          // also leaves textureRegistry
using GlProgram = GlOwner<gl_detail::ProgramDeleter>;          // also leaves programRegistry
using GlBuffer = GlOwner<gl_detail::BufferDeleter>;
using GlFramebuffer = GlOwner<gl_detail::FramebufferDeleter>;
using GlVertexArray = GlOwner<gl_detail::VertexArrayDeleter>;

// A colour texture with its framebuffer; the framebuffer goes first.
struct RenderTarget {
  GlTexture texture;
  GlFramebuffer framebuffer;
  void reset() {
    framebuffer.reset();
    texture.reset();
  }
};

// A floating-point colour target: the packed GL_R11F_G11F_B10F for the
// full-size scene and afterglow, half floats for the bloom levels (see
// Renderer::ensureTargets).
struct OffscreenTarget {
  GlTexture texture;
  GlFramebuffer framebuffer;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A texture with its size: covers, thumbnails, images.
struct Texture {
  GlTexture texture;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// [SECTION] Creating and binding textures

// glGenTextures, entered in textureRegistry with `target`, bound on unit 15.
GlTexture createTextureName(GLenum target);
// Makes unit 15 active and binds the texture there with its registered target.
void bindScratchTexture(GLuint texture);
// One parameter of a texture, set on the scratch unit.
void setTextureParameter(GLuint texture, GLenum pname, GLint value);
// Binding for a draw: a name with its registered target; 0 unbinds 1D and 2D.
void bindTextureUnit(int unit, GLuint texture);

struct PixelTransfer {
  GLenum format;
  GLenum type;
};
// Format and type used when a level is allocated without data.
PixelTransfer pixelTransferFormat(GLenum internalFormat);

void allocateTextureLevels(GLuint texture, int levels, GLenum internalFormat, int width, int height);
void setLinearClamp(GLuint texture);
GlTexture createTexture1D(int width, GLenum internalFormat);

// [SECTION] Framebuffers

void attachColorTexture(GLuint framebuffer, GLenum attachment, GLuint texture);
void restoreFramebufferBinding(GLuint savedDrawFramebuffer);
GLuint currentDrawFramebuffer();
// Whether the framebuffer is complete; the caller's draw framebuffer stays bound.
bool framebufferComplete(GLuint framebuffer);
void createRenderTarget(GlTexture& texture, GlFramebuffer& framebuffer, GLenum internalFormat,
                        int width, int height);
void createOffscreenTarget(OffscreenTarget& target, int width, int height,
                           GLenum internalFormat = GL_R11F_G11F_B10F);
// Creates texture and framebuffer anew when the wanted size differs from
// width x height or nothing exists yet, and records the new size. False when
// a new framebuffer is incomplete.
bool resizeRenderTarget(GlTexture& texture, GlFramebuffer& framebuffer, GLenum internalFormat,
                        std::int32_t& width, std::int32_t& height, int wantedWidth, int wantedHeight);

// [SECTION] Buffers

// A buffer of `bytes` bytes with the given usage, filled from `data` when
// given. Allocated on the copy-write point so no other binding is disturbed.
GlBuffer createDynamicBuffer(GLsizeiptr bytes, const void* data = nullptr, GLenum usage = GL_DYNAMIC_DRAW);

// [SECTION] Drawing

// Vertices per draw call of drawArraysInBatches: a multiple of 6 (two
// triangles per particle), 3, 2 and 1.
inline constexpr GLsizei kDrawBatchVertices = 6 * 16384;
// glDrawArrays(mode, 0, count) as consecutive draws of at most
// kDrawBatchVertices vertices each: the same primitives with the same vertex
// ids in the same order, so the picture is the same. The software renderer
// bins every triangle of the frame before its threads draw it and keeps
// several such scenes in flight; a draw of millions of small triangles held
// 150-250 MB of bins for a moment. Batches with a fence each keep at most
// two batches in flight. On a GPU driver it is one plain draw.
void drawArraysInBatches(GLenum mode, GLsizei count);
// Quads per draw of drawQuadsInBatches: four vertices each, so that a
// batch's vertex numbers fit 16-bit indices.
inline constexpr GLsizei kDrawBatchQuads = 16384;
// The 16-bit indices of kDrawBatchQuads quads: quad q's vertices 4q .. 4q+3
// as the triangles (0, 1, 2) and (0, 2, 3), for a vertex array's element
// buffer.
GlBuffer createQuadIndexBuffer();
// `quads` quads as triangles through the bound vertex array's element buffer
// (createQuadIndexBuffer), a batch of kDrawBatchQuads at a time from base
// vertex 4 x its first quad, fenced as drawArraysInBatches is. A vertex
// shader that places a quad's corners from the vertex number then runs four
// times per quad instead of six: the software renderer shades an index that
// repeats within a batch once.
void drawQuadsInBatches(GLsizei quads);

// [SECTION] Colours

// t clamped to 0..1: stop 0 -> stop 1 over the first half, stop 1 -> stop 2 over the second.
Color3 colorRamp3(const Color3& stop0, const Color3& stop1, const Color3& stop2, float t);

}  // namespace quor
