// Medusa: pulses, the strand buffer and whole frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GlTestEnv.h"
#include "ModeFrames.h"
#include "render/modes/JellyfishSea.h"

namespace quor::test {
namespace {

TEST(JellyfishSea, DropRestartsEveryAnimalPastItsPulseAndFillsTheStrands) {
  QUOR_REQUIRE_GL();
  Renderer* r = sharedRenderer();
  ASSERT_NE(r, nullptr);
  Music calm = loudMusic();
  calm.beat = false;
  renderMode(29, 20, calm);  // two thirds of a second: every phase is past 0.448
  JellyfishSea& sea = r->jellyfishSea;
  for (const Jellyfish& j : sea.animals) ASSERT_GE(j.phase, 0.448f);
  Music drop = calm;
  drop.impactNow = 0.7f;
  renderMode(29, 1, drop);
  for (const Jellyfish& j : sea.animals) EXPECT_NEAR(j.phase, 1.0f / 30.0f, 1e-5f);
  EXPECT_GT(sea.wave, 0.9f);
  for (float v : sea.strandTexels) ASSERT_TRUE(std::isfinite(v));
  // The animal index sits in every point's second texel.
  EXPECT_EQ(sea.strandTexels[(7 * kPointsPerAnimal + 371) * 8 + 5], 7.0f);
}

TEST(JellyfishSea, ModeDrawsAFiniteLitPicture) {
  QUOR_REQUIRE_GL();
  expectFiniteLitPicture(29, 8, loudMusic(), 160 * 90 / 4);
}

}  // namespace
}  // namespace quor::test
