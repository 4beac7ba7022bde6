// The clock overlay's boxes for every place and size, read back from the
// background draw list of a headless frame.
#include "UiHarness.h"
#include "nowplaying/Overlays.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace quor {
namespace {

struct Extent {
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  bool any = false;
};

Extent backgroundExtent() {
  Extent e;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    if (list != ImGui::GetBackgroundDrawList()) continue;
    for (const ImDrawVert& v : list->VtxBuffer) {
      e.x0 = std::min(e.x0, v.pos.x);
      e.y0 = std::min(e.y0, v.pos.y);
      e.x1 = std::max(e.x1, v.pos.x);
      e.y1 = std::max(e.y1, v.pos.y);
      e.any = true;
    }
  }
  return e;
}

TEST(ClockOverlayBoxes, AnalogFacesInSixPlacesAndThreeSizes) {
  for (float scale : {1.0f, 2.0f}) {
    const ImVec2 display(1280 * scale, 720 * scale);
    test::UiHarness h(scale, display);
    ASSERT_TRUE(h.ok());
    h.ui.uiScale = scale;
    h.settings.title_seconds = 0;
    h.settings.usage_seconds = 4000;  // no first-run hint in the measured list
    h.settings.clock_mode = 1;
    h.settings.clock_style = 1;
    for (int size = -1; size <= 3; ++size) {
      for (int place = -1; place <= 6; ++place) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << " size " << size << " place " << place);
        h.settings.clock_size = size;
        h.settings.clock_position = place;
        h.frame();
        static constexpr float kDiameters[] = {72, 112, 160};
        const float k = overlaySizeFactor(display.y, scale);
        const float D = std::floor(scale * kDiameters[std::clamp(size, 0, 2)] * k);
        const float none[4] = {0, 0, 0, 0};
        const ClockBox box = clockPlace(place, display.x, display.y, scale, D, D, 0, none);
        const Extent e = backgroundExtent();
        ASSERT_TRUE(e.any);
        const float lw = std::max(1.0f, 0.035f * D / 2);
        // The face fills the box; its shadow reaches lw right and 1.3 lw
        // down; anti-aliasing adds half a pixel.
        EXPECT_NEAR(e.x0, box.x, 1.0f);
        EXPECT_NEAR(e.y0, box.y, 1.0f);
        EXPECT_NEAR(e.x1, box.x + D + lw, 1.0f);
        EXPECT_NEAR(e.y1, box.y + D + 1.3f * lw, 1.0f);
      }
    }
    // Digital: the digits stay inside their box.
    h.settings.clock_style = 0;
    h.settings.clock_seconds = true;
    for (int place = 0; place <= 5; ++place) {
      h.settings.clock_position = place;
      h.settings.clock_size = 2;
      h.frame();
      const Extent e = backgroundExtent();
      ASSERT_TRUE(e.any);
      const float F = std::floor(scale * 64 * overlaySizeFactor(display.y, scale));
      EXPECT_GT(e.x1 - e.x0, 3 * F) << place;  // "hh:mm:ss" at F
      EXPECT_LT(e.x1 - e.x0, 6 * F) << place;
      EXPECT_GE(e.y0, 0.0f);
      EXPECT_LE(e.y1, display.y);
    }
    h.settings.clock_mode = 2;  // only in full screen
    h.frame();
    EXPECT_FALSE(backgroundExtent().any);
    h.context.fullscreen = true;
    h.frame();
    EXPECT_TRUE(backgroundExtent().any);
  }
}

}  // namespace
}  // namespace quor
