#include "platform/display_loss.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <exception>

namespace quor {

namespace {

// Xlib's types as its header has them; the library is reached through the
// symbols the window system already loaded, so the program needs no
// X library of its own.
struct Display;
using IoErrorHandler = int (*)(Display*);
using IoErrorExitHandler = void (*)(Display*, void*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using SetIoErrorExitHandler = void (*)(Display*, IoErrorExitHandler, void*);
using GetDisplay = Display* (*)();

std::function<void()>* lossAction = nullptr;
int lossExitCode = 0;
std::atomic<bool> handling{false};

[[noreturn]] void endAfterLoss() {
  if (!handling.exchange(true)) {
    try {
      if (lossAction && *lossAction) (*lossAction)();
    } catch (const std::exception&) {
      // Whatever could be saved is saved; the end comes all the same.
    }
    ::_exit(lossExitCode);
  }
  // Another thread is saving and will end the process.
  for (;;) ::pause();
}

int onIoError(Display*) { endAfterLoss(); }
void onIoErrorExit(Display*, void*) { endAfterLoss(); }

}  // namespace

bool installDisplayLossHandler(std::function<void()> onLoss, int exitCode) {
  auto setHandler = reinterpret_cast<SetIoErrorHandler>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
  if (!setHandler) return false;
  delete lossAction;
  lossAction = new std::function<void()>(std::move(onLoss));
  lossExitCode = exitCode;
  setHandler(&onIoError);
  // Xlib 1.7 and later end the process in a second, per-display handler
  // after the first one returns; it is taken over too, should anything
  // after us put the plain handler back.
  auto setExitHandler = reinterpret_cast<SetIoErrorExitHandler>(::dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
  auto display = reinterpret_cast<GetDisplay>(::dlsym(RTLD_DEFAULT, "glfwGetX11Display"));
  if (setExitHandler && display) {
    if (Display* d = display()) setExitHandler(d, &onIoErrorExit, nullptr);
  }
  return true;
}

}  // namespace quor
