#include "library_ui/LibraryWindow.h"

#include <algorithm>
#include <string>

namespace quor {

int LibraryWindow::viewForWord(std::string_view w) {
  if (w == "albums") return 2;
  if (w == "artists") return 1;
  if (w == "genres") return 3;
  if (w == "queue") return 8;
  if (w == "radio" || w == "stations") return 11;
  if (w == "radiosearch") return 13;
  if (w == "incomplete") return 7;
  return 0;
}

void LibraryWindow::open(std::string_view viewWord) {
  open_ = true;
  view_ = viewForWord(viewWord);
}

void LibraryWindow::openTagEditor(const std::vector<std::filesystem::path>& files) {
  tagFiles_ = files;
  tagEditorOpen_ = !files.empty();
}

void LibraryWindow::openAlbumLookupForFolder(const std::filesystem::path& folder) {
  // The folder's own regular files, sorted; which of them are audio files is
  // the lookup's business.
  albumFiles_.clear();
  albumLookupOpen_ = true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec)) albumFiles_.push_back(entry.path());
  }
  std::sort(albumFiles_.begin(), albumFiles_.end());
}

// Nothing to draw yet: the window asks for nothing.
void LibraryWindow::draw(MediaController*, float, float, Actions&) {}

}  // namespace quor
