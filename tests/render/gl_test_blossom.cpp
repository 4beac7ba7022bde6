// Lichtblüte: the opening target and whole frames.
#include <gtest/gtest.h>

#include <vector>

#include "GlTestEnv.h"
#include "ModeFrames.h"
#include "render/modes/LightBlossom.h"

namespace quor::test {
namespace {

TEST(LightBlossom, BuildUpClosesTheFlowerToABud) {
  const float open = LightBlossom::openingTarget(0.0f, 0.5f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(open, 0.72f + 0.25f * 0.5f);
  EXPECT_FLOAT_EQ(LightBlossom::openingTarget(0.08f, 0.5f, 0.0f, 0.0f), open);  // unscaled up to 0.08
  EXPECT_NEAR(LightBlossom::openingTarget(0.53f, 0.5f, 0.0f, 0.0f), 0.08f * open, 1e-6f);
  EXPECT_NEAR(LightBlossom::openingTarget(0.9f, 0.5f, 0.0f, 0.0f), 0.08f * open, 1e-6f);
  EXPECT_FLOAT_EQ(LightBlossom::openingTarget(1.0f, 0.0f, 0.0f, 0.0f), 0.72f * 0.08f);
  EXPECT_FLOAT_EQ(LightBlossom::openingTarget(1.0f, -1.0f, 0.0f, 0.0f), 0.04f);  // never below
}

TEST(LightBlossom, ImpactKicksTheFlowerOpenAndStartsThePollenBurst) {
  QUOR_REQUIRE_GL();
  Renderer* r = sharedRenderer();
  ASSERT_NE(r, nullptr);
  Music drop = loudMusic();
  drop.impactNow = 0.8f;
  renderMode(51, 1, drop);
  LightBlossom& b = r->lightBlossom;
  EXPECT_NEAR(b.sinceImpact, 1.0f / 30.0f, 1e-6f);
  EXPECT_GT(b.openness.velocity, 1.5f);
  EXPECT_GT(b.impactFlash, 0.9f);
  // A frame time above 0.1 s counts as 0.1 s.
  renderMode(51, 1, loudMusic(), 160, 90, 0.5f);
  EXPECT_NEAR(b.sinceImpact, 1.0f / 30.0f + 0.1f, 1e-5f);
}

TEST(LightBlossom, ModeDrawsAFiniteLitPicture) {
  QUOR_REQUIRE_GL();
  Music drop = loudMusic();
  drop.impactNow = 0.8f;
  expectFiniteLitPicture(51, 8, drop, 160 * 90 / 20);
}

}  // namespace
}  // namespace quor::test
