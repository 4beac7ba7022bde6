// The tunnel draws its lines: finite, not blank, following the music and
// the cover, the same on both OpenGL paths.

#include <glad/gl.h>

#include <vector>

#include "GlTestEnv.h"
#include "ModeHarness.h"
#include "RenderTestUtil.h"
#include "render/modes/Tunnel.h"

namespace quor {
namespace {

// Runs the tunnel mode at 160 by 90 and compares pixel statistics between silence, loud music, and
// loud music with a cover. Each input gets a Tunnel of its own while one harness serves them all,
// so frames one tunnel has already run do not carry over into the next comparison. The loud
// picture is then used again for the check across both OpenGL paths, after the trap's errors have
// been read.
constexpr int kWidth = 160;
constexpr int kHeight = 90;

std::vector<float> tunnelFrames(Tunnel& tunnel, test::ModeHarness& h, const test::HarnessMusic& m, int frames) {
  h.setMusic(m);
  AnalysisFrame a;
  a.bands = h.bands();
  a.level = m.level;
  a.bass = m.bass;
  a.beatPulse = m.beatPulse;
  a.beat = m.beatPulse > 0.5f;
  a.section.buildUp = m.buildUp;
  a.section.calm = m.calm;
  a.section.impact = m.impact;
  std::vector<float> pixels;
  for (int i = 0; i < frames; ++i) {
    // Time advances by the same 0.05 s that is passed as the step: from 2.0 s the frames run at
    // 2.00, 2.05 and 2.10.
    const TunnelArgs args{a, m.time + 0.05f * i, 0.05f, static_cast<float>(kWidth) / kHeight, kHeight,
                          m.yaw, m.pitch, m.zoom};
    // Overwritten each round, so only the last frame is compared.
    pixels = h.render([&] { tunnel.update(args); });
  }
  return pixels;
}

TEST(TunnelDraw, LinesFollowTheMusicAndTheCover) {
  QUOR_REQUIRE_GL();
  test::GlErrorTrap trap;
  test::ModeHarness h(kWidth, kHeight);
  Tunnel quietTunnel, loudTunnel;
  ASSERT_TRUE(quietTunnel.init());
  ASSERT_TRUE(loudTunnel.init());
  const auto quiet = tunnelFrames(quietTunnel, h, test::silentMusic(2.0f), 3);
  const auto loud = tunnelFrames(loudTunnel, h, test::loudMusic(2.0f), 3);
  const test::ImageStats q = test::imageStats(quiet), l = test::imageStats(loud);
  EXPECT_TRUE(q.finite && l.finite);
  EXPECT_GT(q.lit, 100) << "the tube shows even at silence";
  EXPECT_GT(l.lit, q.lit);
  EXPECT_GT(l.mean, q.mean);
  EXPECT_GT(test::meanDifference(quiet, loud), 0.003f);

  test::HarnessMusic withCover = test::loudMusic(2.0f);
  withCover.cover = true;
  Tunnel coverTunnel;
  ASSERT_TRUE(coverTunnel.init());
  const auto covered = tunnelFrames(coverTunnel, h, withCover, 3);
  EXPECT_GT(test::meanDifference(loud, covered), 0.001f);

  EXPECT_EQ(trap.takeErrors(), "");
  test::maybeSavePicture(loud, kWidth, kHeight, "tunnel");
  test::expectSameOnBothPaths("tunnel", loud, kWidth, kHeight);
}

}  // namespace
}  // namespace quor
