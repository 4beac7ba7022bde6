// Singularität: the look state machine and whole frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GlTestEnv.h"
#include "ModeFrames.h"
#include "render/modes/Singularity.h"

namespace quor::test {
namespace {

TEST(Singularity, BuildUpGlidesToTheBuildUpLookAndBringsTheCameraCloser) {
  Singularity s;
  SectionState section;
  section.musicPresent = true;
  section.current = Section::BuildUp;
  section.buildUp = 0.85f;
  for (int i = 0; i < 600; ++i) s.advance(section, 0.05f);  // 30 s, many time constants
  EXPECT_NEAR(s.look.tension, 0.75f, 1e-4f);
  EXPECT_NEAR(s.look.haloPull, 0.78f, 1e-4f);
  EXPECT_NEAR(s.distanceTarget(1.0f), 14.4375f, 1e-3f);
  EXPECT_NEAR(s.distanceTarget(0.05f), 14.4375f / 0.2f, 1e-2f);  // zoom below 0.2 counts as 0.2
}

TEST(Singularity, WithoutMusicTheLookGlidesToCalmWithItsTimeConstant) {
  Singularity s;
  s.look = singularityLooks[2];
  SectionState section;  // no music present
  s.advance(section, 1.4f);
  // One time constant: 1/e of the way left.
  const float expected = singularityLooks[0].density +
                         (singularityLooks[2].density - singularityLooks[0].density) * std::exp(-1.0f);
  EXPECT_NEAR(s.look.density, expected, 1e-5f);
}

TEST(Singularity, DropMixesInTheImpactLookAndASecondDropKeepsTheLargerStrength) {
  QUOR_REQUIRE_GL();
  Renderer* r = sharedRenderer();
  ASSERT_NE(r, nullptr);
  Singularity& s = r->singularity;
  Music drop = loudMusic();
  drop.impactNow = 1.0f;
  renderMode(20, 1, drop);
  EXPECT_FLOAT_EQ(s.dropStrength, 1.0f);
  renderMode(20, 8, loudMusic(), 160, 90, 0.05f);  // 0.4 s later
  EXPECT_NEAR(s.look.orbitSpeed, singularityLooks[4].orbitSpeed, 0.15f);
  EXPECT_GT(s.jets, 0.5f);
  drop.impactNow = 0.05f;  // a weak second drop while the weight is high
  renderMode(20, 1, drop);
  EXPECT_FLOAT_EQ(s.dropStrength, 1.0f);
}

TEST(Singularity, ModeDrawsAFiniteLitPicture) {
  QUOR_REQUIRE_GL();
  expectFiniteLitPicture(20, 6, loudMusic(), 160 * 90 / 20);
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

// QUOR_DUMP_DIR=folder: pictures of the simulated and 3D modes at 320x180
// after two seconds of music, for a look by eye. Skipped otherwise.
TEST(SimulatedModes, DumpPictures) {
  if (std::getenv("QUOR_DUMP_DIR") == nullptr) GTEST_SKIP() << "QUOR_DUMP_DIR not set";
  QUOR_REQUIRE_GL();
  const char* only = std::getenv("QUOR_DUMP_MODE");
  for (int mode : {20, 29, 30, 35, 38, 41, 42, 48, 49, 51})
    if (only == nullptr || std::atoi(only) == mode) renderMode(mode, 60, loudMusic(), 320, 180);
}

}  // namespace
}  // namespace quor::test
