// The passes after the mode: the afterglow keeps what moved and starts from
// black, the bloom adds light around bright parts, and the brightness scales
// the whole picture down to the dither noise.

#include <glad/gl.h>

#include "GlTestEnv.h"
#include "RenderTestUtil.h"
#include "render/Renderer.h"

namespace quor {
namespace {

constexpr int kW = 160, kH = 90;

struct PostRun {
  Renderer renderer;
  test::PictureTarget target{kW, kH};
  test::SyntheticAnalysis music;
  float t = 0;

  PostRun() {
    EXPECT_TRUE(renderer.init());
    renderer.outputFramebuffer = target.framebuffer.get();
  }
  std::vector<std::uint8_t> frames(const Settings& s, int count, float loudness, float brightness = 1.0f,
                                   float dt = 0.05f) {
    for (int i = 0; i < count; ++i) {
      FrameInput in(music.at(t, loudness), s);
      in.time = t;
      in.dt = dt;
      in.brightness = brightness;
      renderer.renderFrame(in, kW, kH);
      t += dt;
    }
    return target.read();
  }
};

Settings base(ModeId mode) {
  Settings s;
  s.mode = mode;
  s.auto_resolution = false;
  s.cover_backdrop = false;
  s.beat_effects = false;
  return s;
}

TEST(PostProcess, AfterglowKeepsWhatMovedAndStartsFromBlack) {
  QUOR_REQUIRE_GL();
  // Galaxie (trail 1): loud, then one silent frame; with trails the stars of
  // the loud frames still glow, without them the picture drops at once.
  Settings withTrail = base(5);
  withTrail.trails = 1.0f;
  Settings noTrail = withTrail;
  noTrail.trails = 0.0f;
  PostRun a, b;
  a.frames(withTrail, 10, 1.0f);
  b.frames(noTrail, 10, 1.0f);
  const double lumaTrail = test::pictureStats(a.frames(withTrail, 1, 0.0f)).meanLuma;
  const double lumaNone = test::pictureStats(b.frames(noTrail, 1, 0.0f)).meanLuma;
  EXPECT_GT(lumaTrail, lumaNone + 0.5);

  // A frame without trail clears the history: a trail that starts after it
  // shows exactly what a run that never had one shows.
  PostRun c, d;
  c.frames(withTrail, 9, 1.0f);
  c.frames(noTrail, 1, 1.0f);
  d.frames(noTrail, 10, 1.0f);
  EXPECT_LT(test::pictureDifference(c.frames(withTrail, 1, 0.0f), d.frames(withTrail, 1, 0.0f)), 0.01);
}

// With compute shaders the afterglow is made in place together with the
// bloom's first halving, without them (or without the bloom) in a pair of
// targets; a change of the way in the middle of a trail keeps the trail as
// it was, in both directions.
TEST(PostProcess, AfterglowSurvivesAChangeOfTheBloom) {
  QUOR_REQUIRE_GL();
  Settings on = base(5);
  on.trails = 1.0f;
  Settings off = on;
  off.bloom = false;
  for (const bool toOff : {true, false}) {
    const Settings& first = toOff ? on : off;
    const Settings& last = toOff ? off : on;
    PostRun changed, steady;
    changed.frames(first, 9, 1.0f);
    steady.frames(last, 9, 1.0f);
    const std::vector<std::uint8_t> a = changed.frames(last, 1, 0.0f), b = steady.frames(last, 1, 0.0f);
    EXPECT_GT(test::pictureStats(a).meanLuma, 1.0) << (toOff ? "bloom switched off" : "bloom switched on");
    EXPECT_LT(test::pictureDifference(a, b), 0.05) << (toOff ? "bloom switched off" : "bloom switched on");
  }
}

TEST(PostProcess, BloomAddsLightAndBrightnessScalesThePicture) {
  QUOR_REQUIRE_GL();
  Settings bloomOn = base(47);
  bloomOn.bloom_strength = 2.0f;
  Settings bloomOff = bloomOn;
  bloomOff.bloom = false;
  PostRun a, b;
  const double withBloom = test::pictureStats(a.frames(bloomOn, 6, 1.0f)).meanLuma;
  const double without = test::pictureStats(b.frames(bloomOff, 6, 1.0f)).meanLuma;
  EXPECT_GT(withBloom, without + 1.0);

  PostRun dark;
  const test::PictureStats black = test::pictureStats(dark.frames(bloomOn, 6, 1.0f, 0.0f));
  EXPECT_LE(black.maxChannel, 2);  // only the dither remains
  PostRun over;
  const auto clamped = over.frames(bloomOn, 6, 1.0f, 5.0f);
  PostRun normal;
  EXPECT_LT(test::pictureDifference(clamped, normal.frames(bloomOn, 6, 1.0f, 1.0f)), 0.01);
}

}  // namespace
}  // namespace quor
