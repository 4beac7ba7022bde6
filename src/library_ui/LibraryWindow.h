// The library window: a browser over the music library with a sidebar of
// views (all tracks, artists, albums, genres, history, the play queue,
// playlists, music folders, radio), a search field, a track table or album
// grid, and the operations that hand tracks to the queue and to playlists.
//
// The model (rows, groups, album cards, sort orders, selection) is rebuilt
// only when its key changes; rows of the library views point into the
// snapshot the window holds, rows of the queue and playlist views into owned
// copies. Main thread only; thumbnails load on the cache's own worker.
#pragma once

#include "app/base/TextUtil.h"

#include "library/Library.h"
#include "library_ui/AlbumLookup.h"
#include "library_ui/LibraryContextMenu.h"
#include "library_ui/TagBatch.h"
#include "library_ui/TagEditor.h"
#include "radio/views/RadioViews.h"
#include "ui/ThumbnailCache.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace quor {

class MediaController;

// The view numbers of the window.
using LibraryView = int;
inline constexpr LibraryView kViewAll = 0;
inline constexpr LibraryView kViewArtists = 1;
inline constexpr LibraryView kViewAlbums = 2;
inline constexpr LibraryView kViewGenres = 3;
inline constexpr LibraryView kViewRecentlyAdded = 4;
inline constexpr LibraryView kViewRecentlyPlayed = 5;
inline constexpr LibraryView kViewMostPlayed = 6;
inline constexpr LibraryView kViewIncomplete = 7;
inline constexpr LibraryView kViewQueue = 8;
inline constexpr LibraryView kViewPlaylist = 9;
inline constexpr LibraryView kViewMusicFolders = 10;
inline constexpr LibraryView kViewFavorites = 11;
inline constexpr LibraryView kViewRecentStations = 12;
inline constexpr LibraryView kViewStationSearch = 13;

struct GroupEntry {
  std::string name;  // may be empty: the tracks without a name
  int count = 0;
};

struct AlbumCard {
  std::string key;
  std::string album;
  std::string artist;
  std::string year;
  std::filesystem::path coverPath;
  int trackCount = 0;
};

// "%ld:%02ld" below an hour, else "%ld:%02ld:%02ld"; "0:00" for anything not
// finite or below zero.
std::string formatDuration(double seconds);
// Album artist (artist when empty), "\n", album.
std::string albumKey(const LibraryTrack& track);
// A–Z lowered, unsigned bytes, the empty text last.
int compareText(std::string_view a, std::string_view b);

// Moves the playlist file of `from` to the file of `to`, both by the
// library's playlist path; refuses (false) when the target exists, in one
// step with the move.
bool renamePlaylist(const Library& library, std::string_view from, std::string_view to);
bool deletePlaylist(const Library& library, std::string_view name);

// A single click on an album card opens it only once the double-click time
// has passed without a second click.
bool albumClickDue(double now, double clickTime, double doubleClickTime);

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

  LibraryWindow() = default;
  LibraryWindow(const LibraryWindow&) = delete;
  LibraryWindow& operator=(const LibraryWindow&) = delete;

  // "albums" 2, "artists" 1, "genres" 3, "queue" 8, "radio" and "stations"
  // 11, "radiosearch" 13, "incomplete" 7, any other word 0.
  static int viewForWord(std::string_view word);

  void open(std::string_view viewName);
  void draw(MediaController& media, float uiScale, float bottomReserve, Actions& actions);
  // The interface's entry: nothing without a media controller.
  void draw(MediaController* media, float uiScale, float bottomReserve, Actions& actions) {
    if (media) draw(*media, uiScale, bottomReserve, actions);
  }
  // Rebuilds the model when its key changed. With `now` (seconds, the
  // interface clock) library changes are taken at most every
  // kLibraryPollSeconds unless the key changed; without it at once. A new
  // snapshot that only changed plays or gains is taken in place: the rows
  // keep their order and show the new values.
  void rebuildRows(MediaController& media, double now = -1);
  bool rowMatches(const LibraryTrack& track, bool karaokeFilter) const;
  void makeQueueRows(const std::vector<std::filesystem::path>& paths);
  bool compareRows(const LibraryTrack& a, const LibraryTrack& b) const;
  std::vector<std::filesystem::path> visiblePaths() const;
  std::vector<std::filesystem::path> selectedPaths() const;

  // The index of the queue or playlist entry that row i shows (views 8 and
  // 9), which differs from i while a search text filters the list; i itself
  // in the library views.
  size_t entryIndex(size_t row) const;
  // The selection rules of a left click on row i.
  void clickRow(size_t row, bool ctrl, bool shift);
  // A right click: an unselected row becomes the only selected one.
  void rightClickRow(size_t row);
  // A double click on row i: plays its queue entry in the queue view, else
  // the listed tracks from row i on, in list order.
  void playRow(MediaController& media, size_t row);
  // A row of the queue or playlist dropped on another; refused (false)
  // while a search text filters the list.
  bool moveListRow(MediaController& media, size_t from, size_t to);
  // Library rows dropped on a playlist: its entries, then the selected rows
  // (duplicates kept).
  void dropOnPlaylist(MediaController& media, const std::string& name);
  // "+ Neue Playlist": an empty list of that name, shown once it is written;
  // false (and the notice) when it could not be.
  bool createPlaylist(Library& library, const std::string& name);
  // The search field's text: searchText follows the buffer, folded as the
  // phone's search folds (foldForSearch).
  void setSearch(std::string_view text);

  // The tag tool windows and the context menu (the radio view draws nothing
  // yet).
  void openTagEditor(const std::vector<std::filesystem::path>& files);
  void openAlbumLookupForFolder(const std::filesystem::path& folder);
  void openTagBatch(const std::vector<std::filesystem::path>& paths);
  void openAlbumLookup(const std::vector<std::filesystem::path>& paths, const std::string& album,
                       const std::string& artist);
  void drawTagEditor(MediaController& media);
  void drawTagBatch(MediaController& media);
  void drawAlbumLookup(MediaController& media);
  void drawRadioView(MediaController& media, Actions& actions);
  // The context menu acts on the rows selected when it opened: taken once
  // then, as a copy of every selected path each frame costs milliseconds
  // over a large library.
  void openContextMenu();
  void drawContextMenu(MediaController& media);
  size_t radioStationCount(MediaController& media) const;

  bool isOpen() const { return windowOpen; }
  void setOpen(bool open) { windowOpen = open; }
  bool tagEditorOpen() const { return tagEditor.editorOpen; }
  bool tagBatchOpen() const { return tagBatch.batchOpen; }
  bool albumLookupOpen() const { return albumLookup.albumOpen; }

  // The tag tools and the restore job of the context menu.
  TagEditor tagEditor;
  TagBatch tagBatch;
  AlbumLookup albumLookup;
  TagRestoreTask restoreTask;
  std::vector<std::filesystem::path> menuSelection;  // in row order
  // The interface scale seen at all: tool windows shown before the window
  // was ever opened take it instead of 1.0, or their fonts would overflow.
  bool uiScaleKnown = false;

  // [SECTION] Model
  bool windowOpen = false;
  float uiScale = 1.0f;
  int view = kViewAll;
  std::string searchText;
  char searchBuffer[128] = {};
  std::string selectedGroup;
  // "(unbekannt)" chosen: the tracks whose artist or genre is empty.
  bool selectedUnknown = false;
  std::string selectedAlbum;
  std::string currentPlaylist;
  char newPlaylistBuffer[96] = {};
  // A failure to tell, handed to the interface as a toast by the next draw.
  std::string notice;
  std::shared_ptr<const LibrarySnapshot> snapshot;
  std::vector<LibraryTrack> listRows;
  std::vector<const LibraryTrack*> rows;
  std::vector<GroupEntry> groups;
  std::vector<AlbumCard> albums;
  std::string rowKey;
  int sortColumn = 2;
  bool sortAscending = true;
  bool rowsDirty = true;
  // The snapshot the rows were built from: its generations, when it was
  // taken, how often the rows were built anew, and their summed duration.
  static constexpr double kLibraryPollSeconds = 0.25;
  uint64_t snapshotGeneration = 0;
  uint64_t snapshotTracksGeneration = 0;
  uint64_t builtGeneration = 0;
  uint64_t builtTracksGeneration = 0;
  double snapshotTakenAt = -1e300;
  long rowBuilds = 0;
  double rowsSeconds = 0;
  // Frees a snapshot the rows left; joined when replaced and at the end.
  std::jthread releaser;
  std::unordered_set<std::string> selection;
  int selectionAnchor = -1;
  size_t queueSizeAtBuild = 0;
  std::optional<size_t> queueCurrentAtBuild;
  ThumbnailCache thumbnails;
  RadioViews radio;  // the radio views and the station editor

  // A card clicked once, opened when no second click follows in time.
  std::string pendingAlbum;
  double pendingAlbumTime = 0;

 private:
  void fillRows(MediaController& media, bool listView, bool karaokeFilter);
  void drawSidebar(MediaController& media);
  void drawSidebarEntry(const char* label, int viewNumber, long count);
  void drawFoldersEntry(MediaController& media);
  // The current view's name as the sidebar shows it (a playlist's own name).
  std::string viewLabel() const;
  void drawViewHeader(MediaController& media, Actions& actions);
  void drawMusicFolders(MediaController& media, Actions& actions);
  void drawFooter(MediaController& media);
  void drawGroupList(const char* id, const std::vector<GroupEntry>& entries, const std::string& chosen);
  void drawAlbumGrid(MediaController& media);
  void drawTrackTable(MediaController& media, const char* id, bool listMode);
  void playAlbum(MediaController& media, const std::string& key);

  bool shownBefore_ = false;
  // The view (and playlist) the search text was typed in.
  std::string searchScope_;
};

}  // namespace quor
