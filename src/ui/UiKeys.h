// Keys as the user reads them. GLFW reports key positions of a US keyboard;
// shortcuts follow the labels, so Y and Z swap on a German keyboard and "+"
// is wherever the layout puts it.
#pragma once

struct GLFWwindow;

namespace quor {

// The key code a shortcut sees for the physical `key` whose current label is
// `name` (glfwGetKeyName; null or empty keeps `key`). Letters and the keys labelled + = - , .
// follow the label ("+" and "=" both give Equal); a letter or punctuation
// position whose label is none of these gives -1 (no shortcut); digits,
// function keys, arrows, the keypad and every other key stay as they are.
int labelledKey(int key, const char* name);

// Installs the window's input callbacks: keys pass through labelledKey, then
// everything goes on to the library's GLFW backend. The window facts below
// are read once here and then kept by the window's events.
void installInputCallbacks(GLFWwindow* window);
// Lets go of what installInputCallbacks made (the pointer shapes), before
// the window and GLFW go.
void removeInputCallbacks();

// What the window system last told of the window. Every question to the X
// server is a round trip (about 60 microseconds on a loaded machine, while
// the frame waits), and a frame needs nine such facts: they come with the
// window's events instead, so a frame asks none.
struct WindowFacts {
  bool known = false;  // installInputCallbacks has run
  bool focused = false, hovered = false, iconified = false;
  double cursorX = 0, cursorY = 0;  // window coordinates, as the last motion event gave them
  int width = 0, height = 0;        // the window, in screen coordinates
  int framebufferWidth = 0, framebufferHeight = 0;
};
const WindowFacts& windowFacts();
// Main thread, once a frame after the window's events, with the run time in
// seconds. A window mapped under a resting pointer hears of it through no
// event: four times a second the window system is asked where the pointer is.
void refreshPointerFacts(GLFWwindow* window, double now);
// In place of the library backend's new frame, which asks the window system
// for sizes, focus and pointer every frame: display size, time step, pointer
// and its shape from the kept facts (the shape changed only when it changes).
void beginPlatformFrame(GLFWwindow* window);

// Main thread, after the window's events and right before the library's new
// frame. A key pressed and let go between two frames would never be seen
// down by the library (it reads the key state once a frame): its release is
// held back to this call in the next frame.
void releaseHeldBackKeys();

struct MouseStep;
// Main thread, after the platform backend's new frame and before the
// library's: the mouse buttons of this frame from the queue of presses and
// releases the window reported (one change per button and frame, double
// clicks by the time between the presses).
void applyQueuedMouseButtons();
// The same for one step of a queue (also for tests without a window).
void applyMouseStep(const MouseStep& step);
// Called by beginPlatformFrame. When the window system says the pointer is
// over the window (`pointerInWindow`, at `x`, `y` in window coordinates) and
// the library has no position, this gives it one, so that what lies under
// the pointer counts as hovered (the idle rule's longer wait over a window
// among it), also under a resting pointer that no event reported.
void supplyPointerPosition(bool pointerInWindow, double x, double y);

}  // namespace quor
