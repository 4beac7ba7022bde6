// What the library window shows: the row model with its rebuild key, the
// search and karaoke filter, groups and album cards, sort orders, selection
// and the text helpers of every list.
//
// [SECTION] Text helpers
// [SECTION] Playlist files
// [SECTION] Opening
// [SECTION] Filter and order
// [SECTION] Rebuild
// [SECTION] Selection and paths

#include "library_ui/LibraryWindow.h"

#include "library/LibraryFold.h"

#include "audio/MediaController.h"
#include "ui/WidgetKit.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace quor {

namespace fs = std::filesystem;

// [SECTION] Text helpers

std::string formatDuration(double seconds) {
  // Far beyond any track, and still inside a long.
  constexpr double kLongest = 1e15;
  if (!std::isfinite(seconds)) return "0:00";
  const long s = long(std::min(std::max(seconds, 0.0), kLongest) + 0.5);
  char text[48];
  if (s < 3600) std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  return text;
}

static const std::string& groupArtist(const TrackTags& tags) {
  return tags.albumArtist.empty() ? tags.artist : tags.albumArtist;
}

std::string albumKey(const LibraryTrack& track) {
  std::string key = groupArtist(track.tags);
  key += '\n';
  key += track.tags.album;
  return key;
}

// albumKey(track) == key, without building the key.
static bool hasAlbumKey(const LibraryTrack& track, std::string_view key) {
  const std::string& artist = groupArtist(track.tags);
  const std::string& album = track.tags.album;
  return key.size() == artist.size() + 1 + album.size() && key.compare(0, artist.size(), artist) == 0 &&
         key[artist.size()] == '\n' && key.substr(artist.size() + 1) == album;
}

static unsigned char lowerByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int compareText(std::string_view a, std::string_view b) {
  if (a.empty() != b.empty()) return a.empty() ? 1 : -1;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = lowerByte((unsigned char)a[i]);
    const unsigned char y = lowerByte((unsigned char)b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool albumClickDue(double now, double clickTime, double doubleClickTime) {
  return now - clickTime > doubleClickTime;
}

// [SECTION] Playlist files

bool renamePlaylist(const Library& library, std::string_view from, std::string_view to) {
  if (to.empty()) return false;
  const fs::path source = library.playlistPath(from);
  const fs::path target = library.playlistPath(to);
  // The existence check and the move are one step: a file that appears in
  // between is never overwritten.
  return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
}

bool deletePlaylist(const Library& library, std::string_view name) {
  std::error_code ec;
  return fs::remove(library.playlistPath(name), ec);
}

// [SECTION] Opening

int LibraryWindow::viewForWord(std::string_view w) {
  if (w == "albums") return kViewAlbums;
  if (w == "artists") return kViewArtists;
  if (w == "genres") return kViewGenres;
  if (w == "incomplete") return kViewIncomplete;
  if (w == "queue") return kViewQueue;
  if (w == "radio" || w == "stations") return kViewFavorites;
  if (w == "radiosearch") return kViewStationSearch;
  return kViewAll;
}

void LibraryWindow::open(std::string_view viewName) {
  windowOpen = true;
  view = viewForWord(viewName);
  rowKey.clear();
}

void LibraryWindow::setSearch(std::string_view text) {
  copyToBuffer(searchBuffer, sizeof searchBuffer, text);
  searchText = foldForSearch(searchBuffer, false);
}

// [SECTION] Filter and order

bool LibraryWindow::rowMatches(const LibraryTrack& track, bool karaokeFilter) const {
  (void)karaokeFilter;  // tested by the caller, which holds the index
  if (searchText.empty()) return true;
  // The fields as the phone's search folds them (case, accents and umlauts
  // do not matter, and "ue" finds an ü as well), prepared by the library:
  // a search is a scan of that text. Queue rows of files outside the
  // library are folded here.
  thread_local std::string scratch;
  return foldedOf(track, scratch).find(searchText) != std::string_view::npos;
}

static int sign(double v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The path order of two tracks; tracks of one snapshot are in that order
// already, so their places in it answer without comparing the paths.
static int comparePlaces(const LibraryTrack& a, const LibraryTrack& b, const LibrarySnapshot* in) {
  if (in && !in->empty()) {
    const LibraryTrack* first = in->data();
    const LibraryTrack* last = first + in->size();
    const auto inside = [&](const LibraryTrack* t) { return !std::less<const LibraryTrack*>()(t, first) && std::less<const LibraryTrack*>()(t, last); };
    if (inside(&a) && inside(&b)) return std::less<const LibraryTrack*>()(&a, &b) ? -1 : (&a == &b ? 0 : 1);
  }
  return comparePaths(a.path, b.path);
}

static int compareAlbumOrder(const LibraryTrack& a, const LibraryTrack& b, const LibrarySnapshot* in) {
  if (int r = compareText(a.tags.album, b.tags.album)) return r;
  if (a.tags.disc != b.tags.disc) return a.tags.disc < b.tags.disc ? -1 : 1;
  if (a.tags.track != b.tags.track) return a.tags.track < b.tags.track ? -1 : 1;
  return comparePlaces(a, b, in);
}

// displayTitle without building a text: the title tag, else the file
// name's stem as bytes.
static std::string_view titleOf(const LibraryTrack& t) {
  if (!t.tags.title.empty()) return t.tags.title;
  std::string_view name = t.path.fileNameText();
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && name != "..") name = name.substr(0, dot);
  return name;
}

bool LibraryWindow::compareRows(const LibraryTrack& a, const LibraryTrack& b) const {
  const LibrarySnapshot* in = snapshot.get();
  int r = 0;
  switch (sortColumn) {
    case 0: r = sign(double(a.tags.track) - double(b.tags.track)); break;
    case 1: r = compareText(titleOf(a), titleOf(b)); break;
    case 2:
      r = compareText(groupArtist(a.tags), groupArtist(b.tags));
      if (r == 0) r = compareAlbumOrder(a, b, in);
      break;
    case 3: r = compareAlbumOrder(a, b, in); break;
    case 4: r = compareText(a.tags.year, b.tags.year); break;
    case 5: r = compareText(a.tags.genre, b.tags.genre); break;
    case 6: r = sign(a.tags.duration - b.tags.duration); break;
    case 7: r = sign(double(a.playCount) - double(b.playCount)); break;
    default: break;
  }
  return sortAscending ? r < 0 : r > 0;
}

// [SECTION] Rebuild

void LibraryWindow::makeQueueRows(const std::vector<fs::path>& paths) {
  listRows.reserve(listRows.size() + paths.size());
  for (const fs::path& path : paths) {
    const LibraryTrack* known = snapshot ? findTrack(*snapshot, path) : nullptr;
    if (known) {
      listRows.push_back(*known);
    } else {
      LibraryTrack bare;
      bare.path = path;
      listRows.push_back(std::move(bare));
    }
  }
}

void LibraryWindow::rebuildRows(MediaController& media, double now) {
  Library& library = media.library;
  if (view >= kViewFavorites) {
    std::lock_guard lock(library.mutex);
    snapshot = library.tracks;
    snapshotGeneration = library.generation();
    snapshotTracksGeneration = library.tracksGeneration();
    rows.clear();
    rowKey.clear();
    return;
  }

  std::string key = std::to_string(view);
  key += '|';
  key += searchText;
  key += '|';
  key += selectedGroup;
  if (selectedUnknown) key += "|u";
  key += '|';
  key += selectedAlbum;
  key += '|';
  key += currentPlaylist;
  const bool listView = view == kViewQueue || view == kViewPlaylist;
  const bool karaokeFilter = media.karaoke && !listView;
  if (karaokeFilter) {
    key += "|k";
    key += std::to_string(media.karaokeIndex.version.load());
  }
  const PlayQueue& queue = media.queue;
  if (view == kViewQueue) {
    key += '|';
    key += std::to_string(queue.entries.size());
    key += '|';
    key += std::to_string(queue.current ? *queue.current : size_t(9999999));
    key += '|';
    key += std::to_string(queue.revision);
  }
  // The library's newest snapshot: at once for a change of what is shown,
  // else at most every kLibraryPollSeconds (a running measurement or a tag
  // batch publishes often, and every snapshot taken costs a pass).
  const bool keyChanged = key != rowKey || rowsDirty || !snapshot;
  const bool due = keyChanged || now < 0 || now - snapshotTakenAt >= kLibraryPollSeconds || now < snapshotTakenAt;
  std::shared_ptr<const LibrarySnapshot> shown = snapshot;
  if (due && (!snapshot || library.generation() != snapshotGeneration)) {
    std::lock_guard lock(library.mutex);
    snapshot = library.tracks;
    snapshotGeneration = library.generation();
    snapshotTracksGeneration = library.tracksGeneration();
    snapshotTakenAt = now;
  }
  if (!snapshot) snapshot = std::make_shared<const LibrarySnapshot>();
  // Plays and gains change no row of a view that neither lists nor orders
  // by the play history: the rows move to the new snapshot in place.
  const bool byHistory = view == kViewRecentlyPlayed || view == kViewMostPlayed ||
                         (sortColumn == 7 && (view == kViewAll || view == kViewArtists || view == kViewGenres ||
                                              view == kViewIncomplete));
  const bool sameRows = !keyChanged && builtTracksGeneration == snapshotTracksGeneration &&
                        ((!byHistory && !listView) || builtGeneration == snapshotGeneration);
  // The snapshot given up may be the last reference to 100,000 tracks:
  // freeing them costs tens of milliseconds, paid off the frame.
  const auto release = [&] {
    if (shown && shown != snapshot && shown.use_count() == 1) releaser = std::jthread([old = std::move(shown)] {});
  };
  if (sameRows) {
    if (shown == snapshot) return;
    if (shown && shown->size() == snapshot->size()) {
      const LibraryTrack* from = shown->data();
      const LibraryTrack* to = snapshot->data();
      for (const LibraryTrack*& r : rows) r = to + (r - from);
      builtGeneration = snapshotGeneration;
      release();
      return;
    }
  }
  release();
  rowKey = std::move(key);
  rowsDirty = false;
  builtGeneration = snapshotGeneration;
  builtTracksGeneration = snapshotTracksGeneration;
  ++rowBuilds;
  rows.clear();
  listRows.clear();
  groups.clear();
  albums.clear();
  rowsSeconds = 0;
  fillRows(media, listView, karaokeFilter);
  for (const LibraryTrack* t : rows) rowsSeconds += t->tags.duration;
}

// The rows, groups and cards of the key just taken.
void LibraryWindow::fillRows(MediaController& media, bool listView, bool karaokeFilter) {
  Library& library = media.library;
  const PlayQueue& queue = media.queue;
  if (listView) {
    if (view == kViewQueue) {
      std::vector<fs::path> paths;
      paths.reserve(queue.entries.size());
      for (const QueueEntry& e : queue.entries) paths.push_back(e.path);
      makeQueueRows(paths);
      for (size_t i = 0; i < listRows.size(); ++i) {
        if (listRows[i].tags.title.empty()) listRows[i].tags.title = queue.entries[i].title;
        if (listRows[i].tags.artist.empty()) listRows[i].tags.artist = queue.entries[i].artist;
      }
    } else {
      makeQueueRows(library.loadPlaylist(currentPlaylist));
    }
    for (const LibraryTrack& t : listRows) {
      if (rowMatches(t, false)) rows.push_back(&t);
    }
    queueSizeAtBuild = queue.entries.size();
    queueCurrentAtBuild = queue.current;
    return;
  }

  const LibrarySnapshot& tracks = *snapshot;
  const KaraokeIndex& karaokeIndex = media.karaokeIndex;
  auto passesKaraoke = [&](const LibraryTrack& t) { return !karaokeFilter || karaokeIndex.hasKaraoke(t.path); };

  if (view == kViewArtists || view == kViewGenres) {
    std::unordered_map<std::string_view, size_t> at;
    for (const LibraryTrack& t : tracks) {
      if (!passesKaraoke(t)) continue;
      const std::string& name = view == kViewArtists ? groupArtist(t.tags) : t.tags.genre;
      auto [it, fresh] = at.try_emplace(name, groups.size());
      if (fresh) groups.push_back({name, 0});
      ++groups[it->second].count;
    }
    std::sort(groups.begin(), groups.end(),
              [](const GroupEntry& a, const GroupEntry& b) { return compareText(a.name, b.name) < 0; });
  }

  if (view == kViewAlbums && selectedAlbum.empty()) {
    std::unordered_map<std::string, size_t> at;
    std::string k;  // one buffer: most tracks join a card that exists
    for (const LibraryTrack& t : tracks) {
      if (!passesKaraoke(t) || !rowMatches(t, karaokeFilter)) continue;
      k = groupArtist(t.tags);
      k += '\n';
      k += t.tags.album;
      auto it = at.find(k);
      if (it == at.end()) {
        it = at.emplace(k, albums.size()).first;
        albums.push_back({k, t.tags.album, groupArtist(t.tags), t.tags.year, t.path, 0});
      }
      AlbumCard& card = albums[it->second];
      ++card.trackCount;
      if (card.year.empty()) card.year = t.tags.year;
    }
    std::sort(albums.begin(), albums.end(), [](const AlbumCard& a, const AlbumCard& b) {
      if (int r = compareText(a.artist, b.artist)) return r < 0;
      return compareText(a.album, b.album) < 0;
    });
    return;
  }

  const bool anyGroup = !selectedGroup.empty() || selectedUnknown;
  for (const LibraryTrack& t : tracks) {
    if (!passesKaraoke(t) || !rowMatches(t, karaokeFilter)) continue;
    const TrackTags& g = t.tags;
    bool keep = true;
    switch (view) {
      case kViewArtists:
        if (selectedUnknown) keep = groupArtist(g).empty();
        else keep = selectedGroup.empty() || selectedGroup == groupArtist(g) || selectedGroup == g.artist;
        break;
      case kViewAlbums: keep = hasAlbumKey(t, selectedAlbum); break;
      case kViewGenres: keep = selectedUnknown ? g.genre.empty() : g.genre == selectedGroup; break;
      case kViewRecentlyPlayed: keep = t.lastPlayed > 0; break;
      case kViewMostPlayed: keep = t.playCount > 0; break;
      case kViewIncomplete:
        keep = g.title.empty() || g.artist.empty() || g.album.empty() || g.year.empty() || g.genre.empty() ||
               !g.hasCover;
        break;
      default: break;
    }
    if (keep) rows.push_back(&t);
  }
  if (view == kViewGenres && !anyGroup && !groups.empty()) rows.clear();

  auto keepNewest = [&](auto field) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const LibraryTrack* a, const LibraryTrack* b) { return field(*a) > field(*b); });
    if (rows.size() > 500) rows.resize(500);
  };
  switch (view) {
    case kViewRecentlyAdded: keepNewest([](const LibraryTrack& t) { return t.addedAt; }); break;
    case kViewRecentlyPlayed: keepNewest([](const LibraryTrack& t) { return t.lastPlayed; }); break;
    case kViewMostPlayed: keepNewest([](const LibraryTrack& t) { return double(t.playCount); }); break;
    case kViewAlbums:
      std::stable_sort(rows.begin(), rows.end(), [](const LibraryTrack* a, const LibraryTrack* b) {
        if (a->tags.disc != b->tags.disc) return a->tags.disc < b->tags.disc;
        if (a->tags.track != b->tags.track) return a->tags.track < b->tags.track;
        return a < b;  // rows of the snapshot: its order is the path order
      });
      break;
    default:
      std::stable_sort(rows.begin(), rows.end(),
                       [this](const LibraryTrack* a, const LibraryTrack* b) { return compareRows(*a, *b); });
      break;
  }
}

// [SECTION] Selection and paths

size_t LibraryWindow::entryIndex(size_t row) const {
  if ((view == kViewQueue || view == kViewPlaylist) && row < rows.size() && !listRows.empty())
    return size_t(rows[row] - listRows.data());
  return row;
}

std::vector<fs::path> LibraryWindow::visiblePaths() const {
  std::vector<fs::path> out;
  out.reserve(rows.size());
  for (const LibraryTrack* t : rows) out.push_back(t->path);
  return out;
}

std::vector<fs::path> LibraryWindow::selectedPaths() const {
  std::vector<fs::path> out;
  if (selection.empty()) return out;
  for (const LibraryTrack* t : rows) {
    if (selection.count(pathToUtf8(t->path))) out.push_back(t->path);
  }
  return out;
}

void LibraryWindow::clickRow(size_t row, bool ctrl, bool shift) {
  if (row >= rows.size()) return;
  const std::string key = pathToUtf8(rows[row]->path);
  if (shift && selectionAnchor >= 0) {
    if (!ctrl) selection.clear();
    // The rows may have shrunk since the anchor was set: the range ends at
    // the last row there is.
    const size_t anchor = std::min(size_t(selectionAnchor), rows.size() - 1);
    const size_t lo = std::min(anchor, row);
    const size_t hi = std::max(anchor, row);
    for (size_t i = lo; i <= hi; ++i) selection.insert(pathToUtf8(rows[i]->path));
    return;
  }
  if (ctrl) {
    if (!selection.erase(key)) selection.insert(key);
  } else {
    selection.clear();
    selection.insert(key);
  }
  selectionAnchor = int(row);
}

void LibraryWindow::rightClickRow(size_t row) {
  if (row >= rows.size()) return;
  const std::string key = pathToUtf8(rows[row]->path);
  if (selection.count(key)) return;
  selection.clear();
  selection.insert(key);
  selectionAnchor = int(row);
}

}  // namespace quor
