// The context menu of the library window's track table and what its entries
// do: play, queue, add to a playlist, edit or complete tags, restore the
// previous tags, remove from the queue or the shown playlist. The menu acts
// on the selected rows; in the queue view rows stand for queue entries by
// their entry index (which differs from the row while a search filters).
#pragma once

#include "library_ui/TagRestore.h"
#include "library_ui/ToolWindow.h"

#include <cstddef>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quor {

class Library;
class MediaController;

// What the menu is drawn from, taken from the window's current rows.
struct ContextMenuInput {
  int view = 0;
  std::vector<std::filesystem::path> selected;  // the selected paths in row order
  std::vector<std::filesystem::path> rowPaths;  // every row
  std::vector<size_t> rowEntries;               // queue or playlist entry of every row
  const std::unordered_set<std::string>* selection = nullptr;  // UTF-8 paths
  std::string currentPlaylist;
  std::vector<std::string> playlists;
  bool restoreRunning = false;
};

enum class ContextChoice { None, Play, PlayNext, Append, AddToPlaylist, EditTags, CompleteTags, Restore,
                           RemoveFromQueue, RemoveFromPlaylist };

struct ContextMenuResult {
  ContextChoice choice = ContextChoice::None;
  std::string playlist;  // AddToPlaylist
};

// The entries a view offers.
struct ContextMenuEntries {
  bool playNextAndAppend = true;  // not in the queue view
  bool removeFromQueue = false;   // queue view
  bool removeFromPlaylist = false;  // playlist view
};
ContextMenuEntries contextMenuEntries(int view);

// Draws the items inside the open popup (opened only over a selection).
ContextMenuResult drawContextMenuItems(const ContextMenuInput& input);

// The queue entry "Abspielen" starts from in the queue view: that of the
// first row showing the first selected path.
std::optional<size_t> queuePlayEntry(const ContextMenuInput& input);
// The queue entries to remove, from the last row to the first.
std::vector<size_t> queueEntriesToRemove(const ContextMenuInput& input);
// Removing entry `removed` stops the player only when it is the current
// one and it plays (not while paused).
bool removalStopsPlayback(std::optional<size_t> current, size_t removed, bool playing);
// Every occurrence of a selected path goes.
std::vector<std::filesystem::path> playlistWithout(const std::vector<std::filesystem::path>& entries,
                                                   const std::unordered_set<std::string>& selection);

// Saves a playlist; one that could not be saved leaves its notice, with the
// reason, in the interface's language in `notice` (when given).
bool savePlaylistOrNotice(const Library& library, const std::string& name,
                          const std::vector<std::filesystem::path>& paths, std::string* notice);

// Carries out the media side of a choice (play, queue, playlists). Returns
// whether the rows must be rebuilt. A playlist that could not be saved
// leaves its notice in `notice`.
bool applyContextChoice(MediaController& media, const ContextMenuInput& input, const ContextMenuResult& result,
                        std::string* notice = nullptr);

// The restore job of the menu: one at a time, polled without waiting.
class TagRestoreTask {
 public:
  ~TagRestoreTask();
  bool running() const { return restoreJob.valid(); }
  void start(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& backupDir);
  // A finished job: its files read again into the library and noted in the
  // frame; returns the toast to show, or nothing while none finished.
  std::optional<std::string> poll(Library* library, ToolFrame& frame);

  std::future<RestoreResult> restoreJob;
};

}  // namespace quor
