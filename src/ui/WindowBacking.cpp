#include "ui/WindowBacking.h"

#include <glad/gl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <unordered_map>

namespace quor {

namespace {

struct Box {
  ImVec2 min{FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX};
  bool empty() const { return min.x > max.x; }
};

// Where a list draws: the bounds of its vertices that are not fully
// transparent (anti-aliasing fringes are).
Box drawnBounds(const ImDrawList& list) {
  Box box;
  for (const ImDrawVert& v : list.VtxBuffer) {
    if ((v.col & IM_COL32_A_MASK) == 0) continue;
    box.min.x = std::min(box.min.x, v.pos.x);
    box.min.y = std::min(box.min.y, v.pos.y);
    box.max.x = std::max(box.max.x, v.pos.x);
    box.max.y = std::max(box.max.y, v.pos.y);
  }
  return box;
}

bool overlaps(const Box& a, ImVec2 min, ImVec2 max) {
  return !a.empty() && a.min.x < max.x && a.max.x > min.x && a.min.y < max.y && a.max.y > min.y;
}

// Windows with a background of their own: top-level windows, popups, menus
// and tooltips. Child windows lie inside their parent's background.
bool ownsBackground(const ImGuiWindow& w) {
  if (!w.Active || w.Hidden || (w.Flags & ImGuiWindowFlags_NoBackground)) return false;
  const ImGuiWindowFlags floating = ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_Tooltip;
  return !(w.Flags & ImGuiWindowFlags_ChildWindow) || (w.Flags & floating);
}

}  // namespace

std::vector<WindowBacking> findWindowBackings(const ImDrawData& data) {
  std::vector<WindowBacking> out;
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || !data.Valid) return out;
  std::unordered_map<const ImDrawList*, const ImGuiWindow*> owners;
  for (const ImGuiWindow* w : g->Windows) {
    if (ownsBackground(*w)) owners[w->DrawList] = w;
  }
  std::vector<Box> before;
  before.reserve(static_cast<size_t>(data.CmdListsCount));
  for (int i = 0; i < data.CmdListsCount; ++i) {
    const ImDrawList* list = data.CmdLists[i];
    const auto owner = owners.find(list);
    // The background is the window's first shape: its alpha is the theme's
    // for that kind of window times the fade the window is drawn with. The
    // backing takes that fade alone: opaque while the window is.
    if (owner != owners.end() && list->VtxBuffer.Size > 0) {
      const ImGuiWindow& w = *owner->second;
      const ImVec2 min = w.Pos, max(w.Pos.x + w.Size.x, w.Pos.y + w.Size.y);
      const float drawn = static_cast<float>((list->VtxBuffer[0].col & IM_COL32_A_MASK) >> IM_COL32_A_SHIFT) / 255.0f;
      const bool popup = w.Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu | ImGuiWindowFlags_Tooltip);
      const float theme = g->Style.Colors[popup ? ImGuiCol_PopupBg : ImGuiCol_WindowBg].w;
      const float alpha = theme > 0 ? std::min(1.0f, drawn / theme) : 0.0f;
      const bool over = std::any_of(before.begin(), before.end(), [&](const Box& b) { return overlaps(b, min, max); });
      if (over && alpha > 0) out.push_back({i, min, max, w.WindowRounding, alpha});
    }
    before.push_back(drawnBounds(*list));
  }
  return out;
}

bool WindowBackdrop::copyPicture(int width, int height) {
  // Half size: at the 6 % the windows let through, a finer copy would look
  // the same.
  const int w = std::max(1, width / 2), h = std::max(1, height / 2);
  if (!texture_ || w != width_ || h != height_) {
    if (!resizeRenderTarget(texture_, framebuffer_, GL_RGBA8, width_, height_, w, h)) {
      reset();
      return false;
    }
    // The default framebuffer's alpha is not the picture's: read as opaque.
    setTextureParameter(texture_.get(), GL_TEXTURE_SWIZZLE_A, GL_ONE);
  }
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_.get());
  glBlitFramebuffer(0, 0, width, height, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  return true;
}

void WindowBackdrop::apply(ImDrawData* data, int width, int height) {
  if (!data || width <= 0 || height <= 0) return;
  const std::vector<WindowBacking> backings = findWindowBackings(*data);
  if (backings.empty() || !copyPicture(width, height)) return;

  const ImTextureID picture = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture_.get()));
  while (lists_.size() < backings.size()) lists_.emplace_back(ImGui::GetDrawListSharedData());
  const ImVec2 display = data->DisplaySize;
  const ImVec2 origin = data->DisplayPos;
  order_.resize(0);
  size_t next = 0;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    if (next < backings.size() && backings[next].list == i) {
      const WindowBacking& b = backings[next];
      ImDrawList& list = lists_[next];
      list._ResetForNewFrame();
      list.Flags = ImDrawListFlags_AntiAliasedFill;
      list.PushTextureID(picture);
      list.PushClipRect(origin, ImVec2(origin.x + display.x, origin.y + display.y));
      // The texture's rows run bottom up, as the framebuffer's do.
      auto uv = [&](ImVec2 p) {
        return ImVec2((p.x - origin.x) / std::max(1.0f, display.x), 1.0f - (p.y - origin.y) / std::max(1.0f, display.y));
      };
      list.AddImageRounded(picture, b.min, b.max, uv(b.min), uv(b.max), IM_COL32(255, 255, 255, static_cast<int>(b.alpha * 255 + 0.5f)),
                           b.rounding);
      order_.push_back(&list);
      data->TotalVtxCount += list.VtxBuffer.Size;
      data->TotalIdxCount += list.IdxBuffer.Size;
      ++next;
    }
    order_.push_back(data->CmdLists[i]);
  }
  data->CmdLists = order_.Data;
  data->CmdListsCount = order_.Size;
}

void WindowBackdrop::reset() {
  framebuffer_.reset();
  texture_.reset();
  width_ = height_ = 0;
}

}  // namespace quor
