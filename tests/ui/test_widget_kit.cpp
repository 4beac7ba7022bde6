// The widget kit with the program's own interface font.
#include "UiHarness.h"

#include "app/base/TextUtil.h"
#include "app/base/Translation.h"
#include "ui/WidgetKit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quor {
namespace {

using test::UiHarness;

// Measures with the current font, so it may only be called while a frame is running.
float width(const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; }

TEST(WidgetKit, EllipsizeCutsWholeCharactersAndTreatsSpacesByVariant) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.frame(1.0f / 60, [] {
    const float fs = ImGui::GetFontSize();
    // Room for "Hello …" but not for "Hello W…".
    const float room = (width("Hello …") + width("Hello W…")) / 2;
    // Same text and same room, two results: ellipsizeText() drops the space before the ellipsis,
    // ellipsize() keeps it.
    EXPECT_EQ(ellipsizeText("Hello World", fs, room), "Hello…");
    EXPECT_EQ(ellipsize("Hello World", room), "Hello …");
    EXPECT_EQ(ellipsize("Hello World", 1000), "Hello World");
    // An empty text becomes an ellipsis even with plenty of room, so callers never get an empty
    // label back.
    EXPECT_EQ(ellipsize("", 1000), "…");
    // When not even the ellipsis fits, it is returned all the same; the result can be wider than
    // the room asked for.
    EXPECT_EQ(ellipsize("Wort", 1), "…");
    EXPECT_EQ(ellipsizeText("Wort", fs, 0), "…");
    // Every cut of a text of multi-byte characters stays valid UTF-8.
    const std::string text = "Grüße aus Köln – 東京 ♫";
    for (float w = 0; w < width(text); w += 1.5f) {
      const std::string cut = ellipsize(text, w);
      // Valid text passes through sanitizeUtf8() unchanged, so a difference means that a character
      // was cut between its bytes.
      EXPECT_EQ(sanitizeUtf8(cut), cut) << w;
    }
  });
}

// The number of a slider lies on a backing drawn after the grab, so the grab
// never covers a digit: at 50 % (the grab in the middle) and at the ends, at
// scale 1 and 2.
TEST(WidgetKit, SliderNumbersStayReadableOverTheGrab) {
  for (float scale : {1.0f, 2.0f}) {
    UiHarness h(scale);
    ASSERT_TRUE(h.ok());
    for (float value : {0.0f, 50.0f, 100.0f}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", value " << value);
      ImDrawList* list = nullptr;
      int before = 0;
      h.frame(1.0f / 60, [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("slider", nullptr, ImGuiWindowFlags_NoSavedSettings);
        list = ImGui::GetWindowDrawList();
        // The window's own background and title are already in the list, so the scan starts behind
        // them.
        before = list->VtxBuffer.Size;
        float v = value;
        ImGui::SetNextItemWidth(90 * scale);
        valueSliderFloat("##volume", &v, 0, 100, "%.0f %%");
        ImGui::End();
      });
      // The parts are told apart by vertex colour alone. The mouse stays off the slider's grab, so
      // it is drawn in its idle colour.
      const ImU32 grab = ImGui::GetColorU32(ImGuiCol_SliderGrab);
      const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
      int lastGrab = -1, firstText = -1;
      // The bounds start inverted, so the first vertex sets both corners.
      ImVec2 textMin(1e9f, 1e9f), textMax(-1e9f, -1e9f);
      for (int i = before; i < list->VtxBuffer.Size; ++i) {
        const ImDrawVert& vert = list->VtxBuffer[i];
        if (vert.col == grab) lastGrab = i;
        // Text drawn before any grab is ignored. Should a grab vertex follow the digits, lastGrab
        // ends up above firstText and the assertion below fails.
        if (vert.col == text && lastGrab >= 0) {
          if (firstText < 0) firstText = i;
          textMin = ImMin(textMin, vert.pos);
          textMax = ImMax(textMax, vert.pos);
        }
      }
      ASSERT_GE(lastGrab, 0);
      ASSERT_GT(firstText, lastGrab);  // the digits come after the grab
      // Between them a backing that holds the whole text.
      bool covered = false;
      for (int i = lastGrab + 1; i < firstText && !covered; ++i) {
        const ImDrawVert& vert = list->VtxBuffer[i];
        // A backing with an alpha below 200 of 255 would let the grab shine through, so it does
        // not count.
        if (((vert.col >> IM_COL32_A_SHIFT) & 0xFF) < 200) continue;
        ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        // Gathers all vertices of this colour between grab and digits, since one vertex is just a
        // corner of the backing. The resulting box must enclose the text's box on all four sides.
        for (int k = lastGrab + 1; k < firstText; ++k)
          if (list->VtxBuffer[k].col == vert.col) {
            lo = ImMin(lo, list->VtxBuffer[k].pos);
            hi = ImMax(hi, list->VtxBuffer[k].pos);
          }
        covered = lo.x <= textMin.x && lo.y <= textMin.y && hi.x >= textMax.x && hi.y >= textMax.y;
      }
      EXPECT_TRUE(covered);
    }
  }
}

TEST(WidgetKit, BuffersAreCutOnWholeCharacters) {
  // The capacity includes the terminating zero. In "Grüße" the ü takes two bytes: capacity 4
  // leaves three bytes, enough for "Gr" and half an ü, so the ü is left out; capacity 5 fits it.
  // "€" has three bytes and thus needs 4.
  const struct {
    const char* text;
    size_t capacity;
    const char* want;
  } cases[] = {
      {"Grüße", 4, "Gr"}, {"Grüße", 5, "Grü"}, {"Grüße", 64, "Grüße"}, {"€", 3, ""}, {"€", 4, "€"}, {"abc", 1, ""},
  };
  for (const auto& c : cases) {
    char buffer[64];
    // Filled with a visible character, so that a missing terminator is not hidden by a stray zero.
    std::memset(buffer, 'x', sizeof buffer);
    const size_t n = copyToBuffer(buffer, c.capacity, c.text);
    EXPECT_STREQ(buffer, c.want) << c.text << " in " << c.capacity;
    EXPECT_EQ(n, std::strlen(c.want));
  }
}

TEST(WidgetKit, AlbumYearAndDates) {
  EXPECT_EQ(joinAlbumYear("Abbey Road", "1969", true), "Abbey Road  ·  1969");
  // The separator appears only between two non-empty parts; the last argument decides whether the
  // year is used at all.
  EXPECT_EQ(joinAlbumYear("", "1969", true), "1969");
  EXPECT_EQ(joinAlbumYear("Abbey Road", "", true), "Abbey Road");
  EXPECT_EQ(joinAlbumYear("Abbey Road", "1969", false), "Abbey Road");
  applyUiLanguage(1);
  EXPECT_EQ(formatDate("2024-05-07"), "07.05.2024");
  // Anything not shaped like YYYY-MM-DD comes back untouched. The next text has the right ten
  // characters but no dashes, so length alone is not enough.
  EXPECT_EQ(formatDate("2024-5-7"), "2024-5-7");
  EXPECT_EQ(formatDate("20240507xx"), "20240507xx");
  applyUiLanguage(2);
  EXPECT_EQ(formatDate("2024-05-07"), "2024-05-07");
  // The language outlives this test, so German is restored for whatever runs after it.
  applyUiLanguage(1);
}

TEST(WidgetKit, WindowsAreKeptOnTheDisplay) {
  UiHarness h(1, ImVec2(1920, 1080));
  ASSERT_TRUE(h.ok());
  const auto place = [](const char* name, ImVec2 pos, ImVec2 size) {
    // Captures by value, because the returned callback runs after the parameters of place() are
    // gone.
    return [=] {
      ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
      ImGui::SetNextWindowSize(size, ImGuiCond_Always);
      ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
      // Acts on the current window and so has to stand between Begin and End.
      clampWindowToDisplay();
      ImGui::End();
    };
  };
  h.frame(1.0f / 60, place("wide", ImVec2(100, 10), ImVec2(2000, 300)));
  // 2000 does not fit into 1920, so no position shows the whole window; the left edge wins.
  EXPECT_FLOAT_EQ(UiHarness::window("wide")->Pos.x, 0);
  h.frame(1.0f / 60, place("left", ImVec2(-50, 40), ImVec2(400, 300)));
  EXPECT_FLOAT_EQ(UiHarness::window("left")->Pos.x, 0);  // in the same frame
  EXPECT_FLOAT_EQ(UiHarness::window("left")->Pos.y, 40);
  h.frame(1.0f / 60, place("low", ImVec2(1700, 1000), ImVec2(400, 300)));
  // Pushed back by its own size: 1920 - 400 = 1520 and 1080 - 300 = 780.
  EXPECT_FLOAT_EQ(UiHarness::window("low")->Pos.x, 1520);
  EXPECT_FLOAT_EQ(UiHarness::window("low")->Pos.y, 780);
}

TEST(WidgetKit, SearchableComboFiltersOffersTheTypedWordAndStoresItLowered) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const std::vector<ComboItem> items = {
      {"rock", "Rock", 12}, {"indie rock", "Indie Rock", 0}, {"jazz", "Jazz", 3}, {"hardrock", "Hard & Heavy", 1}};
  std::string value = "jazz";
  // Starts with a leftover text, so that the clearing on opening can be seen.
  char filter[kComboFilterBytes] = "old";
  bool changed = false;
  const auto combo = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("combo", nullptr, ImGuiWindowFlags_NoSavedSettings);
    UiHarness::capture();
    // The call stands first on purpose: with the operands swapped, || would skip drawing the combo
    // once changed is true.
    changed = searchableCombo("##genre", "(keins)", items, value, 200, filter, true) || changed;
    ImGui::End();
  };
  h.frame(1.0f / 60, combo);
  // The window has a position only after the first frame, which is why the point to click is
  // computed here.
  const ImVec2 at(ImGui::FindWindowByName("combo")->Pos.x + 60, ImGui::FindWindowByName("combo")->DC.CursorStartPos.y + 8);
  h.mouse(at);
  h.frame(1.0f / 60, combo);
  // Press and release get a frame each, since ImGui derives clicks from the change between two
  // frames.
  h.button(0, true);
  h.frame(1.0f / 60, combo);
  h.button(0, false);
  h.frame(1.0f / 60, combo);  // the popup appears: the filter is cleared and focused
  h.frame(1.0f / 60, combo);
  EXPECT_STREQ(filter, "");
  h.type("  Rock ");
  h.frame(1.0f / 60, combo);
  h.frame(1.0f / 60, combo);
  // The buffer keeps the spaces as typed; they are trimmed for the matching and for the offered
  // word.
  EXPECT_STREQ(filter, "  Rock ");
  const std::string listed = h.text();
  EXPECT_NE(listed.find("„Rock“ verwenden"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Rock  (12)"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Indie Rock"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Hard & Heavy  (1)"), std::string::npos) << listed;  // by its key
  EXPECT_EQ(listed.find("Jazz  (3)"), std::string::npos) << listed;  // filtered out (the preview still says Jazz)
  EXPECT_NE(listed.find("(keins)"), std::string::npos) << listed;
  // Typing and filtering alone must not touch the value; it takes the Enter below.
  EXPECT_FALSE(changed);
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = true;
  h.frame(1.0f / 60, combo);
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = false;
  h.frame(1.0f / 60, combo);
  EXPECT_TRUE(changed);
  // "  Rock " is stored trimmed and in lower case.
  EXPECT_EQ(value, "rock");
}

}  // namespace
}  // namespace quor
