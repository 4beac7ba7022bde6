// The library core: paths, track records, folders, the scan and play history.
//
// [SECTION] Paths and stamps
// [SECTION] Tracks
// [SECTION] Construction and snapshot
// [SECTION] Folders and scan
// [SECTION] Play history and refresh
#include "library/Library.h"
#include "library/LibraryFold.h"

#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "audio/DecodeFile.h"
#include "library/TagWriter.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace quor {
namespace fs = std::filesystem;

// [SECTION] Paths and stamps

int comparePathText(std::string_view x, std::string_view y) {
  // The result of path::compare, computed on the bytes without splitting
  // the paths into elements: a path without a root directory comes first;
  // then the rest element by element, which is a byte comparison where a
  // run of '/' counts as one separator that sorts below every other byte.
  const bool rootX = !x.empty() && x[0] == '/', rootY = !y.empty() && y[0] == '/';
  if (rootX != rootY) return rootX ? 1 : -1;
  size_t i = 0, j = 0;
  while (i < x.size() && x[i] == '/') ++i;
  while (j < y.size() && y[j] == '/') ++j;
  while (i < x.size() && j < y.size()) {
    const bool sx = x[i] == '/', sy = y[j] == '/';
    if (sx || sy) {
      if (!(sx && sy)) return sx ? -1 : 1;
      while (i < x.size() && x[i] == '/') ++i;
      while (j < y.size() && y[j] == '/') ++j;
      continue;
    }
    const unsigned char cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[j]);
    if (cx != cy) return cx < cy ? -1 : 1;
    ++i;
    ++j;
  }
  if (i == x.size() && j == y.size()) return 0;
  return i == x.size() ? -1 : 1;
}

std::string pathToUtf8(const fs::path& path) { return path.native(); }
fs::path pathFromUtf8(std::string_view text) { return fs::path(std::string(text)); }

fs::path tmpPathFor(const fs::path& path) {
  fs::path tmp = path;
  tmp += ".tmp";
  return tmp;
}

namespace {

// The stored unit: 100-ns ticks since 1601-01-01 UTC, as the file times of
// existing library files count them.
void stampOf(const struct stat& st, int64_t& mtime, uint64_t& size) {
  mtime = (int64_t(st.st_mtim.tv_sec) + 11644473600LL) * 10000000LL + st.st_mtim.tv_nsec / 100;
  size = uint64_t(st.st_size);
}

// Whether the folder exists and may be read now.
bool canOpenFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

bool liesInside(std::string_view path, std::string_view folder) {
  if (folder.empty()) return false;
  // Element by element as the path order sees it: a run of '/' is one
  // separator, and the folder's trailing separators stand for the one that
  // must follow it in the path.
  size_t i = 0, j = 0;
  while (j < folder.size()) {
    if (folder[j] == '/') {
      if (i >= path.size() || path[i] != '/') return false;
      while (j < folder.size() && folder[j] == '/') ++j;
      while (i < path.size() && path[i] == '/') ++i;
      continue;
    }
    if (i >= path.size() || path[i] != folder[j]) return false;
    ++i;
    ++j;
  }
  if (folder.back() == '/') return i < path.size();
  size_t k = i;
  while (k < path.size() && path[k] == '/') ++k;
  return k > i && k < path.size();
}

void fileStamp(const fs::path& path, int64_t& mtime, uint64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    mtime = kUnknownMtime;
    size = kUnknownSize;
    return;
  }
  stampOf(st, mtime, size);
}

double preciseUnixNow() {
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
      std::chrono::system_clock::now().time_since_epoch());
  return double(ticks.count()) / 1e7;
}

// [SECTION] Tracks

std::string LibraryTrack::displayTitle() const {
  if (!tags.title.empty()) return tags.title;
  return sanitizeUtf8(path.stem().native());
}

const LibraryTrack* findTrack(const LibrarySnapshot& snapshot, const fs::path& path) {
  const auto it = std::lower_bound(snapshot.begin(), snapshot.end(), path,
                                   [](const LibraryTrack& t, const fs::path& p) { return comparePaths(t.path, p) < 0; });
  return it != snapshot.end() && pathsEqual(it->path, path) ? &*it : nullptr;
}

LibraryTrack makeLibraryTrack(const fs::path& path, int64_t mtime, uint64_t size) {
  LibraryTrack t;
  t.path = path;
  t.tags = readTags(path);
  t.mtime = mtime;
  t.size = size;
  return t;
}

// [SECTION] Construction and snapshot

Library::Library(fs::path folder) : dataFolder(std::move(folder)), tracks(std::make_shared<const LibrarySnapshot>()) {
  load();
}

Library::~Library() {
  measureThread = std::jthread();
  scanThread = std::jthread();
  saveThread = std::jthread();
  save();
}

std::shared_ptr<const LibrarySnapshot> Library::snapshot() const {
  std::lock_guard lock(mutex);
  return tracks;
}

std::vector<fs::path> Library::folders() const {
  std::lock_guard lock(mutex);
  return musicFolders;
}

void Library::publish(LibrarySnapshot next, bool sameTracks) {
  if (!sameTracks) ++tracksCounter;
  // Callers fold outside the lock; this only catches what they left.
  prepareSearch(next);
  tracks = std::make_shared<const LibrarySnapshot>(std::move(next));
  dirty = true;
  ++generationCounter;
}

void Library::replaceTracks(std::vector<LibraryTrack> list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const LibraryTrack& a, const LibraryTrack& b) { return comparePaths(a.path, b.path) < 0; });
  // Folded afresh: the records given may be copies whose tags were changed.
  for (LibraryTrack& t : list) t.folded = foldTrackShared(t);
  std::lock_guard lock(mutex);
  publish(std::move(list));
}

// [SECTION] Folders and scan

void Library::addFolder(const fs::path& path) {
  {
    std::lock_guard lock(mutex);
    for (const fs::path& f : musicFolders)
      if (pathsEqual(f, path)) return;
    musicFolders.push_back(path);
    dirty = true;
  }
  startScan();
}

void Library::removeFolder(const fs::path& path) {
  {
    std::lock_guard lock(mutex);
    std::erase_if(musicFolders, [&](const fs::path& f) { return pathsEqual(f, path); });
    dirty = true;
  }
  startScan();
}

std::vector<fs::path> Library::unreachableFolders() const {
  std::lock_guard lock(mutex);
  return unreachable;
}

void Library::startScan() {
  if (scanning) {
    rescanPending = true;
    return;
  }
  rescanPending = false;
  lastScanStart = Clock::now();
  scanning = true;
  scanCount = 0;
  std::vector<fs::path> folderCopy = folders();
  std::shared_ptr<const LibrarySnapshot> old = snapshot();
  scanThread = std::jthread([this, f = std::move(folderCopy), o = std::move(old)](std::stop_token stop) mutable {
    scan(stop, std::move(f), std::move(o));
  });
}

namespace {

// The first record of a list whose path has exactly the given bytes: by
// binary search when the list is in path order, as every list the library
// publishes is, else (a library.tsv put in another order by hand) through
// a hash map. No map of 100,000 path texts beside the snapshot.
class PathIndex {
 public:
  explicit PathIndex(const LibrarySnapshot& list)
      : list_(list), sorted_(std::is_sorted(list.begin(), list.end(), [](const LibraryTrack& a, const LibraryTrack& b) {
          return comparePaths(a.path, b.path) < 0;
        })) {
    if (sorted_) return;
    byKey_.reserve(list.size());
    for (const LibraryTrack& t : list) byKey_.emplace(pathToUtf8(t.path), &t);
  }

  bool sorted() const { return sorted_; }

  const LibraryTrack* find(const fs::path& path) const {
    if (!sorted_) {
      const auto it = byKey_.find(pathToUtf8(path));
      return it == byKey_.end() ? nullptr : it->second;
    }
    auto it = std::lower_bound(list_.begin(), list_.end(), path,
                               [](const LibraryTrack& t, const fs::path& p) { return comparePaths(t.path, p) < 0; });
    for (; it != list_.end() && pathsEqual(it->path, path); ++it) {
      if (it->path.native() == path.native()) return &*it;
    }
    return nullptr;
  }

 private:
  const LibrarySnapshot& list_;
  const bool sorted_;
  std::unordered_map<std::string, const LibraryTrack*> byKey_;
};

}  // namespace

void Library::scan(std::stop_token stop, std::vector<fs::path> folderList, std::shared_ptr<const LibrarySnapshot> old) {
  const PathIndex known(*old);
  std::unordered_set<std::string> seen;
  // The walk keeps the places of the records it takes unchanged and only
  // the records read anew: no second copy of the library while it runs, and
  // none at all when nothing changed.
  std::vector<size_t> kept;
  kept.reserve(old->size());
  LibrarySnapshot fresh;
  const double now = preciseUnixNow();
  // Folders not walked to their end: what the library knew of them stays.
  std::vector<fs::path> notReached;
  for (const fs::path& folder : folderList) {
    std::error_code ec;
    // The walk alone would take an unreadable folder for an empty one
    // (skip_permission_denied covers the folder itself too).
    if (!canOpenFolder(folder)) {
      notReached.push_back(folder);
      continue;
    }
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
      notReached.push_back(folder);
      continue;
    }
    for (const fs::recursive_directory_iterator end; it != end;) {
      if (stop.stop_requested()) {
        scanning = false;
        return;
      }
      const fs::directory_entry& entry = *it;
      // One stat per playable name, links followed: a linked file counts, a
      // linked folder is not entered (the walk does not follow directory
      // links). Its size and time serve the comparison below.
      struct stat st {};
      // What an interrupted tag write left beside a music file is tidied up
      // (never while a save of that file runs) and is no music of its own.
      if (!tidyTagLeftover(entry.path()) && isSupportedAudioFile(entry.path()) && ::stat(entry.path().c_str(), &st) == 0 &&
          S_ISREG(st.st_mode)) {
        std::string key = pathToUtf8(entry.path());
        if (seen.insert(key).second) {
          int64_t mtime;
          uint64_t size;
          stampOf(st, mtime, size);
          const LibraryTrack* k = known.find(entry.path());
          bool admitted = true;
          if (k && k->size == size && k->mtime == mtime) {
            kept.push_back(size_t(k - old->data()));
          } else if (LibraryTrack t = makeLibraryTrack(entry.path(), mtime, size);
                     t.tags == TrackTags{} && isPlainText(entry.path())) {
            // A text named like a song (a link in a downloaded archive to
            // some document, say) is no track; the reader finds nothing in
            // it, so only then is it looked at.
            admitted = false;
          } else {
            if (k) {
              t.addedAt = k->addedAt;
              t.playCount = k->playCount;
              t.lastPlayed = k->lastPlayed;
            } else {
              t.addedAt = now;
            }
            fresh.push_back(std::move(t));
          }
          if (admitted) ++scanCount;
        }
      }
      it.increment(ec);
      if (ec) {
        notReached.push_back(folder);
        break;
      }
    }
  }
  // A track is only dropped when its folder was walked and the file was not
  // met: a drive that is away for one scan must not cost its play counts,
  // added times and measured gains.
  // Only the walked files and the tracks already taken are looked up, so
  // a drive that is away costs no set of all its paths.
  std::vector<bool> taken;
  if (!notReached.empty()) {
    taken.assign(old->size(), false);
    for (size_t i : kept) taken[i] = true;
  }
  for (const fs::path& folder : notReached) {
    const std::string inside = pathToUtf8(folder);
    for (size_t i = 0; i < old->size(); ++i) {
      if (taken[i]) continue;
      const std::string& key = (*old)[i].path.native();
      if (!liesInside(key, inside) || seen.count(key) || known.find((*old)[i].path) != &(*old)[i]) continue;
      taken[i] = true;
      kept.push_back(i);
    }
  }
  seen = {};
  // Every record taken unchanged, each once (seen), in path order: the
  // library as it was.
  const bool unchanged = fresh.empty() && kept.size() == old->size() && known.sorted();
  LibrarySnapshot result;
  if (!unchanged) {
    result.reserve(kept.size() + fresh.size());
    for (size_t i : kept) result.push_back((*old)[i]);
    for (LibraryTrack& t : fresh) result.push_back(std::move(t));
    fresh = {};
    kept = {};
    std::sort(result.begin(), result.end(),
              [](const LibraryTrack& a, const LibraryTrack& b) { return comparePaths(a.path, b.path) < 0; });
    prepareSearch(result);
  }
  bool copied = !unchanged;
  if (unchanged) {
    bool same;
    {
      std::lock_guard lock(mutex);
      same = tracks == old;
    }
    if (!same) {
      result = *old;  // plays or gains came in meanwhile: merged below
      copied = true;
    }
  }
  size_t count;
  std::vector<fs::path> newlyUnreachable;
  {
    std::lock_guard lock(mutex);
    if (!copied && tracks == old) {
      // Published again as it is: the same tracks, nothing copied, and
      // library.tsv already says all of it.
      ++generationCounter;
    } else {
      if (!copied) result = *old;  // a change just now
      const PathIndex current(*tracks);
      for (LibraryTrack& t : result) {
        const LibraryTrack* c = current.find(t.path);
        if (!c) continue;
        t.playCount = std::max(t.playCount, c->playCount);
        t.lastPlayed = std::max(t.lastPlayed, c->lastPlayed);
      }
      publish(std::move(result));
    }
    count = tracks->size();
    for (const fs::path& folder : notReached) {
      const bool known = std::any_of(unreachable.begin(), unreachable.end(),
                                     [&](const fs::path& f) { return pathsEqual(f, folder); });
      if (!known) newlyUnreachable.push_back(folder);
    }
    unreachable = notReached;
  }
  scanning = false;
  // Once when a folder goes away, not at every scan while it stays away.
  for (const fs::path& folder : newlyUnreachable) logWarn("Musikordner nicht erreichbar: {}", folder);
  logInfo("Bibliothek: {} Titel", count);
}

// [SECTION] Play history and refresh

void Library::markPlayed(const fs::path& path) {
  std::lock_guard lock(mutex);
  const auto it = std::find_if(tracks->begin(), tracks->end(), [&](const LibraryTrack& t) { return pathsEqual(t.path, path); });
  if (it == tracks->end()) return;
  LibrarySnapshot copy = *tracks;
  LibraryTrack& t = copy[size_t(it - tracks->begin())];
  t.playCount += 1;
  t.lastPlayed = preciseUnixNow();
  publish(std::move(copy), true);
}

void Library::refreshTrack(const fs::path& path) {
  int64_t mtime;
  uint64_t size;
  fileStamp(path, mtime, size);
  LibraryTrack fresh = makeLibraryTrack(path, mtime, size);
  fresh.folded = foldTrackShared(fresh);
  std::lock_guard lock(mutex);
  const auto it = std::find_if(tracks->begin(), tracks->end(), [&](const LibraryTrack& t) { return pathsEqual(t.path, path); });
  if (it == tracks->end()) return;
  LibrarySnapshot copy = *tracks;
  LibraryTrack& t = copy[size_t(it - tracks->begin())];
  t.path = fresh.path;
  t.tags = std::move(fresh.tags);
  t.mtime = fresh.mtime;
  t.size = fresh.size;
  t.folded = std::move(fresh.folded);
  t.measuredGain.reset();
  publish(std::move(copy));
}

}  // namespace quor
