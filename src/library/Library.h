// The music library: the list of music folders and of the tracks found in
// them, scanned on a background thread and kept as one immutable, shared
// track list that readers copy cheaply and read without locks; play history,
// library.tsv, the playlists folder and the background loudness measurement.
//
// Threads: the main thread drives it (construction, folders, scans, pacing,
// save); the scan thread walks the folders and publishes once at its end;
// the measurement thread decodes one track at a time at idle priority;
// the writer thread writes library.tsv when asked (saveInBackground);
// tag-writing workers call refreshTrack; any thread may take a snapshot.
#pragma once

#include "library/TrackTags.h"

#include <atomic>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

namespace quor {

// [SECTION] Paths

// The one path order of the library, the queue and the karaoke index: only
// '/' separates ('\' is a name byte), runs of '/' count as one, names compare
// as unsigned bytes element by element (std::filesystem::path::compare). A
// trailing '/' makes another path.
int comparePathText(std::string_view a, std::string_view b);

// A track's path held as its bytes alone. std::filesystem::path also keeps
// every element of the path as a path of its own, several hundred bytes for
// a usual music file, and each snapshot copy holds one for every track; this
// keeps the text and makes a std::filesystem::path only where one is asked
// for. Comparisons follow the path order above, on the text.
class TrackPath {
 public:
  TrackPath() = default;
  TrackPath(const std::filesystem::path& path) : text_(path.native()) {}
  explicit TrackPath(std::string text) : text_(std::move(text)) {}
  explicit TrackPath(const char* text) : text_(text) {}
  template <class S>
    requires std::is_convertible_v<const S&, std::string_view>
  TrackPath& operator=(const S& text) {
    text_ = std::string_view(text);
    return *this;
  }

  operator std::filesystem::path() const { return std::filesystem::path(text_); }
  std::filesystem::path fsPath() const { return std::filesystem::path(text_); }
  const std::string& native() const { return text_; }
  const std::string& string() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }
  std::filesystem::path filename() const { return fsPath().filename(); }
  // The file name's bytes: what follows the last '/' (the whole text without one).
  std::string_view fileNameText() const {
    const size_t slash = text_.rfind('/');
    return std::string_view(text_).substr(slash == std::string::npos ? 0 : slash + 1);
  }
  std::filesystem::path parent_path() const { return fsPath().parent_path(); }
  std::filesystem::path extension() const { return fsPath().extension(); }
  std::filesystem::path stem() const { return fsPath().stem(); }
  int compare(const TrackPath& other) const { return comparePathText(text_, other.text_); }

  friend bool operator==(const TrackPath& a, const TrackPath& b) { return comparePathText(a.text_, b.text_) == 0; }
  friend bool operator==(const TrackPath& a, const std::filesystem::path& b) {
    return comparePathText(a.text_, b.native()) == 0;
  }
  template <class S>
    requires std::is_convertible_v<const S&, std::string_view>
  friend bool operator==(const TrackPath& a, const S& b) {
    return comparePathText(a.text_, std::string_view(b)) == 0;
  }
  friend std::strong_ordering operator<=>(const TrackPath& a, const TrackPath& b) {
    return comparePathText(a.text_, b.text_) <=> 0;
  }
  friend std::strong_ordering operator<=>(const TrackPath& a, const std::filesystem::path& b) {
    return comparePathText(a.text_, b.native()) <=> 0;
  }
  // As std::filesystem::path prints itself (quoted).
  friend std::ostream& operator<<(std::ostream& out, const TrackPath& path) { return out << path.fsPath(); }

 private:
  std::string text_;
};

inline int comparePaths(const std::filesystem::path& a, const std::filesystem::path& b) {
  return comparePathText(a.native(), b.native());
}
inline int comparePaths(const TrackPath& a, const TrackPath& b) { return comparePathText(a.native(), b.native()); }
inline int comparePaths(const TrackPath& a, const std::filesystem::path& b) {
  return comparePathText(a.native(), b.native());
}
inline int comparePaths(const std::filesystem::path& a, const TrackPath& b) {
  return comparePathText(a.native(), b.native());
}
inline bool pathsEqual(const std::filesystem::path& a, const std::filesystem::path& b) { return comparePaths(a, b) == 0; }
inline bool pathsEqual(const TrackPath& a, const TrackPath& b) { return comparePaths(a, b) == 0; }
inline bool pathsEqual(const TrackPath& a, const std::filesystem::path& b) { return comparePaths(a, b) == 0; }
inline bool pathsEqual(const std::filesystem::path& a, const TrackPath& b) { return comparePaths(a, b) == 0; }
struct PathLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const { return comparePaths(a, b) < 0; }
  bool operator()(const TrackPath& a, const TrackPath& b) const { return comparePaths(a, b) < 0; }
  bool operator()(const TrackPath& a, const std::filesystem::path& b) const { return comparePaths(a, b) < 0; }
  bool operator()(const std::filesystem::path& a, const TrackPath& b) const { return comparePaths(a, b) < 0; }
};

// Paths are bytes here: their "UTF-8 form" is the path's own bytes, stored
// as they are; display code sanitizes.
std::string pathToUtf8(const std::filesystem::path& path);
inline std::string pathToUtf8(const TrackPath& path) { return path.native(); }
std::filesystem::path pathFromUtf8(std::string_view text);

// Whether `path` names something inside `folder` (not the folder itself),
// both as path bytes; runs of '/' count as one separator.
bool liesInside(std::string_view path, std::string_view folder);

// path + ".tmp": where a whole-file rewrite goes before it is moved over.
std::filesystem::path tmpPathFor(const std::filesystem::path& path);

// Last write time as 100-ns ticks since 1601-01-01 UTC (links followed), or
// the smallest 64-bit value; size in bytes, or all bits set.
constexpr int64_t kUnknownMtime = std::numeric_limits<int64_t>::min();
constexpr uint64_t kUnknownSize = std::numeric_limits<uint64_t>::max();
void fileStamp(const std::filesystem::path& path, int64_t& mtime, uint64_t& size);

// [SECTION] Tracks

struct LibraryTrack {
  TrackPath path;
  TrackTags tags;
  int64_t mtime = 0;
  uint64_t size = 0;
  double addedAt = 0.0;     // Unix seconds
  int32_t playCount = 0;
  double lastPlayed = 0.0;  // Unix seconds, 0 = never
  std::optional<float> measuredGain;  // dB, from the loudness measurement
  // The searched fields folded (foldTrack), made when the track enters the
  // library; null in records made elsewhere. Not stored in library.tsv.
  // Shared: the copies of a snapshot that a play or a gain makes hold one
  // text for each track.
  std::shared_ptr<const std::string> folded;

  // The title tag, else the file name without its last extension (UTF-8).
  std::string displayTitle() const;
};

// foldFields of the display title, artist, album, album artist, genre and
// file name.
std::string foldTrack(const LibraryTrack& track);
std::shared_ptr<const std::string> foldTrackShared(const LibraryTrack& track);
// The track's prepared folded fields, or those folded now into `scratch`.
std::string_view foldedOf(const LibraryTrack& track, std::string& scratch);
// Folds every track that has no folded fields yet.
void prepareSearch(std::vector<LibraryTrack>& tracks);

// Sorted ascending by path (PathLess) after a scan; a published vector never
// changes. Library::snapshot hands it out as a shared pointer.
using LibrarySnapshot = std::vector<LibraryTrack>;

// The track with that path in a sorted snapshot (binary search), or null.
const LibraryTrack* findTrack(const LibrarySnapshot& snapshot, const std::filesystem::path& path);

// A default record with the path, its tags read now, and the stamp given.
LibraryTrack makeLibraryTrack(const std::filesystem::path& path, int64_t mtime, uint64_t size);

// Unix seconds now, 100-ns resolution.
double preciseUnixNow();

// [SECTION] library.tsv text

std::string serializeLibrary(const std::vector<std::filesystem::path>& folders, const LibrarySnapshot& tracks);
void parseLibrary(std::string_view text, std::vector<std::filesystem::path>& folders, LibrarySnapshot& tracks);
std::string unescapeLibraryField(std::string_view text);
// printf's %.15g, independent of the locale.
std::string formatNumber15(double value);
std::optional<float> parseGainField(std::string_view text);
int32_t parseIntField(std::string_view text);

// [SECTION] Playlists

// < > : " / \ | ? * and control bytes become '_', trailing spaces and dots
// go; an empty result is "Playlist".
std::string sanitizePlaylistName(std::string_view name);

// [SECTION] Loudness

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
};

// Integrated loudness after BS.1770 of the first two channels, fed block by
// block; keeps one float per 100 ms.
struct LoudnessMeter {
  uint64_t channels = 1;
  uint64_t filteredChannels = 1;
  Biquad preFilter[2];
  Biquad highPass[2];
  uint64_t subBlockFrames = 1;
  uint64_t framesInSubBlock = 0;
  double subBlockSum = 0.0;
  double ring[4] = {0, 0, 0, 0};
  uint64_t subBlockCount = 0;
  std::vector<float> blocks;

  void addSamples(const float* samples, uint64_t frames);
};
std::unique_ptr<LoudnessMeter> makeLoudnessMeter(uint32_t rate, uint32_t channels);
// LUFS of 400 ms block powers with the absolute (-70) and relative (-10 LU) gates.
double integratedLoudness(const std::vector<float>& blocks);

struct LoudnessResult {
  std::filesystem::path path;
  uint64_t size = 0;
  int64_t mtime = 0;
  float gain = 0.0f;
};

// [SECTION] Library

class Library {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads library.tsv of the data folder before it returns.
  explicit Library(std::filesystem::path dataFolder);
  // Stops and joins the measurement, then the scan; saves when dirty.
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The current track list, copied under the mutex; never null.
  std::shared_ptr<const LibrarySnapshot> snapshot() const;
  uint64_t generation() const { return generationCounter.load(); }
  // Changes with every publish that may change the paths, their order or the
  // tags; a play or a measured gain leaves it (and the positions of the
  // tracks) as it was, so a reader may keep what it derived from them.
  uint64_t tracksGeneration() const { return tracksCounter.load(); }
  std::vector<std::filesystem::path> folders() const;
  bool isScanning() const { return scanning.load(); }
  int32_t scannedCount() const { return scanCount.load(); }
  int32_t measureRemaining() const { return remainingCount.load(); }

  void addFolder(const std::filesystem::path& path);
  void removeFolder(const std::filesystem::path& path);
  // The music folders the last scan could not open or walk to its end (a
  // drive unplugged, a share not mounted, no right to read): their tracks
  // stay in the library as they were until the folder is back.
  std::vector<std::filesystem::path> unreachableFolders() const;
  // Main thread only. While a scan runs, only marks a rescan pending.
  void startScan();
  void markPlayed(const std::filesystem::path& path);
  // Re-reads one file after its tags were written; a path outside the
  // library is not added.
  void refreshTrack(const std::filesystem::path& path);
  // Publishes the tracks as they are given, sorted by path, their fields
  // folded afresh: for tests and tools that fill the library without a scan.
  void replaceTracks(std::vector<LibraryTrack> tracks);

  // Writes library.tsv now when it changed (after a background save that is
  // running); any thread.
  void save();
  // Main thread: the same on the library's writer thread, so that a large
  // library does not hold up a frame.
  void saveInBackground();
  // Main thread, every frame: a finished scan is saved at once, other
  // changes (measured gains, play counts) at least once a minute, in the
  // background.
  void keepSaved(Clock::time_point now);
  // Until no background save is asked for or running (tests).
  void awaitBackgroundSave();
  void load();
  // Main thread: why library.tsv could not be written, once for a run of
  // failed saves (the next failure after a good save reports again); empty
  // when there is nothing new to report.
  std::string takeSaveFailure();

  // Starts the loudness measurement when allowed, no scan runs and some
  // tracks have neither a track gain tag nor a measured gain.
  void startMeasure();
  // Asks a running measurement to stop and joins it.
  void stopMeasurement();

  std::filesystem::path playlistPath(std::string_view name) const;
  std::vector<std::string> listPlaylists() const;
  std::vector<std::filesystem::path> loadPlaylist(std::string_view name) const;
  // Writes the whole list or leaves the file as it was; false with the
  // system's reason in errorText (when given), and logged with the file.
  [[nodiscard]] bool savePlaylist(std::string_view name, const std::vector<std::filesystem::path>& paths,
                                  std::string* errorText = nullptr) const;

  const std::filesystem::path dataFolder;
  mutable std::mutex mutex;  // guards musicFolders, tracks and dirty
  std::vector<std::filesystem::path> musicFolders;
  std::shared_ptr<const LibrarySnapshot> tracks;
  std::atomic<uint64_t> generationCounter{0};
  std::atomic<uint64_t> tracksCounter{0};
  std::atomic<bool> scanning{false};
  std::atomic<int32_t> scanCount{0};
  bool dirty = false;
  // Main-thread pacing state, read and set by the media controller.
  bool rescanPending = true;
  Clock::time_point lastScanStart{};
  bool measureEnabled = false;
  Clock::time_point nextMeasureCheck{};
  std::atomic<int32_t> remainingCount{0};

 private:
  std::vector<std::filesystem::path> unreachable;  // guarded by mutex
  bool saveFailing = false;                        // guarded by mutex
  std::string saveFailureNotice;                   // guarded by mutex
  // The writer thread's requests; writeMutex keeps two writes of
  // library.tsv apart and in the order of their snapshots.
  std::mutex writeMutex;
  std::mutex saveRequestMutex;
  std::condition_variable_any saveRequest;
  bool saveAsked = false;  // guarded by saveRequestMutex, like saveBusy
  bool saveBusy = false;
  bool scanSeen = false;                // main thread: a scan ran at the last keepSaved
  Clock::time_point lastKeptSave{};     // main thread

  void scan(std::stop_token stop, std::vector<std::filesystem::path> folders,
            std::shared_ptr<const LibrarySnapshot> old);
  // Mutex held. `sameTracks`: the same paths in the same order with the same
  // tags (plays and gains changed).
  void publish(LibrarySnapshot next, bool sameTracks = false);
  void measure(std::stop_token stop);
  void applyMeasurements(std::vector<LoudnessResult>& results);
  void saveLoop(std::stop_token stop);

  std::jthread scanThread;
  std::jthread measureThread;
  std::jthread saveThread;
};

}  // namespace quor
