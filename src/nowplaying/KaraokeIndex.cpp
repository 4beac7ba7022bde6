// Index:
//   [SECTION] Construction and teardown
//   [SECTION] karaoke.txt
//   [SECTION] Synchronization with the library
//   [SECTION] Queries
//   [SECTION] Worker
#include "nowplaying/KaraokeIndex.h"

#include "app/TextUtil.h"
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

bool KaraokePathLess::operator()(const std::filesystem::path& pa, const std::filesystem::path& pb) const {
  const std::string& a = pa.native();
  const std::string& b = pb.native();
  size_t i = 0, j = 0;
  const bool rootA = !a.empty() && a[0] == '/';
  const bool rootB = !b.empty() && b[0] == '/';
  if (rootA != rootB) return rootB;
  while (i < a.size() && a[i] == '/') ++i;
  while (j < b.size() && b[j] == '/') ++j;
  // Library paths share long prefixes: skip the equal bytes at once, up to
  // the start of a separator run (the walk below depends only on where it
  // stands, so equal bytes lead both sides to the same place).
  const size_t n = std::min(a.size(), b.size());
  size_t k = static_cast<size_t>(std::mismatch(a.data(), a.data() + n, b.data()).first - a.data());
  while (k > 0 && a[k - 1] == '/') --k;
  if (k > i) i = j = k;
  while (i < a.size() && j < b.size()) {
    const bool sepA = a[i] == '/';
    const bool sepB = b[j] == '/';
    if (sepA || sepB) {
      if (!sepA) return false;  // b's element ended first
      if (!sepB) return true;
      while (i < a.size() && a[i] == '/') ++i;
      while (j < b.size() && b[j] == '/') ++j;
      // A trailing separator is an empty last element.
      if (i == a.size() || j == b.size()) return i == a.size() && j < b.size();
      continue;
    }
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  return i == a.size() && j < b.size();
}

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
    entries[std::filesystem::path(line.substr(t3 + 1))] = e;
  }
}

void KaraokeIndex::save() {
  const int changes = unsaved;
  unsaved = 0;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path tmp = tmpPathFor(file);
  bool ok = false;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << kHeader << '\n';
    char number[32];
    for (const auto& [path, e] : entries) {
      std::snprintf(number, sizeof number, "%lld", static_cast<long long>(e.checkedAt));
      out << (e.hasKaraoke ? 'S' : 'N') << '\t' << (e.checkedOnline ? '1' : '0') << '\t' << number << '\t'
          << path.string() << '\n';
    }
    out.flush();
    ok = static_cast<bool>(out);
  }
  if (ok) {
    std::filesystem::rename(tmp, file, ec);
    ok = !ec;
  }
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

  const std::shared_ptr<const LibrarySnapshot> snapshot = library.snapshot();
  const double t = now();
  std::vector<const LibraryTrack*> newQueue;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The snapshot is sorted in the map's order, so one walk through both
    // finds every entry; an out-of-order track falls back to a search.
    auto it = entries.begin();
    const std::filesystem::path* previous = nullptr;
    const KaraokePathLess less;
    for (const LibraryTrack& track : *snapshot) {
      if (previous && less(track.path, *previous)) it = entries.lower_bound(track.path);
      while (it != entries.end() && less(it->first, track.path)) ++it;
      previous = &track.path;
      const bool known = it != entries.end() && !less(track.path, it->first);
      bool queueIt = !known;
      if (known && !it->second.hasKaraoke && onlineNow)
        queueIt = !it->second.checkedOnline || t - it->second.checkedAt > kRecheckSeconds;
      if (queueIt) newQueue.push_back(&track);
    }
    if (paths && paths.use_count() == 1 && !retired) retired = std::move(paths);
    paths = snapshot;
    queue = std::move(newQueue);
    enabled = enabledNow;
    online = onlineNow;
  }
  wake.notify_all();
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
  s.busy = busy || (enabled && !queue.empty());
  if (!paths) return s;
  s.total = static_cast<int>(paths->size());
  for (const LibraryTrack& track : *paths) {
    const auto it = entries.find(track.path);
    if (it == entries.end()) continue;
    ++s.known;
    if (it->second.hasKaraoke) ++s.withKaraoke;
  }
  return s;
}

void KaraokeIndex::learn(const std::filesystem::path& path, bool hasSynced) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    KaraokeEntry& e = entries[path];
    if (e.hasKaraoke == hasSynced && e.checkedAt > 0.0) return;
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
    wake.wait(lock, [this] { return stop.load() || retired || (enabled && !queue.empty()); });
    if (stop.load()) break;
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
        KaraokeEntry& e = entries[job.path];
        e.hasKaraoke = found.status == 0 && found.lyrics.synced && !found.lyrics.lines.empty();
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
