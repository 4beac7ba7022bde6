// The X server going away under the program (a crashed session, a lost
// ssh -X, a stopped Xvfb). Xlib then calls its I/O error handler and ends
// the process with exit(), which runs the static destructors while a frame
// is half drawn (the interface's font atlas asserts in its destructor while
// the frame holds it). This takes that path over.
#pragma once

#include <functional>

namespace quor {

// After the window system has opened the display: when the connection
// breaks, `onLoss` runs on the thread whose X call failed (it must touch
// neither OpenGL nor the window system), then the process ends at once with
// `exitCode`, without destructors. A second thread that fails meanwhile
// waits for that end. False when no X library is loaded in the process.
bool installDisplayLossHandler(std::function<void()> onLoss, int exitCode = 0);

}  // namespace quor
