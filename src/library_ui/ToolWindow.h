// What the three tag tool windows (editor, batch completion, album lookup)
// share: the frame they are drawn in and their placement.
#pragma once

#include <filesystem>
#include <vector>

namespace quor {

class Library;

struct ToolFrame {
  Library* library = nullptr;  // backups folder and re-reading written files; may be null
  float scale = 1.0f;
  // Files whose tags may have changed this frame: the host drops their
  // thumbnails and rebuilds its rows.
  std::vector<std::filesystem::path> touched;
  bool rowsChanged = false;
};

// The backup folder of the library, empty without one.
std::filesystem::path tagBackupFolder(const Library* library);

// Before the window begins: centred and sized to min(display - 24 s, w x h)
// the first time it is shown in a run, kept between min(display, minW x
// minH) and the display.
void placeToolWindow(bool& shownBefore, float w, float h, float minW, float minH, float s);
// A title at the heading size.
void toolTitle(const char* text);

}  // namespace quor
