// One settings page drawn in a tall window of its own, its controls pressed
// through the library's keyboard activation (found by their ids).
#pragma once

#include "UiHarness.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <utility>

namespace quor::test {

class PageRun {
 public:
  using Page = std::function<void(Ui&, UiContext&, UiActions&)>;
  explicit PageRun(Page page, float scale = 1, ImVec2 display = ImVec2(1280, 3000))
      : h(scale, display), page_(std::move(page)) {}

  static constexpr const char* kWindow = "page-under-test";

  void frame(const std::function<void()>& before = {}) {
    h.frame(1.0f / 60, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, ImGui::GetIO().DisplaySize.y - 20));
      ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
      UiHarness::capture();
      if (before) before();
      page_(h.ui, h.context, actions_);
      ImGui::End();
    });
  }
  static ImGuiID id(const char* label, ImGuiID seed = 0) {
    return ImHashStr(label, 0, seed ? seed : ImGui::FindWindowByName(kWindow)->ID);
  }
  void press(ImGuiID item) {
    frame([&] { ImGui::ActivateItem(item); });
    frame();
    frame();
  }
  // The drawn text of the page (from one frame).
  std::string text() {
    frame();
    return h.text();
  }

  UiHarness h;

 private:
  Page page_;
  UiActions actions_;
};

}  // namespace quor::test
