// The mode menu at 1280 x 720: placement, the category it opens on, columns,
// badges and the mirrored-bass box.
#include "UiHarness.h"

#include "ui/ModeMenu.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor {
namespace {

using test::UiHarness;

ImGuiWindow* cards() {
  ImGuiWindow* menu = UiHarness::window("##modemenu");
  if (!menu) return nullptr;
  for (ImGuiWindow* child : menu->DC.ChildWindows)
    if (std::string_view(child->Name).find("##modecards") != std::string_view::npos) return child;
  return nullptr;
}

// Vertices of the card region in one colour.
int verticesOfColor(ImU32 color) {
  ImGuiWindow* w = cards();
  if (!w) return -1;
  int n = 0;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer) n += v.col == color;
  return n;
}

void open(UiHarness& h, ModeId mode) {
  h.settings.mode = mode;
  h.ui.modeMenuOpen = true;
  for (int i = 0; i < 3; ++i) h.frame();
}

TEST(ModeCatalogueWalk, CategoriesAndTheirNeighbours) {
  int total = 0;
  for (int c = 0; c < kModeCategoryCount; ++c) {
    const ModeRows rows = modesInCategory(c);
    ASSERT_FALSE(rows.empty()) << c;
    for (int i = 0; i < rows.count; ++i) EXPECT_EQ(rows[i].category, c);
    total += rows.count;
  }
  EXPECT_EQ(total, kModeCount);
  EXPECT_TRUE(modesInCategory(8).empty());
  EXPECT_TRUE(modesInCategory(-1).empty());
  EXPECT_EQ(adjacentCategoryMode(modesInCategory(3)[2].id, +1), modesInCategory(4)[0].id);
  EXPECT_EQ(adjacentCategoryMode(modesInCategory(0)[1].id, -1), modesInCategory(7)[0].id);
  EXPECT_EQ(adjacentCategoryMode(9999, +1), modesInCategory(1)[0].id);  // unknown: row 0's category
}

TEST(ModeMenu, FirstShowPlacementAtScaleOne) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  open(h, 0);
  ImGuiWindow* w = UiHarness::window("##modemenu");
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Pos.x, 16);
  EXPECT_FLOAT_EQ(w->Pos.y, 74);
  EXPECT_FLOAT_EQ(w->Size.x, 820);
  EXPECT_FLOAT_EQ(w->Size.y, 620);
  EXPECT_TRUE(h.ui.thumbnailsLoaded);
  // Closing forgets the category; the header's close button closes.
  h.ui.modeMenuOpen = false;
  h.frame();
  EXPECT_EQ(h.ui.modeMenuCategory, -1);
}

// On a low display the menu opens down to the media bar, not into it.
TEST(ModeMenu, FirstShowLeavesTheMediaBarFree) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    UiHarness h(scale, ImVec2(640 * scale, 360 * scale));
    ASSERT_TRUE(h.ok());
    h.ui.mediaBarReserve = 98 * scale;  // what the bar keeps at this size
    open(h, 0);
    ImGuiWindow* w = UiHarness::window("##modemenu");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Pos.y, 74 * scale);
    EXPECT_LE(w->Pos.y + w->Size.y, 360 * scale - h.ui.mediaBarReserve);
  }
}

TEST(ModeMenu, OpensOnTheCurrentModesCategoryWithItsCardOutlined) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  open(h, 44);
  EXPECT_EQ(h.ui.modeMenuCategory, 7);  // "Sci-Fi & Retro"
  EXPECT_GT(verticesOfColor(styleColor(palette::accent, 0.9f)), 0);
  // Another category shows no outline of the current mode.
  h.ui.modeMenuCategory = 2;
  h.frame();
  EXPECT_EQ(verticesOfColor(styleColor(palette::accent, 0.9f)), 0);
}

TEST(ModeMenu, ScrollsTheCurrentCardToTheMiddleOnOpening) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const ModeRows nature = modesInCategory(4);
  ASSERT_GE(nature.count, 10);
  open(h, nature[nature.count - 1].id);
  ImGuiWindow* c = cards();
  ASSERT_NE(c, nullptr);
  EXPECT_GT(c->Scroll.y, 0);
  EXPECT_FLOAT_EQ(c->Scroll.y, c->ScrollMax.y);  // the last card: as far as it goes
  // Switching categories by hand does not scroll: over a short category the
  // scroll goes to 0 and stays there on the way back.
  h.ui.modeMenuCategory = 7;
  h.frame();
  h.frame();
  EXPECT_FLOAT_EQ(c->Scroll.y, 0);
  h.ui.modeMenuCategory = 4;
  h.frame();
  h.frame();
  EXPECT_FLOAT_EQ(c->Scroll.y, 0);
}

// Rows of cards from the height of the card region's content.
int cardRows(float scale) {
  ImGuiWindow* c = cards();
  const float fs = ImGui::GetFontSize();
  const float sp = ImGui::GetStyle().ItemSpacing.y;
  const float avail = c->ContentRegionRect.GetWidth() - ImGui::GetStyle().ScrollbarSize;
  const int n = avail >= 510 * scale ? 3 : 2;
  const float cw = std::floor((avail - static_cast<float>(n - 1) * ImGui::GetStyle().ItemSpacing.x) / static_cast<float>(n));
  const float ch = 16 * scale + std::floor(cw * 9 / 16) + 1.25f * fs + 0.86f * fs;
  return static_cast<int>(std::lround((c->ContentSize.y + sp) / (ch + sp)));
}

TEST(ModeMenu, TwoColumnsInANarrowWindowThreeInAWideOne) {
  for (float width : {1280.0f, 700.0f}) {
    SCOPED_TRACE(width);
    UiHarness h(1, ImVec2(width, 720));
    ASSERT_TRUE(h.ok());
    const ModeRows nature = modesInCategory(4);
    open(h, nature[0].id);
    ImGuiWindow* c = cards();
    ASSERT_NE(c, nullptr);
    const int columns = width > 1000 ? 3 : 2;
    EXPECT_EQ(cardRows(1), (nature.count + columns - 1) / columns);
  }
}

TEST(ModeMenu, BadgesOnlyOnTheFirstNineCards) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const ImU32 badge = styleColor(ImVec4(0, 0, 0, 1), 0.55f);
  const ModeRows few = modesInCategory(7), many = modesInCategory(4);
  ASSERT_LE(few.count, 9);
  ASSERT_GT(many.count, 9);
  open(h, few[0].id);
  const int all = verticesOfColor(badge);
  ASSERT_GT(all, 0);
  ASSERT_EQ(all % few.count, 0);
  open(h, many[0].id);
  h.ui.modeMenuCategory = 4;
  h.frame();
  EXPECT_EQ(verticesOfColor(badge), all / few.count * 9);
}

TEST(ModeMenu, MirroredBassBoxOnlyForModeZeroInCategoryZero) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const ModeRows spectrum = modesInCategory(0);
  ASSERT_EQ(spectrum[0].id, 0);
  open(h, 0);
  const float withBox = cards()->ContentSize.y;
  h.settings.mode = spectrum[1].id;
  h.frame();
  h.frame();
  const float without = cards()->ContentSize.y;
  EXPECT_GT(withBox, without + ImGui::GetFrameHeight());
  // Mode 0 while another category is shown: no box either.
  h.settings.mode = 0;
  h.ui.modeMenuCategory = 1;
  h.frame();
  h.frame();
  h.ui.modeMenuCategory = 0;
  h.settings.mode = spectrum[1].id;
  h.frame();
  h.frame();
  EXPECT_FLOAT_EQ(cards()->ContentSize.y, without);
}

TEST(ModeMenu, AClickOnACardPicksItsModeAndTheMenuStaysOpen) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const ModeRows scifi = modesInCategory(7);
  open(h, scifi[0].id);
  ImGuiWindow* c = cards();
  ASSERT_NE(c, nullptr);
  // The second card of the first row.
  const float x = c->Pos.x + c->Size.x * 0.5f;
  const float y = c->Pos.y + 40;
  h.click(ImVec2(x, y));
  EXPECT_EQ(h.settings.mode, scifi[1].id);
  EXPECT_TRUE(h.ui.modeMenuOpen);
}

}  // namespace
}  // namespace quor
