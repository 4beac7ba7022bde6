// The cover dissolve over a flat grey scene with a two-colour test picture:
// it fades in from the unchanged picture, assembles the cover while dimming
// the scene, and at the end leaves the scene as it was. Its point store
// lives only while a transition plays.

#include <glad/gl.h>

#include <string>
#include <vector>

#include "GlTestEnv.h"
#include "gl_test_particles_harness.h"
#include "render/Registries.h"
#include "render/modes/CoverDissolve.h"

namespace quor {
namespace {

constexpr int kWidth = 192;
constexpr int kHeight = 108;

// Left half red, right half blue.
GlTexture testPicture(int width, int height) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width * height * 4));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
      const bool left = x < width / 2;
      p[0] = left ? 255 : 0;
      p[1] = 0;
      p[2] = left ? 0 : 255;
      p[3] = 255;
    }
  }
  GlTexture texture = createTextureName(GL_TEXTURE_2D);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  setLinearClamp(texture.get());
  return texture;
}

struct Pixel {
  float r, g, b;
};

Pixel pixelAt(const std::vector<float>& px, int x, int y) {
  const std::size_t k = static_cast<std::size_t>((y * kWidth + x) * 4);
  return {px[k], px[k + 1], px[k + 2]};
}

TEST(CoverDissolve, TimelineOverATestPicture) {
  QUOR_REQUIRE_GL();
  CoverDissolve dissolve;
  ASSERT_TRUE(dissolve.init());
  EXPECT_EQ(dissolve.store.capacity(), 0) << "made by the first step";
  test::FrameHarness frame(kWidth, kHeight);

  dissolve.start(0, 1.0f);
  EXPECT_FALSE(dissolve.running()) << "no texture starts nothing";
  GlTexture empty = createTextureName(GL_TEXTURE_2D);
  dissolve.start(empty.get(), 1.0f);
  EXPECT_FALSE(dissolve.running()) << "an empty texture starts nothing";

  GlTexture picture = testPicture(300, 300);
  dissolve.start(picture.get(), 4.0f);
  ASSERT_TRUE(dissolve.running());
  EXPECT_EQ(dissolve.copyWidth, 300);
  EXPECT_EQ(dissolve.copyHeight, 300);
  EXPECT_FLOAT_EQ(dissolve.aspect, 2.0f);
  dissolve.start(picture.get(), 1.0f);  // a second start keeps the copy and restarts
  EXPECT_FLOAT_EQ(dissolve.time, 0.0f);
  EXPECT_EQ(textureTarget(dissolve.copy.get()), static_cast<std::uint32_t>(GL_TEXTURE_2D));

  const AnalysisFrame a = frame.analysis(false);
  const int cx = kWidth / 2, cy = kHeight / 2;
  const int leftX = cx - kHeight / 6, rightX = cx + kHeight / 6;  // inside the 0.62-high picture
  const float dt = 0.2f;  // the simulation takes 0.05 s of it, the timeline all
  bool sawAssembled = false;
  int frames = 0;
  while (dissolve.time < kCoverDuration) {
    frame.beginFrame(dissolve.time, a);
    frame.fill(0.5f, 0.5f, 0.5f);
    frame.bindEmptyVertexArray();
    const float t = dissolve.time;
    dissolve.update(a, dt, kHeight);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "at " << t;
    dissolve.releaseStoreWhenDone();
    EXPECT_EQ(dissolve.store.capacity(), kCoverPoints) << "kept while playing, at " << t;
    const std::vector<float> px = frame.read();
    if (frames % 5 == 2) frame.dump("cover_" + std::to_string(frames));
    const Pixel corner = pixelAt(px, 2, 2);
    if (t == 0.0f) {
      // Dim 0 and invisible points: the scene is unchanged.
      const Pixel centre = pixelAt(px, cx, cy);
      EXPECT_NEAR(centre.r, 0.5f, 0.01f);
      EXPECT_NEAR(centre.b, 0.5f, 0.01f);
      EXPECT_NEAR(corner.g, 0.5f, 0.01f);
    }
    if (t > 1.5f && t < 2.4f) {
      // Assembled: the two halves of the cover, the scene around it dimmed.
      const Pixel left = pixelAt(px, leftX, cy);
      const Pixel right = pixelAt(px, rightX, cy);
      EXPECT_GT(left.r, left.b + 0.3f) << "at " << t;
      EXPECT_GT(right.b, right.r + 0.3f) << "at " << t;
      EXPECT_NEAR(corner.g, 0.5f * (1.0f - 0.72f), 0.02f) << "at " << t;
      sawAssembled = true;
    }
    if (t > 6.3f) {
      EXPECT_NEAR(corner.g, 0.5f, 0.01f) << "the dim is gone at " << t;
      const Pixel centre = pixelAt(px, cx, cy);
      EXPECT_NEAR(centre.g, 0.5f, 0.05f) << "the points have faded at " << t;
    }
    dissolve.time += dt;  // as the renderer does after the update
    ++frames;
  }
  EXPECT_TRUE(sawAssembled);
  EXPECT_NEAR(frames, 33, 1);
  EXPECT_TRUE(dissolve.copy) << "the copy outlives the transition";
  const std::uint32_t steps = dissolve.frameCounter;
  dissolve.update(a, dt, kHeight);
  EXPECT_EQ(dissolve.frameCounter, steps) << "idle after 6.5 s";
  dissolve.releaseStoreWhenDone();
  EXPECT_EQ(dissolve.store.capacity(), 0) << "given back after the transition";

  // The next transition makes it again and starts from the cover.
  dissolve.start(picture.get(), 1.0f);
  frame.beginFrame(0.0f, a);
  frame.fill(0.5f, 0.5f, 0.5f);
  frame.bindEmptyVertexArray();
  dissolve.update(a, dt, kHeight);
  EXPECT_EQ(dissolve.store.capacity(), kCoverPoints);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace quor
