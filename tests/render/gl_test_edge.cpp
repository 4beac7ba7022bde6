// The edge sampler hands out a shrunken copy of the window three captures
// after the transfer starts, in OpenGL's bottom-up row order, and rebuilds
// itself when the window size changes.

#include <glad/gl.h>

#include <array>

#include "GlTestEnv.h"
#include "render/EdgeSampler.h"

namespace quor {
namespace {

constexpr int kWindow = 64;  // the shared test context's window

// Bottom-left red, bottom-right green, top-left blue, top-right white.
void paintQuadrants() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, kWindow, kWindow);
  glEnable(GL_SCISSOR_TEST);
  const std::array<std::array<float, 3>, 4> colours = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}};
  for (int q = 0; q < 4; ++q) {
    glScissor((q % 2) * kWindow / 2, (q / 2) * kWindow / 2, kWindow / 2, kWindow / 2);
    glClearColor(colours[q][0], colours[q][1], colours[q][2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The sampler leaves scissoring as it found it; the test turns it off.
}

std::array<int, 3> pixelAt(const Image& img, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + x) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]};
}

TEST(EdgeSampler, CopiesTheWindowThreeCapturesLate) {
  QUOR_REQUIRE_GL();
  EdgeSampler sampler;
  paintQuadrants();
  for (int i = 0; i < 3; ++i) {
    sampler.capture(kWindow, kWindow);
    glFinish();
    EXPECT_TRUE(sampler.image.empty()) << "capture " << i;
  }
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  glDisable(GL_SCISSOR_TEST);
  sampler.capture(kWindow, kWindow);
  ASSERT_FALSE(sampler.image.empty());
  EXPECT_EQ(sampler.readLevel(), 0);
  ASSERT_EQ(sampler.image.width, 32);
  ASSERT_EQ(sampler.image.height, 32);
  EXPECT_EQ(pixelAt(sampler.image, 2, 2), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixelAt(sampler.image, 29, 2), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(pixelAt(sampler.image, 2, 29), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(pixelAt(sampler.image, 29, 29), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A new size starts again from nothing.
  sampler.capture(2, 2);
  EXPECT_TRUE(sampler.image.empty());
  for (int i = 0; i < 3; ++i) {
    glFinish();
    sampler.capture(2, 2);
  }
  ASSERT_EQ(sampler.image.width, 1);
  ASSERT_EQ(sampler.image.height, 1);
  EXPECT_EQ(pixelAt(sampler.image, 0, 0), (std::array<int, 3>{255, 0, 0}));
}

TEST(EdgeSampler, ReadLevelKeepsTheCopyAtMostSixtyFourWide) {
  QUOR_REQUIRE_GL();
  struct Case {
    int w, h, level, rw, rh;
  } cases[] = {{100, 50, 0, 50, 25}, {1, 1, 0, 1, 1}, {256, 128, 1, 64, 32}, {1920, 1080, 4, 60, 33},
               {2560, 1440, 5, 40, 22}};
  for (const Case& c : cases) {
    EdgeSampler sampler;
    sampler.capture(c.w, c.h);
    EXPECT_EQ(sampler.readLevel(), c.level) << c.w;
    EXPECT_EQ(sampler.readWidth(), c.rw) << c.w;
    EXPECT_EQ(sampler.readHeight(), c.rh) << c.w;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(EdgeSampler, ReleaseOnAnEmptySamplerIsHarmless) {
  QUOR_REQUIRE_GL();
  EdgeSampler sampler;
  sampler.release();
  sampler.capture(0, 10);
  EXPECT_EQ(sampler.readWidth(), 0);
  sampler.capture(kWindow, kWindow);
  sampler.release();
  EXPECT_TRUE(sampler.image.empty());
  sampler.capture(kWindow, kWindow);
  EXPECT_EQ(sampler.readWidth(), 32);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace quor
