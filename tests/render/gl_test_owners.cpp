// OpenGL owners, the texture helpers and image textures on a real context.

#include <glad/gl.h>

#include <string>
#include <vector>

#include "GlTestEnv.h"
#include "render/GlOwners.h"
#include "render/Image.h"
#include "render/Registries.h"

namespace quor {
namespace {

// The target comes from the registry, so the same query serves 1D and 2D textures. Pass
// GL_TEXTURE_HEIGHT as the last argument to get the height instead.
GLint levelWidth(GLuint texture, int level, GLenum what = GL_TEXTURE_WIDTH) {
  bindScratchTexture(texture);
  GLint value = 0;
  glGetTexLevelParameteriv(textureTarget(texture), level, what, &value);
  return value;
}

GLint maxLevel(GLuint texture) {
  bindScratchTexture(texture);
  // Starts at -1 so that a query that writes nothing can't pass for a texture whose last level is
  // 0.
  GLint value = -1;
  glGetTexParameteriv(textureTarget(texture), GL_TEXTURE_MAX_LEVEL, &value);
  return value;
}

TEST(GlOwnersGl, MoveResetAndRegistry) {
  QUOR_REQUIRE_GL();
  // A 1D texture on purpose: names without a registry entry are reported as 2D (checked at the end
  // of this part), so a 2D one could not show that the target was recorded.
  GlTexture a = createTextureName(GL_TEXTURE_1D);
  const GLuint name = a.get();
  ASSERT_NE(name, 0u);
  EXPECT_EQ(textureTarget(name), static_cast<std::uint32_t>(GL_TEXTURE_1D));

  GlTexture b(std::move(a));
  EXPECT_EQ(a.get(), 0u);
  EXPECT_EQ(b.get(), name);
  GlTexture& alias = b;
  // An assignment that freed its own object before taking the source's name would delete the
  // texture here and leave 0.
  b = std::move(alias);  // self-move keeps the object
  EXPECT_EQ(b.get(), name);
  EXPECT_TRUE(glIsTexture(name));

  GlTexture c;
  c = std::move(b);
  EXPECT_EQ(c.get(), name);
  c.reset();
  EXPECT_EQ(c.get(), 0u);
  EXPECT_FALSE(glIsTexture(name));
  // OpenGL may hand out a deleted name again, so an entry left behind could give a later texture
  // the wrong target.
  EXPECT_EQ(textureRegistry().count(name), 0u);
  EXPECT_EQ(textureTarget(name), static_cast<std::uint32_t>(GL_TEXTURE_2D));

  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  {
    GlFramebuffer owner(fb);
    GlFramebuffer other;
    other = std::move(owner);
  }
  EXPECT_FALSE(glIsFramebuffer(fb));
}

TEST(GlOwnersGl, TextureLevelsNeverBelowOne) {
  QUOR_REQUIRE_GL();
  GlTexture t = createTextureName(GL_TEXTURE_2D);
  allocateTextureLevels(t.get(), 5, GL_RGBA16F, 100, 30);
  // Each level halves the one before and rounds down: the height goes 30, 15, 7, 3, 1.
  const int expected[5][2] = {{100, 30}, {50, 15}, {25, 7}, {12, 3}, {6, 1}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(levelWidth(t.get(), i), expected[i][0]) << "level " << i;
    EXPECT_EQ(levelWidth(t.get(), i, GL_TEXTURE_HEIGHT), expected[i][1]) << "level " << i;
  }
  // Five levels are numbered 0 to 4. With OpenGL's default maximum of 1000, mipmapped sampling
  // would treat a chain that stops at 6x1 as incomplete.
  EXPECT_EQ(maxLevel(t.get()), 4);

  // A requested width of 0 becomes 1.
  GlTexture line = createTexture1D(0, GL_RG16F);
  EXPECT_EQ(textureTarget(line.get()), static_cast<std::uint32_t>(GL_TEXTURE_1D));
  EXPECT_EQ(levelWidth(line.get(), 0), 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlOwnersGl, OffscreenTargetIsAtLeastOnePixelAndRestoresBinding) {
  QUOR_REQUIRE_GL();
  RenderTarget outer;
  createRenderTarget(outer.texture, outer.framebuffer, GL_RGBA8, 4, 4);
  // A framebuffer other than 0 is bound first; otherwise a helper that simply left 0 bound would
  // pass the binding check below.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outer.framebuffer.get());

  OffscreenTarget target;
  createOffscreenTarget(target, 0, -5);
  EXPECT_EQ(target.width, 1);
  EXPECT_EQ(target.height, 1);
  EXPECT_NE(target.texture.get(), 0u);
  EXPECT_NE(target.framebuffer.get(), 0u);
  EXPECT_EQ(levelWidth(target.texture.get(), 0), 1);
  EXPECT_EQ(currentDrawFramebuffer(), outer.framebuffer.get());

  // The status query looks at whatever is bound, so the new target has to be bound before asking.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer.get());
  EXPECT_EQ(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  outer.reset();
  EXPECT_EQ(outer.texture.get(), 0u);
}

TEST(GlOwnersGl, UploadsUseTheScratchUnit) {
  QUOR_REQUIRE_GL();
  GlTexture onUnit0 = createTextureName(GL_TEXTURE_2D);
  bindTextureUnit(0, onUnit0.get());
  // 2 x 2 pixels of four bytes each make the 16 bytes.
  Image image{2, 2, std::vector<std::uint8_t>(16, 200)};
  Texture uploaded = createImageTexture(image);
  ASSERT_NE(uploaded.texture.get(), 0u);
  // The binding query answers for the active unit, and the upload may have left another one
  // active. Without this line the check could read the wrong unit.
  glActiveTexture(GL_TEXTURE0);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), onUnit0.get());
  bindTextureUnit(0, 0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
}

TEST(GlOwnersGl, ImageTexturesAreMipmapped) {
  QUOR_REQUIRE_GL();
  // The level count follows the longer side, halved until it reaches 1: 1024 takes ten halvings,
  // so 11 levels; 300 goes 150, 75, 37, 18, 9, 4, 2, 1, so 9.
  struct Case { int w, h, levels; };
  for (const Case c : {Case{1, 1, 1}, Case{1024, 1, 11}, Case{300, 200, 9}}) {
    Image image{c.w, c.h, std::vector<std::uint8_t>(std::size_t(c.w) * c.h * 4, 255)};
    Texture t = createImageTexture(image);
    ASSERT_NE(t.texture.get(), 0u);
    EXPECT_EQ(t.width, c.w);
    EXPECT_EQ(t.height, c.h);
    EXPECT_EQ(maxLevel(t.texture.get()), c.levels - 1) << c.w << "x" << c.h;
    EXPECT_EQ(levelWidth(t.texture.get(), c.levels - 1), 1) << c.w << "x" << c.h;
  }
  // An empty image gives an owner without a texture and raises no OpenGL error.
  Texture none = createImageTexture(Image{});
  EXPECT_EQ(none.texture.get(), 0u);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlOwnersGl, ImageResources) {
  QUOR_REQUIRE_GL();
  Texture logo = loadImageResource("images/logo.png");
  EXPECT_NE(logo.texture.get(), 0u);
  EXPECT_EQ(logo.width, 256);
  EXPECT_EQ(logo.height, 256);

  ::testing::internal::CaptureStderr();
  Texture missing = loadImageResource("images/missing.png");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(missing.texture.get(), 0u);
  const std::string line = "Bild-Ressource fehlt: images/missing.png";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  // Searches again from one character past the first hit. The assertion above must come first: if
  // the line were absent, npos + 1 would wrap to 0.
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "logged once";

  ::testing::internal::CaptureStderr();
  // This resource exists but holds shader text, so it takes the decoding failure path, with a
  // different message from a missing file. Only the fixed start of that message is compared, not
  // the reason after the colon.
  Texture notAPicture = loadImageResource("shaders/common.glsl");
  const std::string log2 = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(notAPicture.texture.get(), 0u);
  EXPECT_NE(log2.find("Bild shaders/common.glsl nicht dekodierbar: "), std::string::npos) << log2;
}

}  // namespace
}  // namespace quor
