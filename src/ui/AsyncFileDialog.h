// The one file dialog of the program, run on a thread of its own so that the
// frame loop goes on while the user chooses.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quor {

// The player's playable extensions in the order the audio filter lists them.
const std::vector<std::string>& dialogAudioExtensions();

class AsyncFileDialog {
 public:
  // Shared between the dialog thread and the owner.
  struct State {
    std::mutex mutex;
    std::vector<std::filesystem::path> paths;  // final once done is set
    bool done = false;
  };

  AsyncFileDialog() = default;
  ~AsyncFileDialog();  // ends a helper dialog still open
  AsyncFileDialog(const AsyncFileDialog&) = delete;
  AsyncFileDialog& operator=(const AsyncFileDialog&) = delete;

  // nativeWindow: the GLFW window the dialog belongs to (may be null).
  // kind: 0 open audio files, 1 pick folders, 2 open station lists,
  // 3 save a station list. False, with no effect, while a dialog is open
  // or its result has not been taken.
  bool open(void* nativeWindow, int kind);
  bool isOpen() const { return state != nullptr; }
  // True once, when the open dialog has finished; `paths` gets its choice
  // (empty after a cancel). The dialog is free again afterwards.
  bool takeResult(std::vector<std::filesystem::path>& paths);

  std::shared_ptr<State> state;
};

}  // namespace quor
