// The Mandelbulb marches into its own 60 % target and stretches it into the
// scene: finite, not blank, following the music, the same on both paths.

#include <glad/gl.h>

#include <vector>

#include "GlTestEnv.h"
#include "ModeHarness.h"
#include "RenderTestUtil.h"
#include "render/modes/Mandelbulb.h"

namespace quor {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;

// Returns only the picture of the last frame, and an empty vector for zero frames. The bulb object
// carries its own state from one frame to the next, while the music stays constant apart from the
// impact below.
std::vector<float> bulbFrames(Mandelbulb& bulb, test::ModeHarness& h, const test::HarnessMusic& m, int frames) {
  h.setMusic(m);
  AnalysisFrame a;
  a.bands = h.bands();
  a.level = m.level;
  a.bass = m.bass;
  a.high = m.high;
  a.beatPulse = m.beatPulse;
  a.beat = m.beatPulse > 0.5f;
  a.silence = m.level <= 0.0f;
  a.section.buildUp = m.buildUp;
  a.section.calm = m.calm;
  a.section.musicPresent = m.level > 0.0f;
  a.section.energySlow = m.level;
  std::vector<float> pixels;
  for (int i = 0; i < frames; ++i) {
    // The impact lasts one frame and needs a level above zero, so the silent run never gets one.
    a.section.impactNow = (i == 0 && m.level > 0.0f) ? 1.0f : 0.0f;
    // Time moves by the same 0.05 s that is passed as the frame step: three frames sit at m.time,
    // m.time + 0.05 and m.time + 0.10.
    const MandelbulbArgs args{a, m.time + 0.05f * i, 0.05f, h.framebuffer(), kWidth, kHeight,
                              m.yaw, m.pitch, m.zoom};
    pixels = h.render([&] { bulb.update(args); });
  }
  return pixels;
}

TEST(MandelbulbDraw, BodyFollowsTheMusic) {
  QUOR_REQUIRE_GL();
  test::GlErrorTrap trap;
  test::ModeHarness h(kWidth, kHeight);
  // Two bulbs, so nothing the quiet run leaves behind reaches the loud one; only the harness is
  // shared.
  Mandelbulb quietBulb, loudBulb;
  ASSERT_TRUE(quietBulb.init());
  ASSERT_TRUE(loudBulb.init());
  const auto quiet = bulbFrames(quietBulb, h, test::silentMusic(2.0f), 3);
  const auto loud = bulbFrames(loudBulb, h, test::loudMusic(2.0f), 3);
  // Adding 5 before the integer division by 10 rounds to nearest: 965 / 10 gives 96 and 545 / 10
  // gives 54.
  EXPECT_EQ(loudBulb.targetWidth, (kWidth * 6 + 5) / 10);  // 60 %, rounded
  EXPECT_EQ(loudBulb.targetHeight, (kHeight * 6 + 5) / 10);
  const test::ImageStats q = test::imageStats(quiet), l = test::imageStats(loud);
  EXPECT_TRUE(q.finite && l.finite);
  // One pixel in fifty: more than 288 of the 14400 must be lit.
  EXPECT_GT(q.lit, kWidth * kHeight / 50);
  EXPECT_GT(l.lit, kWidth * kHeight / 50);
  EXPECT_GT(test::meanDifference(quiet, loud), 0.003f);

  EXPECT_EQ(trap.takeErrors(), "");
  test::maybeSavePicture(loud, kWidth, kHeight, "mandelbulb");
  test::expectSameOnBothPaths("mandelbulb", loud, kWidth, kHeight);
}

}  // namespace
}  // namespace quor
