// Terrain: the camera springs and whole frames.
#include <gtest/gtest.h>

#include <vector>

#include "GlTestEnv.h"
#include "ModeFrames.h"
#include "render/modes/Landscape.h"

namespace quor::test {
namespace {

TEST(Landscape, ImpactPushesTheCameraBackAndAModeChangeRestartsIt) {
  QUOR_REQUIRE_GL();
  Renderer* r = sharedRenderer();
  ASSERT_NE(r, nullptr);
  renderMode(48, 2, loudMusic());
  Landscape& l = r->landscape;
  EXPECT_NEAR(l.distanceSpring.value, 1.0f, 0.01f);
  Music drop = loudMusic();
  drop.impactNow = 1.0f;
  renderMode(48, 1, drop);
  // One frame with an impact is enough to push the spring more than 0.01 beyond its rest value of
  // 1.
  EXPECT_GT(l.distanceSpring.value, 1.01f);
  // A single frame of another mode has to make the next terrain frame start over; the check below
  // expects the spring back at rest at once.
  renderMode(42, 1, loudMusic());  // another mode, then back
  renderMode(48, 1, loudMusic());
  EXPECT_NEAR(l.distanceSpring.value, 1.0f, 0.01f);
}

TEST(Landscape, ModeDrawsAFiniteLitPicture) {
  QUOR_REQUIRE_GL();
  expectFiniteLitPicture(48, 12, loudMusic(), 160 * 90 / 20);
}

}  // namespace
}  // namespace quor::test
