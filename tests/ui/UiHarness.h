// One interface driven without a window: the program's fonts and theme, a
// synthetic display, clock and input, and the library's state read back.
// One harness at a time (the library context and the fonts are per process).
#pragma once

#include "app/base/Settings.h"
#include "render/View.h"
#include "ui/Ui.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

namespace quor::test {

class UiHarness {
 public:
  explicit UiHarness(float contentScale = 1, ImVec2 display = ImVec2(1280, 720)) : display_(display) {
    ok_ = ui.initHeadless(contentScale);
    if (!ok_) return;
    ImGuiIO& io = ImGui::GetIO();
    // The key map the GLFW backend sets up.
    const int map[][2] = {{ImGuiKey_Tab, GLFW_KEY_TAB},       {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
                          {ImGuiKey_RightArrow, GLFW_KEY_RIGHT}, {ImGuiKey_UpArrow, GLFW_KEY_UP},
                          {ImGuiKey_DownArrow, GLFW_KEY_DOWN}, {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
                          {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN}, {ImGuiKey_Home, GLFW_KEY_HOME},
                          {ImGuiKey_End, GLFW_KEY_END},       {ImGuiKey_Insert, GLFW_KEY_INSERT},
                          {ImGuiKey_Delete, GLFW_KEY_DELETE}, {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
                          {ImGuiKey_Space, GLFW_KEY_SPACE},   {ImGuiKey_Enter, GLFW_KEY_ENTER},
                          {ImGuiKey_Escape, GLFW_KEY_ESCAPE}, {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},
                          {ImGuiKey_A, GLFW_KEY_A},           {ImGuiKey_C, GLFW_KEY_C},
                          {ImGuiKey_V, GLFW_KEY_V},           {ImGuiKey_X, GLFW_KEY_X},
                          {ImGuiKey_Y, GLFW_KEY_Y},           {ImGuiKey_Z, GLFW_KEY_Z}};
    for (const auto& row : map) io.KeyMap[row[0]] = row[1];
    context.view = &view;
    // The library ends a log at the end of every top-level window and hands
    // the text over as clipboard text: collected here for text().
    io.SetClipboardTextFn = [](void* self, const char* text) { static_cast<UiHarness*>(self)->log_ += text; };
    io.ClipboardUserData = this;
  }

  bool ok() const { return ok_; }

  // One frame of `dt` seconds: the interface draws, then `extra` (windows of
  // the test's own), then the frame ends. The texts logged in this frame are
  // kept for text(): from the frame's start to the end of the first window,
  // and whatever a capture() started logs until its window ends.
  UiActions frame(float dt = 1.0f / 60, const std::function<void()>& extra = {}) {
    ImGuiIO& io = ImGui::GetIO();
    ui.prepareFrame(clock_);
    io.DisplaySize = display_;
    io.DeltaTime = dt;
    clock_ += dt;
    context.time = clock_;
    if (beforeNewFrame) beforeNewFrame();
    ImGui::NewFrame();
    log_.clear();
    capture();
    UiActions actions = ui.draw(context);
    if (extra) extra();
    if (ImGui::GetCurrentContext()->LogEnabled) ImGui::LogFinish();
    ImGui::Render();
    return actions;
  }

  // Key `key` (GLFW code) pressed for one frame and then let go.
  UiActions press(int key, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = shift;
    io.KeysDown[key] = true;
    UiActions actions = frame();
    io.KeysDown[key] = false;
    frame();
    io.KeyShift = false;
    return actions;
  }

  void type(const char* utf8) { ImGui::GetIO().AddInputCharactersUTF8(utf8); }
  void mouse(ImVec2 position) { ImGui::GetIO().MousePos = position; }
  void button(int index, bool down) { ImGui::GetIO().MouseDown[index] = down; }
  void click(ImVec2 position) {
    mouse(position);
    frame();
    button(0, true);
    frame();
    button(0, false);
    frame();
  }

  // Starts logging the texts drawn from here on (inside a window: until it ends).
  static void capture() {
    if (!ImGui::GetCurrentContext()->LogEnabled) ImGui::LogToClipboard();
  }
  // Seconds since the start as the context reports them from the next frame on.
  void setTime(double seconds) { clock_ = seconds; }
  // The display from the next frame on (the window made smaller or larger).
  void setDisplay(ImVec2 display) { display_ = display; }
  const std::string& text() const { return log_; }
  static ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }

  // Runs where the platform backend would have set this frame's input.
  std::function<void()> beforeNewFrame;

  Settings settings;
  View view;
  Ui ui;
  UiContext context{.settings = settings};

 private:
  ImVec2 display_;
  bool ok_ = false;
  double clock_ = 0;
  std::string log_;
};

}  // namespace quor::test
