// Registry lookups and the colour ramp: the parts of the OpenGL owners that
// need no context.

#include <gtest/gtest.h>

#include <glad/gl.h>

#include "render/GlOwners.h"
#include "render/Registries.h"

namespace quor {
namespace {

// The ids are plain numbers that no OpenGL call ever created, so the lookup works from the
// registry alone. An id without an entry, 0 included, reads as GL_TEXTURE_2D.
TEST(Registries, UnknownTexturesCountAs2D) {
  EXPECT_EQ(textureTarget(0), static_cast<std::uint32_t>(GL_TEXTURE_2D));
  EXPECT_EQ(textureTarget(987654), static_cast<std::uint32_t>(GL_TEXTURE_2D));
  registerTexture(987655, GL_TEXTURE_1D);
  registerTexture(987656, GL_TEXTURE_BUFFER);
  EXPECT_EQ(textureTarget(987655), static_cast<std::uint32_t>(GL_TEXTURE_1D));
  EXPECT_EQ(textureTarget(987656), static_cast<std::uint32_t>(GL_TEXTURE_BUFFER));
  registerTexture(0, GL_TEXTURE_1D);  // never entered
  EXPECT_EQ(textureTarget(0), static_cast<std::uint32_t>(GL_TEXTURE_2D));
  // The registry is shared state that outlives the test, so the entries made here are taken out
  // again.
  textureRegistry().erase(987655);
  textureRegistry().erase(987656);
}

TEST(Registries, UniformLocationByDeclaredNumber) {
  // The index is the declared number and the value is the location: number 2 gives 9. The -1 in
  // the middle marks number 1 as not declared.
  programRegistry()[4711] = {5, -1, 9};  // declares 0 and 2
  EXPECT_EQ(uniformLocation(4711, 0), 5);
  EXPECT_EQ(uniformLocation(4711, 1), -1);
  EXPECT_EQ(uniformLocation(4711, 2), 9);
  // One past the last entry, a negative number and an unknown program all give the same -1 as an
  // undeclared number.
  EXPECT_EQ(uniformLocation(4711, 3), -1);
  EXPECT_EQ(uniformLocation(4711, -1), -1);
  EXPECT_EQ(uniformLocation(4712, 0), -1);
  programRegistry().erase(4711);
  EXPECT_EQ(uniformLocation(4711, 0), -1);
}

TEST(GlOwners, EmptyOwnersNeedNoContext) {
  GlTexture a;
  a.reset();  // nothing to delete: no OpenGL call
  GlTexture b(std::move(a));
  EXPECT_EQ(b.get(), 0u);
  Texture t;
  EXPECT_EQ(t.texture.get(), 0u);
  EXPECT_EQ(t.width, 0);
}

TEST(GlOwners, ColorRamp3) {
  const Color3 a{0.0f, 0.2f, 1.0f}, b{0.5f, 0.5f, 0.5f}, c{1.0f, 0.0f, 0.0f};
  EXPECT_EQ(colorRamp3(a, b, c, 0.5f), b);
  EXPECT_EQ(colorRamp3(a, b, c, -3.0f), a);
  EXPECT_EQ(colorRamp3(a, b, c, 7.0f), c);
  // 0.25 lies halfway between a at 0 and b at 0.5, so green is (0.2 + 0.5) / 2 = 0.35.
  const Color3 quarter = colorRamp3(a, b, c, 0.25f);
  EXPECT_FLOAT_EQ(quarter.r, 0.25f);
  EXPECT_FLOAT_EQ(quarter.g, 0.35f);
  EXPECT_FLOAT_EQ(quarter.b, 0.75f);
}

}  // namespace
}  // namespace quor
