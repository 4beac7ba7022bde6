// The clock shows the local time: run under faketime with a frozen wall
// clock and a fixed zone (the ctest entry ui_clock_faketime), the digital
// clock's glyphs spell the faked time. Skipped when not run that way.
#include "UiHarness.h"
#include "ui/UiFonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace quor {
namespace {

TEST(ClockOverlayTime, DigitsSpellTheLocalTime) {
  const char* faked = std::getenv("QUOR_FAKED_TIME");  // "hh:mm:ss"
  if (!faked) GTEST_SKIP() << "runs under faketime (ctest ui_clock_faketime)";
  test::UiHarness h;
  ASSERT_TRUE(h.ok());
  h.settings.title_seconds = 0;
  h.settings.clock_mode = 1;
  h.settings.clock_style = 0;
  for (bool seconds : {true, false}) {
    SCOPED_TRACE(seconds);
    h.settings.clock_seconds = seconds;
    h.frame();
    const std::string want = seconds ? std::string(faked) : std::string(faked).substr(0, 5);
    const float F = std::floor(44 * std::clamp(720.0f / 900.0f, 0.7f, 1.0f));
    ImFont* font = fontForPixels(F);
    const ImDrawList* list = ImGui::GetBackgroundDrawList();
    // Each glyph is one quad whose first corner carries the glyph's U0 V0;
    // the text is drawn twice (its shadow, then the digits).
    auto spellsAt = [&](int start) {
      for (size_t i = 0; i < want.size(); ++i) {
        const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(want[i]));
        const int at = start + static_cast<int>(4 * i);
        if (!g || at >= list->VtxBuffer.Size) return false;
        const ImDrawVert& v = list->VtxBuffer[at];
        if (v.uv.x != g->U0 || v.uv.y != g->V0) return false;
      }
      return true;
    };
    int found = 0;
    for (int start = 0; start < list->VtxBuffer.Size; ++start) found += spellsAt(start);
    EXPECT_EQ(found, 2) << want;
  }
}

}  // namespace
}  // namespace quor
