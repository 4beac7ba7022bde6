// Regenteich: drops from beats, drizzle and impacts, and whole frames.
#include <gtest/gtest.h>

#include <vector>

#include "GlTestEnv.h"
#include "ModeFrames.h"
#include "render/modes/RainPond.h"

namespace quor::test {
namespace {

int liveDrops(const RainPond& pond) {
  int n = 0;
  // A slot counts as live while its fourth component is above zero.
  for (const auto& d : pond.drops) n += d[3] > 0.0f ? 1 : 0;
  return n;
}

TEST(RainPond, SilenceStopsBeatsAndDrizzleButNotImpacts) {
  QUOR_REQUIRE_GL();
  RainPond pond;
  ASSERT_TRUE(pond.init());
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  Music quiet = loudMusic();
  quiet.silence = true;
  for (int i = 0; i < 10; ++i) {
    MusicFrame mf(quiet);
    pond.update(mf.frame, 0.1f * static_cast<float>(i), 0.1f, 0, 0, 1);
  }
  EXPECT_EQ(liveDrops(pond), 0);
  // The silence flag stays set, so the one drop that follows can only come from the impact.
  quiet.impactNow = 0.6f;
  MusicFrame impact(quiet);
  pond.update(impact.frame, 2.0f, 0.1f, 0, 0, 1);
  ASSERT_EQ(liveDrops(pond), 1);
  EXPECT_FLOAT_EQ(pond.drops[0][1], 2.5f);
  EXPECT_FLOAT_EQ(pond.drops[0][3], 2.0f);

  // A loud passage fills more than the 22 slots: the oldest are overwritten.
  MusicFrame loud(loudMusic());
  // The clock moves 0.1 per update but the step passed is 0.5, so 20 updates stand for 10 seconds
  // of step within 1.9 seconds of clock.
  for (int i = 0; i < 20; ++i) pond.update(loud.frame, 3.0f + 0.1f * static_cast<float>(i), 0.5f, 0, 0, 1);
  EXPECT_EQ(liveDrops(pond), RainPond::kDrops);
  // Slot 0 held the impact from time 2.0; a later value shows it was reused.
  EXPECT_GT(pond.drops[0][2], 2.0f);
  pond.requestRestart();
  // Checked without another update, so the restart must clear the slots at once.
  EXPECT_EQ(liveDrops(pond), 0);
  EXPECT_EQ(pond.writeIndex, 0);
  glDeleteVertexArrays(1, &vao);
}

TEST(RainPond, ModeDrawsAFiniteLitPicture) {
  QUOR_REQUIRE_GL();
  expectFiniteLitPicture(49, 6, loudMusic(), 160 * 90 / 4);
}

}  // namespace
}  // namespace quor::test
