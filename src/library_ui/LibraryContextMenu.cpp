// Index:
//   [SECTION] Decisions
//   [SECTION] Menu
//   [SECTION] Carrying out
//   [SECTION] Restore job
#include "library_ui/LibraryContextMenu.h"

#include "app/base/Log.h"
#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "library/Library.h"
#include "library/TagFields.h"

#include <imgui.h>

#include <chrono>
#include <random>

namespace quor {

namespace fs = std::filesystem;

namespace {
// These values are compared with input.view. Both views have a remove entry of their own, and the
// queue view also plays in its own way.
constexpr int kQueueView = 8;
constexpr int kPlaylistView = 9;

bool isSelected(const ContextMenuInput& input, const fs::path& path) {
  // The selection holds UTF-8 paths, not rows, so a file listed twice counts as selected in both
  // rows. A null selection selects nothing.
  return input.selection && input.selection->count(pathUtf8(path)) > 0;
}

size_t entryOf(const ContextMenuInput& input, size_t row) {
  // Translates a shown row into its entry in the queue. With rowEntries {4, 1}, row 0 is entry 4;
  // row 2 lies beyond the list and stands for entry 2, so an empty list means rows and entries
  // agree.
  return row < input.rowEntries.size() ? input.rowEntries[row] : row;
}
}  // namespace

// [SECTION] Decisions

ContextMenuEntries contextMenuEntries(int view) {
  ContextMenuEntries e;
  // View 8 gets only the queue removal, view 9 gets these two entries and the playlist removal,
  // and other views get just these two.
  e.playNextAndAppend = view != kQueueView;
  e.removeFromQueue = view == kQueueView;
  e.removeFromPlaylist = view == kPlaylistView;
  return e;
}

std::optional<size_t> queuePlayEntry(const ContextMenuInput& input) {
  if (input.selected.empty()) return std::nullopt;
  // Looks for the first selected path from the top, so for a file queued twice the upper row is
  // the one played.
  for (size_t row = 0; row < input.rowPaths.size(); ++row)
    if (input.rowPaths[row] == input.selected[0]) return entryOf(input, row);
  return std::nullopt;
}

std::vector<size_t> queueEntriesToRemove(const ContextMenuInput& input) {
  std::vector<size_t> out;
  // Runs from the last row to the first, and the decrement inside the condition ends the loop at
  // zero without wrapping. Selected rows 1 and 3 give {3, 1} when rows equal entries: removing
  // entry 3 first leaves entry 1 in its place.
  for (size_t row = input.rowPaths.size(); row-- > 0;)
    if (isSelected(input, input.rowPaths[row])) out.push_back(entryOf(input, row));
  return out;
}

bool removalStopsPlayback(std::optional<size_t> current, size_t removed, bool playing) {
  // Both indexes must be from before the removal, as later entries move up afterwards.
  return current && *current == removed && playing;
}

std::vector<fs::path> playlistWithout(const std::vector<fs::path>& entries, const std::unordered_set<std::string>& selection) {
  std::vector<fs::path> out;
  // Drops each occurrence of a selected path and keeps the order of the rest: {a, b, a} without
  // {a} gives {b}.
  for (const auto& p : entries)
    if (!selection.count(pathUtf8(p))) out.push_back(p);
  return out;
}

// [SECTION] Menu

ContextMenuResult drawContextMenuItems(const ContextMenuInput& input) {
  // Without a click the default choice is returned. The playlist name is filled in only together
  // with AddToPlaylist.
  ContextMenuResult r;
  const ContextMenuEntries entries = contextMenuEntries(input.view);
  if (ImGui::MenuItem(tr("Abspielen"))) r.choice = ContextChoice::Play;
  if (entries.playNextAndAppend) {
    if (ImGui::MenuItem(tr("Als Nächstes spielen"))) r.choice = ContextChoice::PlayNext;
    if (ImGui::MenuItem(tr("Zur Warteschlange"))) r.choice = ContextChoice::Append;
  }
  if (ImGui::BeginMenu(tr("Zur Playlist"))) {
    if (input.playlists.empty()) ImGui::TextDisabled("%s", tr("Noch keine Playlist – links anlegen"));
    for (const auto& name : input.playlists) {
      if (ImGui::MenuItem(name.c_str())) {
        r.choice = ContextChoice::AddToPlaylist;
        r.playlist = name;
      }
    }
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (ImGui::MenuItem(tr("Tags bearbeiten …"))) r.choice = ContextChoice::EditTags;
  if (ImGui::MenuItem(tr("Tags online ergänzen"))) r.choice = ContextChoice::CompleteTags;
  // Greyed out during a restore, in line with TagRestoreTask::start, which ignores a call while
  // one is running.
  if (ImGui::MenuItem(tr("Vorherige Tags wiederherstellen"), nullptr, false, !input.restoreRunning))
    r.choice = ContextChoice::Restore;
  if (entries.removeFromQueue || entries.removeFromPlaylist) {
    ImGui::Separator();
    if (entries.removeFromQueue && ImGui::MenuItem(tr("Aus Warteschlange entfernen")))
      r.choice = ContextChoice::RemoveFromQueue;
    if (entries.removeFromPlaylist && ImGui::MenuItem(tr("Aus Playlist entfernen")))
      r.choice = ContextChoice::RemoveFromPlaylist;
  }
  return r;
}

// [SECTION] Carrying out

bool savePlaylistOrNotice(const Library& library, const std::string& name, const std::vector<fs::path>& paths,
                          std::string* notice) {
  std::string why;
  // On success the notice is left untouched, so a text already in it stays.
  if (library.savePlaylist(name, paths, &why)) return true;
  // In the interface's language here: the name is the user's own and is
  // not translated as a field of the message would be.
  if (notice) *notice = formatText(tr("Die Playlist „{}“ konnte nicht gespeichert werden: {}"), name, why);
  return false;
}

bool applyContextChoice(MediaController& media, const ContextMenuInput& input, const ContextMenuResult& result,
                        std::string* notice) {
  // The result is true for adding to a playlist and for both removals, even when saving the
  // playlist failed, and false for the other choices.
  switch (result.choice) {
    case ContextChoice::Play: {
      // Shuffle must be off before rebuildOrder, so that the order is rebuilt with the new
      // setting. The queue view then jumps to the existing entry, while other views hand over the
      // selection as a list and start at its first track.
      media.queue.shuffle = false;
      media.queue.shuffleSeed = std::random_device{}();
      media.queue.rebuildOrder();
      if (input.view == kQueueView) {
        if (const auto entry = queuePlayEntry(input)) media.playIndex(*entry);
      } else {
        media.playList(input.selected, 0);
      }
      return false;
    }
    case ContextChoice::PlayNext: media.playNext(input.selected); return false;
    case ContextChoice::Append: media.appendToQueue(input.selected); return false;
    case ContextChoice::AddToPlaylist: {
      // A playlist is saved as a whole, so it is loaded, extended at its end in selection order
      // and written back.
      std::vector<fs::path> entries = media.library.loadPlaylist(result.playlist);
      entries.insert(entries.end(), input.selected.begin(), input.selected.end());  // duplicates allowed
      savePlaylistOrNotice(media.library, result.playlist, entries, notice);
      return true;
    }
    case ContextChoice::RemoveFromQueue: {
      for (size_t entry : queueEntriesToRemove(input)) {
        // The rows come from the menu's input and may name an entry beyond the end of the queue;
        // such an entry is skipped.
        if (entry >= media.queue.entries.size()) continue;
        // Read before the removal, because it is compared with the index the entry had until then.
        const std::optional<size_t> current = media.queue.current;
        media.queue.remove(entry);
        if (removalStopsPlayback(current, entry, media.player.state == PlayerState::Playing)) media.player.stop();
      }
      // Marked once after the loop, so several removals lead to a single save call.
      media.queueDirty = true;
      media.saveIfDirty();
      return true;
    }
    case ContextChoice::RemoveFromPlaylist: {
      // The selection is dereferenced below; without one the playlist is neither loaded nor saved.
      if (input.selection)
        savePlaylistOrNotice(media.library, input.currentPlaylist,
                             playlistWithout(media.library.loadPlaylist(input.currentPlaylist), *input.selection),
                             notice);
      return true;
    }
    default: return false;
  }
}

// [SECTION] Restore job

TagRestoreTask::~TagRestoreTask() {
  // Waits for a running restore so that it is not left behind. The check is needed because waiting
  // on a future without a state is undefined, and that is its condition before the first start and
  // after a finished poll.
  if (restoreJob.valid()) restoreJob.wait();
}

void TagRestoreTask::start(const std::vector<fs::path>& paths, const fs::path& backupDir) {
  // A second request during a run is dropped, not queued.
  if (running()) return;
  // The job owns copies of the paths and the folder, so the thread does not depend on the caller's
  // objects.
  RestoreJob job{paths, backupDir};
  restoreJob = std::async(std::launch::async, [job = std::move(job)] { return runRestoreJob(job); });
}

std::optional<std::string> TagRestoreTask::poll(Library* library, ToolFrame& frame) {
  // The zero wait only asks for the state, so this can be called regularly without blocking. It
  // gives nullopt both when no job was started and while one is still running.
  if (!restoreJob.valid() || restoreJob.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return std::nullopt;
  // get hands over the result once and empties the future, so the text is returned by a single
  // poll. An exception from the job would be rethrown here.
  const RestoreResult result = restoreJob.get();
  restoreJob = {};
  // The refresh happens on the polling thread after the job has ended, and only for files that had
  // a backup.
  for (const auto& path : result.pathsWithBackup) {
    if (library) library->refreshTrack(path);
    frame.touched.push_back(path);
  }
  frame.rowsChanged = true;
  return restoreToast(result);
}

}  // namespace quor
