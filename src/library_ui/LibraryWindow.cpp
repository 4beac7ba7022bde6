#include "library_ui/LibraryWindow.h"

#include "audio/MediaController.h"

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

void LibraryWindow::openTagEditor(const std::vector<std::filesystem::path>& files) { tagEditor.open(files); }

void LibraryWindow::openAlbumLookupForFolder(const std::filesystem::path& folder) { albumLookup.openForFolder(folder); }

// Only the tag tools so far.
void LibraryWindow::draw(MediaController* media, float scale, float, Actions&) {
  ToolFrame frame;
  frame.library = media ? &media->library : nullptr;
  frame.scale = scale;
  if (tagEditor.editorOpen) tagEditor.draw(frame);
  if (tagBatch.batchOpen) tagBatch.draw(frame);
  if (albumLookup.albumOpen) albumLookup.draw(frame);
}

}  // namespace quor
