// The asynchronous file dialog: one detached thread per dialog, its answer
// handed over through a shared state the frame loop polls.
#include "ui/AsyncFileDialog.h"

#include "platform/file_dialog.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <thread>

namespace quor {

const std::vector<std::string>& dialogAudioExtensions() {
  static const std::vector<std::string> extensions{".mp3", ".flac", ".wav", ".ogg", ".oga",
                                                   ".opus", ".m4a", ".aac", ".mp4"};
  return extensions;
}

namespace {

struct StartRecord {
  std::shared_ptr<AsyncFileDialog::State> state;
  uint64_t owner = 0;
  FileDialogKind kind = FileDialogKind::AudioFiles;
  unsigned endsAtOpen = 0;
};

void fileDialogThread(StartRecord record) {
  std::vector<std::filesystem::path> paths = runFileDialog(record.owner, record.kind, dialogAudioExtensions(), record.endsAtOpen);
  std::lock_guard lock(record.state->mutex);
  record.state->paths = std::move(paths);
  record.state->done = true;
}

}  // namespace

AsyncFileDialog::~AsyncFileDialog() {
  if (state) endFileDialogs();
}

bool AsyncFileDialog::open(void* nativeWindow, int kind) {
  if (state) return false;
  if (kind < 0 || kind > 3) return false;
  uint64_t owner = 0;
  // The X11 id is read here: GLFW's native calls belong to the main thread.
  if (nativeWindow)
    owner = glfwGetX11Window(static_cast<GLFWwindow*>(nativeWindow));
  state = std::make_shared<State>();
  std::thread(fileDialogThread, StartRecord{state, owner, static_cast<FileDialogKind>(kind), fileDialogEnds()}).detach();
  return true;
}

bool AsyncFileDialog::takeResult(std::vector<std::filesystem::path>& paths) {
  if (!state) return false;
  {
    std::lock_guard lock(state->mutex);
    if (!state->done) return false;
    paths = std::move(state->paths);
  }
  state.reset();
  return true;
}

}  // namespace quor
