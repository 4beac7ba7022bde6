/*
 * Shows the error by running zenity, or kdialog when zenity is not found, and waits for that
 * process. With neither installed it returns silently.
 */
#include "platform/message_box.h"

#include "platform/process_spawn.h"

#include <cstdlib>

namespace quor {

namespace {

bool hasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x && *x) || (w && *w);
}

}  // namespace

void showErrorBox(const std::string& title, const std::string& text, bool allowDialog) {
  if (!allowDialog || !hasDisplay()) return;
  std::vector<std::string> argv;
  if (findInPath("zenity")) {
    // Without --no-markup, zenity would read characters such as "<" or "&" in the text as markup.
    argv = {"zenity", "--error", "--no-markup", "--title=" + title, "--text=" + text};
  } else if (findInPath("kdialog")) {
    argv = {"kdialog", "--title", title, "--error", text};
  } else {
    return;
  }
  waitProcess(spawnProcess(argv));
}

}  // namespace quor
