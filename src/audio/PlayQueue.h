// The list of files the built-in player works through: entries in list
// order, the entry that plays, a straight or shuffled play order, the repeat
// mode and the marks of entries queued to play next. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor {

struct QueueEntry {
  std::filesystem::path path;
  std::string title;   // UTF-8, empty when unknown
  std::string artist;  // UTF-8, empty when unknown
  bool playNext = false;  // inserted by "play next"; never cleared, not saved

  // "Artist – Title", the title alone, or the file name without extension.
  std::string displayText() const;
};

// 0 off ("Wiederholen: aus"), 1 all ("Wiederholen: alle"), 2 track ("Wiederholen: Titel").
using RepeatMode = int;
inline constexpr RepeatMode kRepeatOff = 0;
inline constexpr RepeatMode kRepeatAll = 1;
inline constexpr RepeatMode kRepeatTrack = 2;

// Invariants after every change: `order` is a permutation of 0..count-1 and
// `current`, when set, is below the count; with shuffle on the current entry
// heads the order.
struct PlayQueue {
  RepeatMode repeat = kRepeatOff;
  std::vector<QueueEntry> entries;
  std::optional<size_t> current;
  bool shuffle = false;
  uint32_t shuffleSeed = 1;
  std::vector<size_t> order;
  // Moves on every change of the entries through the members below (added,
  // inserted, moved, removed, cleared), so that a view of them can tell in
  // a step whether to list them anew; code that changes `entries` itself
  // moves it too.
  uint64_t revision = 0;

  // Folders are walked recursively (sorted, supported files only); other
  // paths are taken when their extension is supported, whether they exist or
  // not. Tags are read on the calling thread. Returns the number added.
  size_t addPaths(const std::vector<std::filesystem::path>& paths);
  void append(std::vector<QueueEntry> added);
  // Inserts before `at` (clamped to the count); the current entry stays current.
  void insertAt(size_t at, std::vector<QueueEntry> added);
  // Takes the entry out and puts it back so that it ends at index `to`.
  void move(size_t from, size_t to);
  void remove(size_t index);
  void clear();
  void rebuildOrder();
  // The interface's shuffle switch: turning it on draws a new seed from the
  // system's random device; either way the order is rebuilt.
  void setShuffle(bool on);
  // The interface's repeat button: off, all, track, off, ...
  void cycleRepeat() { repeat = (repeat + 1) % 3; }

  // Where "play next" inserts: after the current entry (0 without one) and
  // after every play-next entry already waiting there.
  size_t playNextInsertionPoint() const;

  // Position of the current entry in `order` (nothing without one).
  std::optional<size_t> currentOrderPosition() const;
  // The entry that follows the current one when it ends by itself: the same
  // entry with repeat track, else the next in the order, wrapping only with
  // repeat all; the first of the order without a current entry.
  std::optional<size_t> followingEntry() const;
  // The next entry for the "next" button: wraps at the end whatever the
  // repeat mode; the first of the order without a current entry.
  std::optional<size_t> nextEntry() const;
  // The entry before the current one in the order, wrapping to the last;
  // the first of the order without a current entry.
  std::optional<size_t> previousEntry() const;

  // playlist.m3u8: "#EXTM3U", then "#EXTINF:-1,<display text>" and the UTF-8
  // path per entry. Written to "<path>.tmp" and renamed over the file, so an
  // interrupted write leaves the previous list. False on any write failure,
  // with the reason in errorText when given. An entry whose path cannot be
  // one line stays in the queue but not in the file (warned once per path).
  bool saveM3u(const std::filesystem::path& path, std::string* errorText = nullptr) const;
  // Replaces the queue by the files the list names that exist (folders are
  // expanded). False, with the queue unchanged, when the file cannot be opened.
  bool loadM3u(const std::filesystem::path& path);

  // Appends the files with their tags (no check of their kind).
  size_t appendWithTags(std::vector<std::filesystem::path> files);
  // Every supported regular file below `folder`, sorted by path; a walk that
  // fails ends with what it collected so far.
  static std::vector<std::filesystem::path> supportedFilesBelow(const std::filesystem::path& folder);

  // Paths already warned about as not fitting a playlist line.
  mutable std::vector<std::filesystem::path> unlistedPathsWarned;
};

}  // namespace quor
