// Which library tracks have synchronized lyrics, for karaoke mode: a worker
// checks the library's tracks one by one (sidecar, lyrics cache, then the
// online service), records the outcome per path and keeps it in karaoke.txt
// across runs. The main thread feeds it the library each frame; the library
// window and the phone remote's server threads ask it per track.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/Library.h"

namespace quor {

struct KaraokeEntry {
  bool hasKaraoke = false;     // synchronized lyrics with at least one line
  bool checkedOnline = false;  // a check ran while online lookups were allowed
  double checkedAt = 0.0;      // Unix seconds of the last check
};

struct KaraokeJob {
  std::filesystem::path path;
  std::string artist;
  std::string title;
  std::string album;
  double duration = 0.0;
};

struct KaraokeStats {
  int known = 0;        // library tracks with an entry
  int total = 0;        // library tracks at the last synchronization
  int withKaraoke = 0;  // library tracks whose entry has karaoke
  bool busy = false;
  bool rebuild = false;  // a new snapshot or switch waits for the worker's walk
  int knownCount = 0;    // library tracks with an entry, as of the last walk and changes since
  int karaokeCount = 0;  // of those, with karaoke    // a check runs, or checks are enabled and jobs wait
};

// The worker's notion of time. Empty members mean the wall clock and real
// waits on the index's own condition variable; a test puts its own in.
struct KaraokeClock {
  std::function<double()> now;  // Unix seconds
  // Waits about `seconds`; must return soon once `stop` is set.
  std::function<void(double seconds, const std::atomic<bool>& stop)> pause;
};

class KaraokeIndex {
 public:
  // Loads karaoke.txt and starts the worker; throws std::system_error when
  // the thread cannot start.
  KaraokeIndex(std::filesystem::path indexFile, std::filesystem::path lyricsCacheDir, KaraokeClock clock = {});
  ~KaraokeIndex();  // stops and joins the worker, writes unsaved changes
  KaraokeIndex(const KaraokeIndex&) = delete;
  KaraokeIndex& operator=(const KaraokeIndex&) = delete;

  // Once per frame: when the library generation or a switch changed, hands
  // the new snapshot to the worker, which queues the tracks that still need
  // a check. Never waits for a lookup.
  void sync(const Library& library, bool enabled, bool online);
  bool hasKaraoke(const std::filesystem::path& path) const;
  KaraokeStats stats() const;
  // Records what the now-playing lookup found for a local file.
  void learn(const std::filesystem::path& path, bool hasSynced);
  // The entry of a path, if any.
  std::optional<KaraokeEntry> entry(const std::filesystem::path& path) const;

  // Bumped after every change of an entry; readers compare it to notice.
  std::atomic<uint64_t> version{0};

 private:
  void load();
  void save();  // with mutex held
  void run();
  void rebuildQueue();
  void countChange(const std::filesystem::path& path, bool existed, bool had, bool has);
  double now() const;
  void pause(double seconds);

  std::filesystem::path file;
  std::filesystem::path cacheDir;
  KaraokeClock clock;
  mutable std::mutex mutex;  // guards everything below but stop and worker
  std::condition_variable wake;
  std::map<std::filesystem::path, KaraokeEntry, PathLess> entries;  // the library's path order
  // The library's tracks at the last synchronization, held rather than
  // copied path by path; the queue points into it, in library order, and
  // the worker takes from its end.
  std::shared_ptr<const LibrarySnapshot> paths;
  std::vector<const LibraryTrack*> queue;
  // The snapshot `paths` replaced, freed by the worker: dropping the last
  // reference to 10,000 tracks costs milliseconds the frame should not pay.
  std::shared_ptr<const LibrarySnapshot> retired;
  bool enabled = false;
  bool online = false;
  bool busy = false;
  bool rebuild = false;  // a new snapshot or switch waits for the worker's walk
  int knownCount = 0;    // library tracks with an entry, as of the last walk and changes since
  int karaokeCount = 0;  // of those, with karaoke
  int unsaved = 0;
  int64_t seenGeneration = -1;
  bool seenEnabled = false;
  bool seenOnline = false;
  std::atomic<bool> stop{false};  // also the cancel flag of the lookups
  std::thread worker;
};

}  // namespace quor
