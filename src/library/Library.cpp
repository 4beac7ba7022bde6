#include "library/Library.h"

#include <algorithm>
#include <chrono>

namespace quor {

const LibraryTrack* findTrack(const LibrarySnapshot& snapshot, const std::filesystem::path& path) {
  const auto it = std::lower_bound(snapshot.begin(), snapshot.end(), path,
                                   [](const LibraryTrack& t, const std::filesystem::path& p) { return t.path < p; });
  return it != snapshot.end() && it->path == path ? &*it : nullptr;
}

Library::Library(std::filesystem::path dataDir)
    : shared(std::make_shared<const LibrarySnapshot>()), dataDir_(std::move(dataDir)) {}

Library::~Library() { stopMeasurement(); }

std::shared_ptr<const LibrarySnapshot> Library::snapshot() const {
  std::lock_guard lock(mutex);
  return shared;
}

void Library::replaceTracks(std::vector<LibraryTrack> tracks) {
  std::sort(tracks.begin(), tracks.end(), [](const LibraryTrack& a, const LibraryTrack& b) { return a.path < b.path; });
  auto next = std::make_shared<const LibrarySnapshot>(std::move(tracks));
  {
    std::lock_guard lock(mutex);
    shared = std::move(next);
  }
  ++generation_;
}

void Library::markPlayed(const std::filesystem::path& path) {
  const auto snap = snapshot();
  const LibraryTrack* track = findTrack(*snap, path);
  if (!track) return;
  auto copy = std::make_shared<LibrarySnapshot>(*snap);
  LibraryTrack& t = (*copy)[static_cast<size_t>(track - snap->data())];
  t.playCount += 1;
  t.lastPlayed = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  {
    std::lock_guard lock(mutex);
    shared = std::move(copy);
  }
  ++generation_;
  changed = true;
}

void Library::save() {
  // library.tsv belongs to the library's own storage, which is not built
  // yet; nothing is written.
  changed = false;
}

void Library::startMeasure() {}

void Library::startScan() {
  if (scanning) {
    rescanPending = true;
    return;
  }
  rescanPending = false;
  lastScanStart = Clock::now();
}

void Library::stopMeasurement() {}

}  // namespace quor
