// The title card's cover on a real OpenGL context: its size on displays of
// several heights and the centre crop of wide and tall covers, read back from
// the background draw list.
#include "GlContext.h"
#include "UiHarness.h"
#include "render/Image.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace quor {
namespace {

struct Span {
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  float u0 = FLT_MAX, v0 = FLT_MAX, u1 = -FLT_MAX, v1 = -FLT_MAX;
  bool found = false;
};

// The extent of everything drawn with `texture` in this frame.
Span drawnWith(uint32_t texture) {
  Span s;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (reinterpret_cast<intptr_t>(cmd.TextureId) != static_cast<intptr_t>(texture)) continue;
      for (unsigned e = 0; e < cmd.ElemCount; ++e) {
        const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + e]];
        s.x0 = std::min(s.x0, v.pos.x);
        s.x1 = std::max(s.x1, v.pos.x);
        s.y0 = std::min(s.y0, v.pos.y);
        s.y1 = std::max(s.y1, v.pos.y);
        s.u0 = std::min(s.u0, v.uv.x);
        s.u1 = std::max(s.u1, v.uv.x);
        s.v0 = std::min(s.v0, v.uv.y);
        s.v1 = std::max(s.v1, v.uv.y);
        s.found = true;
      }
    }
  }
  return s;
}

Texture solidTexture(int w, int h) {
  Image image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * h * 4, 200);
  return createImageTexture(image);
}

TEST(TitleCardGeometry, CoverSizeAndCrop) {
  test::GlContext gl;
  ASSERT_TRUE(gl.ok()) << gl.error();
  struct Case {
    float height;
    int coverW, coverH;
    float side;        // the cover's square on screen
    float u0, u1, v0, v1;
  };
  const Case cases[] = {
      {540, 300, 300, 105, 0, 1, 0, 1},                            // k = 0.7 (the floor)
      {1080, 300, 100, 150, 1.0f / 3, 2.0f / 3, 0, 1},             // k = 1; 3:1 shows its middle third
      {1440, 100, 200, 150, 0, 1, 0.25f, 0.75f},                   // aspect 0.5: the vertical middle half
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    test::UiHarness h(1, ImVec2(1920, c.height));
    ASSERT_TRUE(h.ok());
    h.frame();  // the first frame's identity change is behind us
    // A card that outlived its cover's change shows the loader's previous
    // texture (the current one would be moved aside without a playing track).
    h.ui.coverArt.previous = solidTexture(c.coverW, c.coverH);
    TitleCard& card = h.ui.titleCard;
    card.info.title = "Title";
    card.coverState = 2;
    card.time = 2;  // every line settled
    card.duration = 100;
    h.frame(0.0001f);
    const Span s = drawnWith(h.ui.coverArt.previous.texture.get());
    ASSERT_TRUE(s.found);
    // The rounded image's anti-aliased edge adds half a pixel on each side.
    EXPECT_NEAR(s.x1 - s.x0, c.side + 1, 0.1f);
    EXPECT_NEAR(s.y1 - s.y0, c.side + 1, 0.1f);
    EXPECT_NEAR(s.x0, 32 - 0.5f, 0.1f);             // the margin
    EXPECT_NEAR(s.y1, c.height - 32 + 0.5f, 0.1f);  // on the baseline, no media bar
    EXPECT_NEAR(s.u0, c.u0, 1e-3);
    EXPECT_NEAR(s.u1, c.u1, 1e-3);
    EXPECT_NEAR(s.v0, c.v0, 1e-3);
    EXPECT_NEAR(s.v1, c.v1, 1e-3);
    h.ui.coverArt.previous.texture.reset();
  }
}

}  // namespace
}  // namespace quor
