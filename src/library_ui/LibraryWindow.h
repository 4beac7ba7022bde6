// The library window as the start-up options reach it: open it on a view,
// open the tag editor or the album lookup. The window itself is drawn by the
// interface.
#pragma once

#include "library_ui/AlbumLookup.h"
#include "library_ui/TagBatch.h"
#include "library_ui/TagEditor.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

class MediaController;

class LibraryWindow {
 public:
  // What the window asks of the interface in one frame.
  struct Actions {
    bool addMusicFolder = false;
    bool importStations = false;
    bool exportStations = false;
    std::string dialogContext;  // group given to imported stations
    std::string toast;
    bool toggleKaraoke = false;
  };

  // Draws the window and its sub-windows while open, keeping `reserve`
  // pixels free at the bottom of the display.
  void draw(MediaController* media, float scale, float reserve, Actions& actions);

  // "albums" 2, "artists" 1, "genres" 3, "queue" 8, "radio" and "stations"
  // 11, "radiosearch" 13, "incomplete" 7, any other word 0.
  static int viewForWord(std::string_view word);

  void open(std::string_view viewWord);
  void openTagEditor(const std::vector<std::filesystem::path>& files);
  void openAlbumLookupForFolder(const std::filesystem::path& folder);

  bool isOpen() const { return open_; }
  void setOpen(bool open) { open_ = open; }
  // The sub-windows: tag editor, tag batch, album lookup.
  bool tagEditorOpen() const { return tagEditor.editorOpen; }
  bool tagBatchOpen() const { return tagBatch.batchOpen; }
  bool albumLookupOpen() const { return albumLookup.albumOpen; }

  // The tag tools, drawn by draw() while open.
  TagEditor tagEditor;
  TagBatch tagBatch;
  AlbumLookup albumLookup;
  int view() const { return view_; }

 private:
  bool open_ = false;
  int view_ = 0;
};

}  // namespace quor
