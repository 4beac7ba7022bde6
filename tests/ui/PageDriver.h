// One settings page drawn in a tall window of its own, driven by the
// library's keyboard focus (to find and press controls) and the mouse.
#pragma once

#include "UiHarness.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <utility>

namespace quor::test {

inline constexpr const char* kPageWindow = "page-under-test";

// Draws one page in a tall window of its own, so nothing is clipped and the
// ids of its controls are those of that window.
class PageDriver {
 public:
  using Page = std::function<void(Ui&, UiContext&, UiActions&)>;
  explicit PageDriver(Page page, float scale = 1) : h(scale, ImVec2(1280, 4000)), page_(std::move(page)) {}

  UiActions frame(const std::function<void()>& before = {}) {
    UiActions pageActions;
    h.frame(1.0f / 60, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, 3900));
      ImGui::Begin(kPageWindow, nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
      UiHarness::capture();
      if (before) before();
      page_(h.ui, h.context, pageActions);
      ImGui::End();
    });
    return pageActions;
  }

  static ImGuiID windowId() { return ImGui::FindWindowByName(kPageWindow)->ID; }
  static ImGuiID id(const char* label, ImGuiID seed = 0) { return ImHashStr(label, 0, seed ? seed : windowId()); }
  static ImGuiID scope(int n, ImGuiID seed = 0) { return ImHashData(&n, sizeof n, seed ? seed : windowId()); }
  static ImGuiID scope(const char* s, ImGuiID seed = 0) { return id(s, seed); }

  // A press of the button, check box or radio button with that id.
  UiActions press(ImGuiID item) {
    frame([&] { ImGui::ActivateItem(item); });
    const UiActions actions = frame();
    frame();
    return actions;
  }
  // The screen rectangle of the control with that id (where keyboard
  // focus puts it).
  ImRect rectOf(ImGuiID item) {
    frame([&] { ImGui::ActivateItem(item); });
    frame();
    ImGuiWindow* w = ImGui::FindWindowByName(kPageWindow);
    ImRect r = w->NavRectRel[0];
    r.Translate(w->DC.CursorStartPos);  // kept relative to the content's start
    h.frame();  // the page is not drawn: the control lets go
    return r;
  }
  // A mouse click (or two) at `at`; the requests of those frames.
  UiActions clickAt(ImVec2 at, bool ctrl = false, bool twice = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    // A real move: keyboard focus keeps the mouse from hovering until then.
    h.mouse(ImVec2(at.x + 3, at.y + 1));
    frame();
    h.mouse(at);
    frame();
    UiActions all;
    auto collect = [&all](const UiActions& a) {
      if (a.sleepMinutes != -1) all.sleepMinutes = a.sleepMinutes;
      all.startExport |= a.startExport;
      all.toggleFullscreen |= a.toggleFullscreen;
    };
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      h.button(0, true);
      collect(frame());
      h.button(0, false);
      collect(frame());
    }
    io.KeyCtrl = false;
    return all;
  }
  // Types `text` into the slider or drag field with that id (its text input,
  // opened by a Ctrl click), with Ctrl held while typing when asked.
  void type(ImGuiID item, const char* text, bool ctrlWhileTyping = false) {
    const ImRect r = rectOf(item);
    clickAt(r.GetCenter(), true);
    ImGui::GetIO().KeyCtrl = ctrlWhileTyping;
    h.type(text);
    frame();
    ImGui::GetIO().KeyCtrl = false;
    h.frame();
    h.mouse(ImVec2(-100, -100));
    frame();
  }
  // Opens the combo with that id and picks the entry labelled `label`.
  void choose(ImGuiID combo, const char* label) {
    frame([&] { ImGui::ActivateItem(combo); });
    frame();
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
    ASSERT_NE(popup, nullptr);
    const ImGuiID entry = ImHashStr(label, 0, popup->ID);
    frame([&] { ImGui::ActivateItem(entry); });
    frame();
    frame();
  }
  std::string text() {
    frame();
    return h.text();
  }

  UiHarness h;

 private:
  Page page_;
};

}  // namespace quor::test
