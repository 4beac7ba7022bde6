// The music library as the player's controller uses it: the path-sorted
// snapshot of known tracks (tags and measured gains), play counts, and the
// pacing flags of its scan and loudness measurement.
//
// This is the narrow part the audio engine needs; the folder scan, the
// loudness measurement and library.tsv belong to the library itself and are
// not built yet: the library starts empty and its scan and measurement
// find nothing to do.
#pragma once

#include "library/TrackTags.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quor {

struct LibraryTrack {
  std::filesystem::path path;
  TrackTags tags;
  std::optional<float> measuredGain;  // dB, from the loudness measurement
  int playCount = 0;
  double lastPlayed = 0.0;  // Unix seconds
};

// Sorted ascending by path; shared immutable, readers search it without a lock.
using LibrarySnapshot = std::vector<LibraryTrack>;

// The track with that path in a sorted snapshot, or null.
const LibraryTrack* findTrack(const LibrarySnapshot& snapshot, const std::filesystem::path& path);

class Library {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Library(std::filesystem::path dataDir);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The current snapshot, copied under the mutex; never null.
  std::shared_ptr<const LibrarySnapshot> snapshot() const;
  // Replaces the tracks (sorted here) and bumps the generation.
  void replaceTracks(std::vector<LibraryTrack> tracks);
  uint64_t generation() const { return generation_.load(); }

  // Play count + 1 and last played = now; nothing when the path is unknown.
  void markPlayed(const std::filesystem::path& path);
  // Writes the library only when it changed.
  void save();
  // Starts the loudness measurement when enabled, idle and some tracks lack
  // both gains; returns at once.
  void startMeasure();
  // Starts the folder scan, or marks a rescan pending while one runs.
  void startScan();
  // Asks the measurement to stop and waits for it.
  void stopMeasurement();

  // Main-thread pacing state read and set by the controller.
  std::atomic<bool> scanning{false};
  bool measuringEnabled = false;
  Clock::time_point nextMeasureTime{};
  bool rescanPending = false;
  Clock::time_point lastScanStart{};
  bool changed = false;

  mutable std::mutex mutex;  // guards shared
  std::shared_ptr<const LibrarySnapshot> shared;

 private:
  std::filesystem::path dataDir_;
  std::atomic<uint64_t> generation_{0};
};

}  // namespace quor
