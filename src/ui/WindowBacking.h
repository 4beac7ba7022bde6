// What a window lets through. A window's background is the panel colour at
// 0.94: over the picture, 6 % of the picture shines through, as intended.
// Laid straight over an overlay or another window, the same 6 % would let
// their bright texts through too, readable on the dark panel. So beneath
// every window that lies over something the interface drew before it, a copy
// of the picture is laid first, opaque unless the window fades: the window
// then shows the picture as its background says, and nothing else.
#pragma once

#include "render/GlOwners.h"

#include <imgui.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace quor {

// One window that needs the picture beneath it: its draw list's place in
// the frame's draw data, its rectangle, rounding and the alpha of the fade
// it is drawn with (1 while it is not fading).
struct WindowBacking {
  int list = 0;
  ImVec2 min, max;
  float rounding = 0;
  float alpha = 0;
};

// The windows of this frame's draw data (after ImGui::Render) with a
// background that lie over something drawn before them: an overlay on the
// background list, another window, a floating button.
std::vector<WindowBacking> findWindowBackings(const ImDrawData& data);

// The copy of the picture and the draw lists laid beneath the windows.
class WindowBackdrop {
 public:
  // Called after ImGui::Render and before the interface is drawn over the
  // picture in the default framebuffer of `width` x `height` pixels: copies
  // the picture when some window needs it and puts the backings into the
  // draw data.
  void apply(ImDrawData* data, int width, int height);
  // The GL objects go while the context still exists.
  void reset();

 private:
  bool copyPicture(int width, int height);

  GlTexture texture_;
  GlFramebuffer framebuffer_;
  std::int32_t width_ = 0, height_ = 0;
  std::deque<ImDrawList> lists_;
  ImVector<ImDrawList*> order_;
};

}  // namespace quor
