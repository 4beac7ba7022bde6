// The decisions behind the lyrics and clock overlays.
#include "nowplaying/Overlays.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

TEST(LyricsOverlayLines, CurrentLineByTime) {
  const Lyrics l = parseLrc("[00:01.00]a\n[00:02.00]b\n[00:02.00]c\n[00:05.00]d");
  const std::pair<double, int> cases[] = {{0.5, -1}, {1.0, 0}, {1.99, 0}, {2.0, 2}, {4.9, 2}, {5.0, 3}, {99, 3}};
  for (const auto& [t, line] : cases) EXPECT_EQ(currentLyricsLine(l, t), line) << t;
  EXPECT_EQ(currentLyricsLine(Lyrics{}, 3.0), -1);
}

TEST(LyricsOverlayLines, SungPartColours) {
  const Color3 a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 1};
  // Segment centres u = 1/12, 3/12, 5/12: 1/6, 1/2 and 5/6 of the way to b.
  const std::pair<float, Color3> cases[] = {
      {1.0f / 12, {5.0f / 6, 1.0f / 6, 0}}, {3.0f / 12, {0.5f, 0.5f, 0}}, {5.0f / 12, {1.0f / 6, 5.0f / 6, 0}},
      {11.0f / 12, {0, 1.0f / 6, 5.0f / 6}}, {0.5f, {0, 1, 0}}};
  for (const auto& [u, want] : cases) {
    const Color3 got = lyricsGradient(a, b, c, u, 0);
    EXPECT_NEAR(got.r, want.r, 1e-6) << u;
    EXPECT_NEAR(got.g, want.g, 1e-6) << u;
    EXPECT_NEAR(got.b, want.b, 1e-6) << u;
  }
  const Color3 lifted = lyricsGradient(a, b, c, 0.5f, 0.35f);  // toward white by 0.35
  EXPECT_NEAR(lifted.r, 0.35f, 1e-6);
  EXPECT_NEAR(lifted.g, 1.0f, 1e-6);
}

TEST(ClockOverlayPlace, SixPlacesMediaBarAndRemoteCard) {
  const float none[4] = {0, 0, 0, 0};
  const float W = 1280, H = 720, w = 100, h = 40;
  struct Case {
    int position;
    float x, y;
  };
  const Case cases[] = {
      {0, 18, 74}, {1, 590, 18}, {2, 1162, 74}, {3, 18, 662}, {4, 590, 624}, {5, 1162, 662},
      {-2, 18, 74}, {9, 1162, 662},  // clamped
  };
  for (const Case& c : cases) {
    const ClockBox box = clockPlace(c.position, W, H, 1, w, h, 0, none);
    EXPECT_FLOAT_EQ(box.x, c.x) << c.position;
    EXPECT_FLOAT_EQ(box.y, c.y) << c.position;
  }
  // The bottom centre sits 12 px (times the scale) above the corners' line
  // of the same box, and everything at the bottom rises with the media bar.
  EXPECT_FLOAT_EQ(clockPlace(4, W, H, 2, w, h, 50, none).y, H - 88 - 50 - 24 - h);
  EXPECT_FLOAT_EQ(clockPlace(5, W, H, 2, w, h, 50, none).y, H - 36 - 50 - h);
  // A phone card in the same corner pushes the clock past it.
  const float bottomCard[4] = {1100, 500, 1270, 700};
  EXPECT_FLOAT_EQ(clockPlace(5, W, H, 1, w, h, 0, bottomCard).y, 500 - 12 - h);
  const float topCard[4] = {1100, 10, 1270, 200};
  EXPECT_FLOAT_EQ(clockPlace(2, W, H, 1, w, h, 0, topCard).y, 212);
  EXPECT_FLOAT_EQ(clockPlace(0, W, H, 1, w, h, 0, topCard).y, 74);  // elsewhere: no effect
  // The HUD's meter panel (250 x 160 at 18 from the top right) keeps the
  // clock of that corner below it, at scale 1 and 2; other places stay.
  for (float s : {1.0f, 2.0f}) {
    const float meters[4] = {W - 18 * s - 250 * s, 18 * s, W - 18 * s, 178 * s};
    EXPECT_FLOAT_EQ(clockPlace(2, W, H, s, w, h, 0, none, meters).y, 178 * s + 12 * s) << s;
    EXPECT_FLOAT_EQ(clockPlace(0, W, H, s, w, h, 0, none, meters).y, 74 * s) << s;
    EXPECT_FLOAT_EQ(clockPlace(5, W, H, s, w, h, 0, none, meters).y, H - 18 * s - h) << s;
  }
  // Meters and the card in the same corner: below the meters, then past the card.
  const float meters[4] = {1012, 18, 1262, 178};
  EXPECT_FLOAT_EQ(clockPlace(2, W, H, 1, w, h, 0, topCard, meters).y, 212);
}

TEST(ClockOverlayPlace, SizeFactor) {
  EXPECT_FLOAT_EQ(overlaySizeFactor(600, 1), 0.7f);
  EXPECT_FLOAT_EQ(overlaySizeFactor(1200, 1), 1.0f);
  EXPECT_FLOAT_EQ(overlaySizeFactor(720, 1), 0.8f);
  EXPECT_FLOAT_EQ(overlaySizeFactor(1440, 2), 0.8f);
}

}  // namespace
}  // namespace quor
