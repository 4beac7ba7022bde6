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
// everything goes on to the library's GLFW backend.
void installInputCallbacks(GLFWwindow* window);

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
// Main thread, at the same place. The library's backend knows the pointer
// only while the window has the focus or after the window system reported
// the pointer entering it; a window mapped under a resting pointer, or one
// whose focus went to another program, gets neither. When the window system
// says the pointer is over the window (`pointerInWindow`, at `x`, `y` in
// window coordinates) and the library has no position, this gives it one, so
// that what lies under the pointer counts as hovered (the idle rule's longer
// wait over a window among it).
void supplyPointerPosition(bool pointerInWindow, double x, double y);

}  // namespace quor
