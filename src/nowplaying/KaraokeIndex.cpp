// Index:
//   [SECTION] Construction and teardown
//   [SECTION] karaoke.txt
//   [SECTION] Synchronization with the library
//   [SECTION] Queries
//   [SECTION] Worker
#include "nowplaying/KaraokeIndex.h"

#include "app/base/FileWrite.h"

#include "app/base/TextUtil.h"
#include "library/Library.h"
#include "nowplaying/LyricsLookup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace quor {

namespace {

constexpr const char* kHeader = "#Quorvant-Karaoke 1";
constexpr double kRecheckSeconds = 2592000.0;  // 30 days
constexpr double kFailurePause = 60.0;
constexpr double kOnlinePause = 1.2;
constexpr int kSaveEvery = 25;

}  // namespace

// [SECTION] Construction and teardown

KaraokeIndex::KaraokeIndex(std::filesystem::path indexFile, std::filesystem::path lyricsCacheDir, KaraokeClock c)
    : file(std::move(indexFile)), cacheDir(std::move(lyricsCacheDir)), clock(std::move(c)) {
  load();
  worker = std::thread([this] { run(); });
}

KaraokeIndex::~KaraokeIndex() {
  {
    // Under the mutex so the worker cannot miss the notification between
    // its test of `stop` and its wait.
    std::lock_guard<std::mutex> lock(mutex);
    stop.exchange(true);
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
  std::lock_guard<std::mutex> lock(mutex);
  if (unsaved > 0) save();
}

double KaraokeIndex::now() const {
  if (clock.now) return clock.now();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Called without the mutex. Only `stop` ends the wait early: a sync's
// notification must not shorten the pause after an outage.
void KaraokeIndex::pause(double seconds) {
  if (clock.pause) {
    clock.pause(seconds, stop);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex);
  wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stop.load(); });
}

// [SECTION] karaoke.txt

void KaraokeIndex::load() {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::string line;
  if (!std::getline(in, line) || line.size() < 19 || line.compare(0, 19, kHeader) != 0) return;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t t1 = line.find('\t');
    if (t1 == std::string::npos) continue;
    const size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string::npos) continue;
    const size_t t3 = line.find('\t', t2 + 1);
    if (t3 == std::string::npos || t3 + 1 >= line.size()) continue;
    KaraokeEntry e;
    e.hasKaraoke = line.compare(0, t1, "S") == 0;
    e.checkedOnline = line.compare(t1 + 1, t2 - t1 - 1, "1") == 0;
    if (!parseDouble(std::string_view(line).substr(t2 + 1, t3 - t2 - 1), e.checkedAt)) e.checkedAt = 0.0;
    entries[pathFromUtf8(std::string_view(line).substr(t3 + 1))] = e;
  }
}

void KaraokeIndex::save() {
  const int changes = unsaved;
  unsaved = 0;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::string text = std::string(kHeader) + '\n';
  char number[32];
  for (const auto& [path, e] : entries) {
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(e.checkedAt));
    text += e.hasKaraoke ? 'S' : 'N';
    text += '\t';
    text += e.checkedOnline ? '1' : '0';
    text += '\t';
    text += number;
    text += '\t';
    text += pathToUtf8(path);
    text += '\n';
  }
  const bool ok = replaceFileContents(file, text);
  // A failed write keeps its changes counted, so the next loop writes them
  // again instead of dropping them until some other track changes.
  if (!ok) unsaved += changes;
}

// [SECTION] Synchronization with the library

void KaraokeIndex::sync(const Library& library, bool enabledNow, bool onlineNow) {
  const int64_t generation = static_cast<int64_t>(library.generation());
  if (generation == seenGeneration && enabledNow == seenEnabled && onlineNow == seenOnline) return;
  seenGeneration = generation;
  seenEnabled = enabledNow;
  seenOnline = onlineNow;

  // Only the hand-over happens here; the worker walks the new snapshot
  // (milliseconds for a large library) off the frame.
  const std::shared_ptr<const LibrarySnapshot> snapshot = library.snapshot();
  {
    std::lock_guard<std::mutex> lock(mutex);
    queue.clear();  // waiting jobs point into the old snapshot and are dropped
    if (paths && paths != snapshot && paths.use_count() == 1 && !retired) retired = std::move(paths);
    paths = snapshot;
    enabled = enabledNow;
    online = onlineNow;
    rebuild = true;
  }
  wake.notify_all();
}

// With mutex held. The snapshot is sorted in the map's order, so one walk
// through both finds every entry; an out-of-order track falls back to a
// search.
void KaraokeIndex::rebuildQueue() {
  rebuild = false;
  knownCount = 0;
  karaokeCount = 0;
  if (!paths) return;
  const double t = now();
  auto it = entries.begin();
  const TrackPath* previous = nullptr;
  const PathLess less;
  for (const LibraryTrack& track : *paths) {
    if (previous && less(track.path, *previous)) it = entries.lower_bound(track.path);
    while (it != entries.end() && less(it->first, track.path)) ++it;
    previous = &track.path;
    const bool known = it != entries.end() && !less(track.path, it->first);
    bool queueIt = !known;
    if (known) {
      ++knownCount;
      if (it->second.hasKaraoke) ++karaokeCount;
      else if (online) queueIt = !it->second.checkedOnline || t - it->second.checkedAt > kRecheckSeconds;
    }
    if (queueIt) queue.push_back(&track);
  }
}

// With mutex held: keeps the counts of stats() current when an entry of a
// library track is created or changes its karaoke flag.
void KaraokeIndex::countChange(const std::filesystem::path& path, bool existed, bool had, bool has) {
  if (!paths || rebuild) return;  // the next walk counts afresh
  const PathLess less;
  const auto pos = std::lower_bound(paths->begin(), paths->end(), path,
                                    [&](const LibraryTrack& t, const std::filesystem::path& p) { return less(t.path, p); });
  if (pos == paths->end() || less(path, pos->path)) return;
  if (!existed) ++knownCount;
  if (had != has) karaokeCount += has ? 1 : -1;
}

// [SECTION] Queries

bool KaraokeIndex::hasKaraoke(const std::filesystem::path& path) const {
  std::lock_guard<std::mutex> lock(mutex);
  const auto it = entries.find(path);
  return it != entries.end() && it->second.hasKaraoke;
}

std::optional<KaraokeEntry> KaraokeIndex::entry(const std::filesystem::path& path) const {
  std::lock_guard<std::mutex> lock(mutex);
  const auto it = entries.find(path);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

KaraokeStats KaraokeIndex::stats() const {
  std::lock_guard<std::mutex> lock(mutex);
  KaraokeStats s;
  s.total = paths ? static_cast<int>(paths->size()) : 0;
  s.known = knownCount;
  s.withKaraoke = karaokeCount;
  // A walk of a new snapshot still to come counts as work: its figures
  // follow when it is done.
  s.busy = busy || rebuild || (enabled && !queue.empty());
  return s;
}

void KaraokeIndex::learn(const std::filesystem::path& path, bool hasSynced) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    const auto [it, created] = entries.try_emplace(path);
    KaraokeEntry& e = it->second;
    if (e.hasKaraoke == hasSynced && e.checkedAt > 0.0) return;
    countChange(path, !created, e.hasKaraoke, hasSynced);
    e.hasKaraoke = hasSynced;
    e.checkedAt = now();
    ++unsaved;
  }
  version.fetch_add(1);
}

// [SECTION] Worker

void KaraokeIndex::run() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    busy = false;
    if (unsaved > 0) save();
    wake.wait(lock, [this] { return stop.load() || retired || rebuild || (enabled && !queue.empty()); });
    if (stop.load()) break;
    if (rebuild) {
      rebuildQueue();
      continue;
    }
    if (retired) {
      std::shared_ptr<const LibrarySnapshot> old = std::move(retired);
      lock.unlock();
      old.reset();
      lock.lock();
      continue;
    }
    const LibraryTrack& track = *queue.back();
    KaraokeJob job{track.path, track.tags.artist, track.tags.title, track.tags.album, track.tags.duration};
    queue.pop_back();
    const bool onlineNow = online;
    busy = true;
    lock.unlock();

    const bool ask = onlineNow && !job.artist.empty() && !job.title.empty();
    const LyricsLookup found =
        findLyrics(cacheDir, stop, job.artist, job.title, job.album, job.duration, job.path, ask);
    if (stop.load()) return;

    if (found.status == 2) {
      // An outage: the track is asked again after the next rebuild of the
      // queue, and at most one lookup a minute reaches the service.
      pause(kFailurePause);
    } else {
      {
        std::lock_guard<std::mutex> relock(mutex);
        const auto [it, created] = entries.try_emplace(job.path);
        KaraokeEntry& e = it->second;
        const bool has = found.status == 0 && found.lyrics.synced && !found.lyrics.lines.empty();
        countChange(job.path, !created, e.hasKaraoke, has);
        e.hasKaraoke = has;
        e.checkedOnline = e.checkedOnline || onlineNow;
        e.checkedAt = now();
        if (++unsaved >= kSaveEvery) save();
      }
      version.fetch_add(1);
      if (found.askedOnline) pause(kOnlinePause);
    }
    if (stop.load()) return;
    lock.lock();
  }
}

}  // namespace quor
