#include "ui/UiKeys.h"

#include "ui/MouseQueue.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <bitset>
#include <cfloat>
#include <vector>

namespace quor {

namespace {

bool followsLabel(int key) {
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return true;
  switch (key) {
    case GLFW_KEY_APOSTROPHE:
    case GLFW_KEY_COMMA:
    case GLFW_KEY_MINUS:
    case GLFW_KEY_PERIOD:
    case GLFW_KEY_SLASH:
    case GLFW_KEY_SEMICOLON:
    case GLFW_KEY_EQUAL:
    case GLFW_KEY_LEFT_BRACKET:
    case GLFW_KEY_BACKSLASH:
    case GLFW_KEY_RIGHT_BRACKET:
    case GLFW_KEY_GRAVE_ACCENT:
    case GLFW_KEY_WORLD_1:
    case GLFW_KEY_WORLD_2: return true;
    default: return false;
  }
}

// Keys whose physical code a shortcut reads: a position labelled otherwise
// must not stand in for them.
bool isShortcutKey(int key) {
  return (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) || key == GLFW_KEY_EQUAL || key == GLFW_KEY_MINUS ||
         key == GLFW_KEY_COMMA || key == GLFW_KEY_PERIOD;
}

struct HeldRelease {
  GLFWwindow* window;
  int key, scancode, mods;
};
struct KeyEvent {
  GLFWwindow* window;
  int key, scancode, action, mods;
  unsigned frame = 0;  // the frame whose events it came with
};
unsigned gFrame = 0;
std::bitset<512> gPressedThisFrame;
std::bitset<512> gTappedThisFrame;  // pressed and let go within this frame's events
std::bitset<512> gPostponed;        // has events waiting in gLater
std::vector<HeldRelease> gHeldReleases;  // let go in this frame's events
std::vector<HeldRelease> gDueReleases;   // held back in the previous frame
// A second tap of a key within one frame (a slow frame, a fast hand) would
// merge with the first: it and whatever follows for that key wait for the
// frames after, so that each tap is seen down by a frame of its own.
std::vector<KeyEvent> gLater;

void handleKey(const KeyEvent& e) {
  if (e.key < 512) {
    const size_t k = static_cast<size_t>(e.key);
    if (gTappedThisFrame.test(k) || gPostponed.test(k)) {
      gPostponed.set(k);
      gLater.push_back(e);
      gLater.back().frame = gFrame;
      return;
    }
    if (e.action == GLFW_PRESS) gPressedThisFrame.set(k);
    if (e.action == GLFW_RELEASE && gPressedThisFrame.test(k)) {
      gTappedThisFrame.set(k);
      gHeldReleases.push_back({e.window, e.key, e.scancode, e.mods});
      return;
    }
  }
  ImGui_ImplGlfw_KeyCallback(e.window, e.key, e.scancode, e.action, e.mods);
}

void onKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
  const int mapped = labelledKey(key, glfwGetKeyName(key, scancode));
  if (mapped < 0) return;
  handleKey({window, mapped, scancode, action, mods, gFrame});
}

MouseQueue gMouse;
WindowFacts gFacts;
double gNextPointerQuestion = 0;
double gLastFrameTime = 0;

// The pointer shapes of the library's cursors (GLFW 3.3 has these five; the
// others show the arrow, as in the library's backend), and the one shown.
std::array<GLFWcursor*, ImGuiMouseCursor_COUNT> gCursors{};
int gShownCursor = -2;  // ImGuiMouseCursor_None (-1) hides it; -2: none set yet

// The pointer as the events move it, so that a press carries the place where
// it happened rather than where the pointer is when the frame comes. Motion
// is reported only over the window, or while a button held down there.
void onCursorPos(GLFWwindow*, double x, double y) {
  gFacts.cursorX = x;
  gFacts.cursorY = y;
}

void onCursorEnter(GLFWwindow* window, int entered) {
  gFacts.hovered = entered == GLFW_TRUE;
  ImGui_ImplGlfw_CursorEnterCallback(window, entered);
}

void onFocus(GLFWwindow* window, int focused) {
  gFacts.focused = focused == GLFW_TRUE;
  ImGui_ImplGlfw_WindowFocusCallback(window, focused);
}

void onIconify(GLFWwindow*, int iconified) { gFacts.iconified = iconified == GLFW_TRUE; }

void onWindowSize(GLFWwindow*, int width, int height) {
  gFacts.width = width;
  gFacts.height = height;
}

void onFramebufferSize(GLFWwindow*, int width, int height) {
  gFacts.framebufferWidth = width;
  gFacts.framebufferHeight = height;
}

void askWindowSystem(GLFWwindow* window) {
  gFacts.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE;
  gFacts.hovered = glfwGetWindowAttrib(window, GLFW_HOVERED) == GLFW_TRUE;
  gFacts.iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
  glfwGetCursorPos(window, &gFacts.cursorX, &gFacts.cursorY);
  glfwGetWindowSize(window, &gFacts.width, &gFacts.height);
  glfwGetFramebufferSize(window, &gFacts.framebufferWidth, &gFacts.framebufferHeight);
}

bool anyMouseButtonHeld(GLFWwindow* window) {
  // GLFW keeps the buttons from the events: no question to the window system.
  for (int b = GLFW_MOUSE_BUTTON_1; b <= GLFW_MOUSE_BUTTON_5; ++b) {
    if (glfwGetMouseButton(window, b) == GLFW_PRESS) return true;
  }
  return false;
}

void showCursor(GLFWwindow* window) {
  const ImGuiIO& io = ImGui::GetIO();
  if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) ||
      glfwGetInputMode(window, GLFW_CURSOR) == GLFW_CURSOR_DISABLED)
    return;
  const ImGuiMouseCursor wanted = io.MouseDrawCursor ? ImGuiMouseCursor_None : ImGui::GetMouseCursor();
  if (wanted == gShownCursor) return;
  gShownCursor = wanted;
  if (wanted == ImGuiMouseCursor_None) {
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    return;
  }
  GLFWcursor* shape = wanted >= 0 && wanted < ImGuiMouseCursor_COUNT ? gCursors[static_cast<size_t>(wanted)] : nullptr;
  glfwSetCursor(window, shape ? shape : gCursors[ImGuiMouseCursor_Arrow]);
  glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

void onMouseButton(GLFWwindow* window, int button, int action, int mods) {
  ImGui_ImplGlfw_MouseButtonCallback(window, button, action, mods);
  if (action != GLFW_PRESS && action != GLFW_RELEASE) return;
  gMouse.add(button, action == GLFW_PRESS, glfwGetTime(), static_cast<float>(gFacts.cursorX),
             static_cast<float>(gFacts.cursorY));
}

}  // namespace

int labelledKey(int key, const char* name) {
  // Without a label (no layout information) the position is all there is.
  if (!followsLabel(key) || !name || name[0] == 0) return key;
  if (name[1] == 0) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return GLFW_KEY_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') return GLFW_KEY_A + (c - 'A');
    switch (c) {
      case '+':
      case '=': return GLFW_KEY_EQUAL;
      case '-': return GLFW_KEY_MINUS;
      case ',': return GLFW_KEY_COMMA;
      case '.': return GLFW_KEY_PERIOD;
      default: break;
    }
  }
  return isShortcutKey(key) ? -1 : key;
}

void releaseHeldBackKeys() {
  // The events of this frame are in: releases held back last frame go out now,
  // this frame's wait for the next one, so this frame sees their keys down.
  std::bitset<512> releasedNow;
  for (const HeldRelease& r : gDueReleases) {
    ImGui_ImplGlfw_KeyCallback(r.window, r.key, r.scancode, GLFW_RELEASE, r.mods);
    releasedNow.set(static_cast<size_t>(r.key));
  }
  // Taps postponed in earlier frames join this frame's events, in their
  // order, except for a key let go just above: this frame must see it up
  // before its next press.
  std::vector<KeyEvent> later;
  later.swap(gLater);
  gPostponed = releasedNow;
  for (const KeyEvent& e : later) {
    const size_t k = static_cast<size_t>(e.key);
    if (gPostponed.test(k) || e.frame >= gFrame) {
      gPostponed.set(k);
      gLater.push_back(e);
    } else {
      handleKey(e);
    }
  }
  gDueReleases.swap(gHeldReleases);
  gHeldReleases.clear();
  gPressedThisFrame.reset();
  gTappedThisFrame.reset();
  gPostponed.reset();
  for (const KeyEvent& e : gLater) gPostponed.set(static_cast<size_t>(e.key));
  ++gFrame;
}

void applyMouseStep(const MouseStep& step) {
  ImGuiIO& io = ImGui::GetIO();
  if (step.hasPosition) io.MousePos = ImVec2(step.x, step.y);
  // The library tells a double click by the time of its own frame clock since
  // the last press: a repeat is dated to the coming frame, a first press far
  // back, whatever the frames in between took.
  const double coming = ImGui::GetTime() + io.DeltaTime;
  for (int b = 0; b < kQueuedMouseButtons; ++b) {
    io.MouseDown[b] = step.down[b];
    if (!step.pressed[b]) continue;
    if (step.repeat[b]) {
      io.MouseClickedTime[b] = coming;
      io.MouseClickedPos[b] = io.MousePos;
    } else {
      io.MouseClickedTime[b] = -1e30;
    }
  }
}

void applyQueuedMouseButtons() {
  const ImGuiIO& io = ImGui::GetIO();
  applyMouseStep(gMouse.next(io.MouseDoubleClickTime, io.MouseDoubleClickMaxDist));
}

void supplyPointerPosition(bool pointerInWindow, double x, double y) {
  ImGuiIO& io = ImGui::GetIO();
  if (pointerInWindow && !ImGui::IsMousePosValid(&io.MousePos))
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
}

void installInputCallbacks(GLFWwindow* window) {
  removeInputCallbacks();
  askWindowSystem(window);
  gFacts.known = true;
  gNextPointerQuestion = 0;
  gLastFrameTime = 0;
  gShownCursor = -2;
  gCursors[ImGuiMouseCursor_Arrow] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
  gCursors[ImGuiMouseCursor_TextInput] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
  gCursors[ImGuiMouseCursor_ResizeNS] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
  gCursors[ImGuiMouseCursor_ResizeEW] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
  gCursors[ImGuiMouseCursor_Hand] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
  glfwSetWindowFocusCallback(window, onFocus);
  glfwSetCursorEnterCallback(window, onCursorEnter);
  glfwSetWindowIconifyCallback(window, onIconify);
  glfwSetWindowSizeCallback(window, onWindowSize);
  glfwSetFramebufferSizeCallback(window, onFramebufferSize);
  glfwSetCursorPosCallback(window, onCursorPos);
  glfwSetMouseButtonCallback(window, onMouseButton);
  glfwSetScrollCallback(window, ImGui_ImplGlfw_ScrollCallback);
  glfwSetKeyCallback(window, onKey);
  glfwSetCharCallback(window, ImGui_ImplGlfw_CharCallback);
  glfwSetMonitorCallback(ImGui_ImplGlfw_MonitorCallback);
}

void removeInputCallbacks() {
  for (GLFWcursor*& c : gCursors) {
    if (c) glfwDestroyCursor(c);
    c = nullptr;
  }
  gFacts = {};
}

const WindowFacts& windowFacts() { return gFacts; }

void refreshPointerFacts(GLFWwindow* window, double now) {
  if (!gFacts.known || now < gNextPointerQuestion) return;
  gNextPointerQuestion = now + 0.25;
  gFacts.hovered = glfwGetWindowAttrib(window, GLFW_HOVERED) == GLFW_TRUE;
  // Focused, the pointer counts also where it moves outside (the idle rule).
  if (gFacts.hovered || gFacts.focused) glfwGetCursorPos(window, &gFacts.cursorX, &gFacts.cursorY);
}

void beginPlatformFrame(GLFWwindow* window) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(gFacts.width), static_cast<float>(gFacts.height));
  if (gFacts.width > 0 && gFacts.height > 0) {
    io.DisplayFramebufferScale = ImVec2(static_cast<float>(gFacts.framebufferWidth) / static_cast<float>(gFacts.width),
                                        static_cast<float>(gFacts.framebufferHeight) / static_cast<float>(gFacts.height));
  }
  const double now = glfwGetTime();
  io.DeltaTime = gLastFrameTime > 0 && now > gLastFrameTime ? static_cast<float>(now - gLastFrameTime) : 1.0f / 60.0f;
  gLastFrameTime = now;
  // Dragging out of the window with a button held there (the motion events
  // go on then), or over it: where the last event put the pointer.
  const bool dragging = gFacts.focused && anyMouseButtonHeld(window);
  io.MousePos = dragging ? ImVec2(static_cast<float>(gFacts.cursorX), static_cast<float>(gFacts.cursorY))
                         : ImVec2(-FLT_MAX, -FLT_MAX);
  supplyPointerPosition(gFacts.hovered, gFacts.cursorX, gFacts.cursorY);
  // No gamepad: the library's navigation inputs are filled anew each frame.
  std::fill(std::begin(io.NavInputs), std::end(io.NavInputs), 0.0f);
  showCursor(window);
}

}  // namespace quor
