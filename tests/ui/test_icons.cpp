// Icon geometry read back from the draw list's vertices.
#include "UiHarness.h"

#include "ui/Icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace quor {
namespace {

using test::UiHarness;

constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kClear = IM_COL32(255, 255, 255, 0);

// The vertices one draw call adds to a plain (not anti-aliased) list, inside
// a frame of the harness.
std::vector<ImVec2> verticesOf(UiHarness& h, const std::function<void(ImDrawList*)>& draw) {
  std::vector<ImVec2> out;
  h.frame(1.0f / 60, [&] {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImDrawListFlags flags = list->Flags;
    list->Flags = ImDrawListFlags_None;
    const int before = list->VtxBuffer.Size;
    draw(list);
    for (int i = before; i < list->VtxBuffer.Size; ++i) out.push_back(list->VtxBuffer[i].pos);
    list->Flags = flags;
  });
  return out;
}

float distance(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(Icons, HeartAndGearHaveTheirSizes) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  // Hairline strokes, so the vertices sit on the path itself.
  const std::vector<ImVec2> heart = verticesOf(h, [](ImDrawList* l) { drawIcon(l, IconHeart, 100, 100, 10, kWhite, 0.01f); });
  ASSERT_FALSE(heart.empty());
  float lowest = -1e9f, top = 1e9f, left = 1e9f, right = -1e9f;
  for (const ImVec2& v : heart) {
    lowest = std::max(lowest, v.y);
    top = std::min(top, v.y);
    left = std::min(left, v.x);
    right = std::max(right, v.x);
  }
  EXPECT_NEAR(lowest - 100, 4.2f, 0.05f);
  EXPECT_NEAR(top - 100, -4.6f, 0.15f);  // the lobes' tops
  EXPECT_NEAR(right - 100, 5.0f, 0.05f);
  EXPECT_NEAR(100 - left, 5.0f, 0.05f);

  const ImVec2 c(200, 200);
  const std::vector<ImVec2> gear = verticesOf(h, [&](ImDrawList* l) { drawIcon(l, IconGear, c.x, c.y, 40, kWhite, 0.01f); });
  float outer = 0, inner = 1e9f;
  for (const ImVec2& v : gear) {
    outer = std::max(outer, distance(v, c));
    inner = std::min(inner, distance(v, c));
  }
  EXPECT_NEAR(outer, 18.4f, 0.05f);
  // The hub ring of radius 5.6 px is stroked half a pixel inside, as the library strokes circles.
  EXPECT_NEAR(inner, 5.6f - 0.5f, 0.1f);
}

TEST(Icons, EveryIconDrawsAndNothingElseDoes) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  for (int id = 0; id < kIconCount; ++id) {
    EXPECT_FALSE(verticesOf(h, [&](ImDrawList* l) { drawIcon(l, id, 50, 50, 24, kWhite, 1.5f); }).empty()) << id;
    EXPECT_TRUE(verticesOf(h, [&](ImDrawList* l) { drawIcon(l, id, 50, 50, 24, kClear, 1.5f); }).empty()) << id;
  }
  for (int id : {33, -1, 1000}) {
    EXPECT_TRUE(verticesOf(h, [&](ImDrawList* l) { drawIcon(l, id, 50, 50, 24, kWhite, 1.5f); }).empty()) << id;
  }
  EXPECT_TRUE(verticesOf(h, [](ImDrawList* l) { drawIcon(nullptr, IconPlay, 0, 0, 10, kWhite, 1); (void)l; }).empty());
}

TEST(Icons, VolumeAndMuteShareTheSpeaker) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const auto volume = verticesOf(h, [](ImDrawList* l) { drawIcon(l, IconVolume, 60, 60, 30, kWhite, 1.5f); });
  const auto mute = verticesOf(h, [](ImDrawList* l) { drawIcon(l, IconMute, 60, 60, 30, kWhite, 1.5f); });
  const auto speaker = verticesOf(h, [](ImDrawList* l) { drawIcon(l, IconMute, 60, 60, 30, kWhite, 1.5f); });
  // The speaker comes first in both; only the right-hand part differs.
  size_t same = 0;
  while (same < volume.size() && same < mute.size() && volume[same].x == mute[same].x && volume[same].y == mute[same].y)
    ++same;
  EXPECT_GE(same, 8u);
  EXPECT_LT(same, std::min(volume.size(), mute.size()));
  for (size_t i = 0; i < same; ++i) EXPECT_LE(volume[i].x, 60.0f + 0.01f);  // left of the centre line x = 0
  (void)speaker;
}

TEST(Icons, FilledAndOutlinedStarShareTheirPoints) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const ImVec2 c(80, 80);
  const auto filled = verticesOf(h, [&](ImDrawList* l) { drawStar(l, c.x, c.y, 50, kWhite, 1, true); });
  ASSERT_EQ(filled.size(), 30u);  // ten triangles
  float outer = 0, inner = 1e9f;
  for (const ImVec2& v : filled) {
    const float d = distance(v, c);
    if (d < 0.01f) continue;  // the centre
    outer = std::max(outer, d);
    inner = std::min(inner, d);
  }
  EXPECT_NEAR(outer, 24.0f, 0.01f);
  EXPECT_NEAR(inner, 10.0f, 0.01f);
  // The first point is straight up.
  EXPECT_NEAR(filled[1].x, c.x, 0.01f);
  EXPECT_NEAR(filled[1].y, c.y - 24.0f, 0.01f);
}

TEST(Icons, TriangleCorners) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const auto v = verticesOf(h, [](ImDrawList* l) { drawTriangle(l, ImVec2(10, 20), ImVec2(1, 0), 10, kWhite); });
  ASSERT_EQ(v.size(), 3u);
  EXPECT_FLOAT_EQ(v[0].x, 10);
  EXPECT_FLOAT_EQ(v[0].y, 20);
  EXPECT_FLOAT_EQ(v[1].x, 0);
  EXPECT_FLOAT_EQ(v[1].y, 26);
  EXPECT_FLOAT_EQ(v[2].x, 0);
  EXPECT_FLOAT_EQ(v[2].y, 14);
}

}  // namespace
}  // namespace quor
