// The single-shader modes: every one builds, draws a finite picture that is
// not blank, changes with the music and with time, follows the mouse view
// where it should, and draws the same on the OpenGL 4.5 and 4.1 paths.

#include <glad/gl.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "GlTestEnv.h"
#include "ModeHarness.h"
#include "RenderTestUtil.h"
#include "render/ModeCatalogue.h"
#include "render/Registries.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"
#include "render/modes/Kaleidoscope.h"

namespace quor {
namespace {

using test::HarnessMusic;
using test::ModeHarness;

// The picture has 160 * 90 = 14400 pixels, and the thresholds for lit pixels are fractions of
// that; a twentieth is 720.
constexpr int kWidth = 160;
constexpr int kHeight = 90;

// followsView tells the mouse test which result to expect: a visibly different picture after
// turning and zooming, or the same one.
struct SingleMode {
  ModeId id;
  bool followsView;
};

// The nineteen modes drawn by one full-screen shader each.
const SingleMode kSingleModes[] = {
    {1, true},  {36, true}, {45, true}, {19, true}, {21, true}, {50, true}, {17, true},
    {6, true},  {40, true}, {46, true}, {13, true}, {14, true}, {34, true}, {15, true},
    {18, true}, {28, true}, {37, true}, {43, true}, {44, false}};

// Turns the catalogue's C string into a std::string, which must not be null; the catalogue test
// checks that for each mode in the table.
std::string fileOf(ModeId id) { return findModeInfo(id).shaderFile; }

// The vertex stage is chosen from the fragment file's name. A failed build comes back as an empty
// GlProgram, so callers assert on it before drawing.
GlProgram buildMode(ModeId id) {
  std::optional<GlProgram> p = buildProgram(fullscreenVertexFor(fileOf(id)), fileOf(id));
  return p ? std::move(*p) : GlProgram();
}

// Sets the music, then draws one full-screen frame. Mode 46 also needs its kaleidoscope state at
// declared location 0, which is translated through the registry. glProgramUniform4fv sets it
// without the program being in use.
std::vector<float> drawMode(ModeHarness& h, GLuint program, ModeId id, const HarnessMusic& m,
                            const KaleidoscopeState& kaleido = {}) {
  h.setMusic(m);
  if (id == 46) {
    float u[4];
    kaleido.uniform(m.cover, u);
    glProgramUniform4fv(program, uniformLocation(program, 0), 1, u);
  }
  return h.renderFullscreen(program);
}

TEST(SingleModes, CatalogueRowsNameTheseShaders) {
  for (const SingleMode& mode : kSingleModes) {
    ASSERT_NE(findModeInfo(mode.id).shaderFile, nullptr) << mode.id;
    // Comparing the id too catches a lookup that hands back a different row.
    EXPECT_EQ(findModeInfo(mode.id).id, mode.id);
  }
}

TEST(SingleModes, EachDrawsAFinitePictureThatFollowsTheMusic) {
  QUOR_REQUIRE_GL();
  ModeHarness h(kWidth, kHeight);
  for (const SingleMode& mode : kSingleModes) {
    SCOPED_TRACE(fileOf(mode.id));
    test::GlErrorTrap trap;  // compiler warnings count as errors too
    GlProgram program = buildMode(mode.id);
    ASSERT_TRUE(program);
    // Quiet and loud share the time 7.0, so their difference comes from the music alone; loud and
    // later share the loudness and differ only in time.
    const auto quiet = drawMode(h, program.get(), mode.id, test::silentMusic(7.0f));
    const auto loud = drawMode(h, program.get(), mode.id, test::loudMusic(7.0f));
    const auto later = drawMode(h, program.get(), mode.id, test::loudMusic(9.5f));
    EXPECT_EQ(trap.takeErrors(), "");
    test::maybeSavePicture(loud, kWidth, kHeight, "mode_" + std::to_string(mode.id));
    const test::ImageStats q = test::imageStats(quiet), l = test::imageStats(loud), w = test::imageStats(later);
    EXPECT_TRUE(q.finite && l.finite && w.finite);
    EXPECT_GT(l.lit, kWidth * kHeight / 20) << "loud picture nearly blank";
    EXPECT_GT(l.mean, 0.005f);
    // Finite values can still run away, so the mean is bounded from above as well as from below.
    EXPECT_LT(l.mean, 20.0f);
    EXPECT_GT(test::meanDifference(quiet, loud), 0.003f) << "no reaction to the music";
    EXPECT_GT(test::meanDifference(loud, later), 0.001f) << "no change over time";

    test::expectSameOnBothPaths("single_mode_" + std::to_string(mode.id), loud, kWidth, kHeight);
  }
}

TEST(SingleModes, MouseViewMovesEveryModeButTheLavaLamp) {
  QUOR_REQUIRE_GL();
  ModeHarness h(kWidth, kHeight);
  for (const SingleMode& mode : kSingleModes) {
    SCOPED_TRACE(fileOf(mode.id));
    GlProgram program = buildMode(mode.id);
    ASSERT_TRUE(program);
    // Time and loudness stay the same for both pictures; only yaw, pitch and zoom change in
    // between.
    HarnessMusic m = test::loudMusic(4.0f);
    const auto straight = drawMode(h, program.get(), mode.id, m);
    m.yaw = 0.6f;
    m.pitch = -0.25f;
    m.zoom = 1.3f;
    const auto turned = drawMode(h, program.get(), mode.id, m);
    if (mode.followsView) {
      EXPECT_GT(test::meanDifference(straight, turned), 0.002f);
    } else {
      EXPECT_LT(test::meanDifference(straight, turned), 1e-6f);
    }
  }
}

// At silence Quor is a thin ring of 0.165 picture heights.
TEST(SingleModes, QuorAtSilenceIsARingOfTheBaseRadius) {
  QUOR_REQUIRE_GL();
  ModeHarness h(kWidth, kHeight);
  GlProgram program = buildMode(1);
  ASSERT_TRUE(program);
  const auto pic = drawMode(h, program.get(), 1, test::silentMusic(0.0f));
  // Turns a radius in picture heights into a pixel column. Half a pixel is subtracted because
  // pixel centres lie at .5: radius 0.165 gives 80 + 14.85 - 0.5 = 94.35, so column 94.
  auto at = [&](float radius) {
    // Brightest pixel on the horizontal line right of the centre at this radius.
    const int x = static_cast<int>(std::lround(kWidth / 2.0f + radius * kHeight - 0.5f));
    const int y = kHeight / 2;
    float best = 0.0f;
    // One column to either side absorbs rounding, since the ring is thin. Pixels are four floats
    // each.
    for (int dx = -1; dx <= 1; ++dx) {
      const float* p = &pic[static_cast<std::size_t>(y * kWidth + x + dx) * 4];
      best = std::max(best, p[0] + p[1] + p[2]);
    }
    return best;
  };
  // Darker points both outside and inside the radius prove a ring; a filled disc would fail the
  // second check.
  EXPECT_GT(at(0.165f), 4.0f * at(0.3f));
  EXPECT_GT(at(0.165f), 4.0f * at(0.06f));
}

TEST(SingleModes, KaleidoscopeShowsTheCoverAndCrossFadesSegmentCounts) {
  QUOR_REQUIRE_GL();
  ModeHarness h(kWidth, kHeight);
  GlProgram program = buildMode(46);
  ASSERT_TRUE(program);
  HarnessMusic m = test::loudMusic(3.0f);
  const auto noise = drawMode(h, program.get(), 46, m);
  m.cover = true;
  const auto cover = drawMode(h, program.get(), 46, m);
  EXPECT_GT(test::meanDifference(noise, cover), 0.01f);

  KaleidoscopeState k;
  // Sixteen beats bring the change from 8 to 6 segments. The two steps of 0.6 s that follow
  // complete the cross-fade, so the blend ends at 1.
  for (int beat = 0; beat < 16; ++beat) k.update(0.5f, true, false);
  EXPECT_FLOAT_EQ(k.kaleidoSegments, 6.0f);
  EXPECT_FLOAT_EQ(k.kaleidoPreviousSegments, 8.0f);
  k.update(0.6f, false, false);  // halfway through the cross-fade
  const auto fading = drawMode(h, program.get(), 46, m, k);
  k.update(0.6f, false, false);
  const auto six = drawMode(h, program.get(), 46, m, k);
  EXPECT_FLOAT_EQ(k.kaleidoBlend, 1.0f);
  // Both pictures have the same music and cover, so what differs is the kaleidoscope state: the
  // default one against six segments.
  EXPECT_GT(test::meanDifference(cover, six), 0.005f);
  EXPECT_GT(test::meanDifference(fading, six), 0.001f);
}

// The dance floor shows the cover only where the own-cover permission lets it.
TEST(SingleModes, DiscoFloorShowsTheCoverOnlyWithPermission) {
  QUOR_REQUIRE_GL();
  ModeHarness h(kWidth, kHeight);
  GlProgram program = buildMode(37);
  ASSERT_TRUE(program);
  HarnessMusic m = test::loudMusic(5.0f);
  const auto plain = drawMode(h, program.get(), 37, m);
  m.cover = true;
  // A cover is present but coverOwn is still at its default, and the picture has to stay as it was
  // without a cover.
  const auto coverNotAllowed = drawMode(h, program.get(), 37, m);
  m.coverOwn = 1.0f;
  const auto coverFloor = drawMode(h, program.get(), 37, m);
  EXPECT_LT(test::meanDifference(plain, coverNotAllowed), 1e-6f);
  EXPECT_GT(test::meanDifference(plain, coverFloor), 0.005f);
  // Only the floor (the lower part of the picture) changes.
  const auto upperPlain = test::blockMeans(plain, kWidth, kHeight, 1, 4);
  const auto upperCover = test::blockMeans(coverFloor, kWidth, kHeight, 1, 4);
  // One column by four rows with three colour values per block: index 9 is where the fourth row
  // starts. Rows count from the bottom, so that is the top quarter of the picture.
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(upperPlain[9 + c], upperCover[9 + c]);
}

// The VU needles rest at -0.9 rad for 0 and stop at 0.99 rad above 1.05.
TEST(SingleModes, HifiNeedlesRestAndStopAtTheScaleEnds) {
  QUOR_REQUIRE_GL();
  constexpr int W = 320, H = 180;
  ModeHarness h(W, H);
  GlProgram program = buildMode(28);
  ASSERT_TRUE(program);
  // setMusic fills the whole block, so the needle value has to be written after it and then
  // uploaded again before drawing.
  auto needleAt = [&](float value) {
    h.setMusic(test::silentMusic(1.0f));
    h.block().stereo[0] = value;
    h.uploadBlock();
    return h.renderFullscreen(program.get());
  };
  // Brightest pixel near the point 0.12 along the left needle at this angle.
  auto brightness = [&](const std::vector<float>& pic, float angle) {
    // The angle is measured from the vertical, hence sine for x and cosine for y. For -0.9 the
    // point is about (89, 44), for 0.99 about (124, 42) in the 320 by 180 picture.
    const float px = W / 2.0f + (-0.3f + 0.12f * std::sin(angle)) * H;
    const float py = H / 2.0f + (-0.33f + 0.12f * std::cos(angle)) * H;
    float best = 0.0f;
    for (int y = static_cast<int>(py) - 2; y <= static_cast<int>(py) + 2; ++y)
      for (int x = static_cast<int>(px) - 2; x <= static_cast<int>(px) + 2; ++x) {
        const float* p = &pic[static_cast<std::size_t>(y * W + x) * 4];
        best = std::max(best, p[0] + p[1] + p[2]);
      }
    return best;
  };
  // 2.0 lies well beyond the 1.05 at which the needle stops. Each angle is checked in both
  // pictures, so a bright mark on the dial itself could not pass for the needle.
  const auto rest = needleAt(0.0f), stop = needleAt(2.0f);
  EXPECT_GT(brightness(rest, -0.9f), 1.0f);
  EXPECT_LT(brightness(stop, -0.9f), 0.3f);
  EXPECT_GT(brightness(stop, 0.99f), 1.0f);
  EXPECT_LT(brightness(rest, 0.99f), 0.3f);
}

// Through the whole renderer: Quor, the tunnel, the Mandelbulb and the
// kaleidoscope reach the window, follow the music and raise no driver error.
TEST(SingleModes, ThroughTheRendererTheyFollowTheMusic) {
  QUOR_REQUIRE_GL();
  // Created before the renderer, so driver errors raised during init() count as well.
  test::GlErrorTrap trap;
  Renderer renderer;
  ASSERT_TRUE(renderer.init());
  test::PictureTarget target(kWidth, kHeight);
  renderer.outputFramebuffer = target.framebuffer.get();
  test::SyntheticAnalysis music;
  // Draws four frames at 2.00, 2.05, 2.10 and 2.15 s, with dt matching the spacing, and reads back
  // the last. Automatic resolution is off so that it cannot alter the picture between runs.
  auto run = [&](ModeId mode, float loudness) {
    Settings s;
    s.mode = mode;
    s.auto_resolution = false;
    for (int i = 0; i < 4; ++i) {
      const float t = 2.0f + 0.05f * static_cast<float>(i);
      FrameInput in(music.at(t, loudness), s);
      in.time = t;
      in.dt = 0.05f;
      renderer.renderFrame(in, kWidth, kHeight);
    }
    return target.read();
  };
  for (ModeId mode : {1, 4, 12, 46}) {
    SCOPED_TRACE(findModeInfo(mode).name);
    const auto quiet = run(mode, 0.1f);
    const auto loud = run(mode, 1.0f);
    long lit = 0, diff = 0;
    for (std::size_t i = 0; i < loud.size(); i += 4) {
      // The three colour channels together must exceed 30 for a pixel to count as lit; at least
      // 289 such pixels are needed.
      if (loud[i] + loud[i + 1] + loud[i + 2] > 30) ++lit;
      for (int c = 0; c < 3; ++c) diff += std::abs(int(loud[i + c]) - int(quiet[i + c]));
    }
    EXPECT_GT(lit, kWidth * kHeight / 50);
    EXPECT_GT(diff, kWidth * kHeight);  // more than one level per pixel on average
  }
  EXPECT_EQ(trap.takeErrors(), "");
}

}  // namespace
}  // namespace quor
