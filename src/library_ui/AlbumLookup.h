// The album lookup: matches the files of one album to a MusicBrainz release,
// shows the proposed tags per file and writes the ticked files after a
// backup, optionally with the release's front cover. Every slow step runs on
// one worker thread, which is stopped and joined on the interface thread
// before the next one starts; the state is shared under albumMutex.
#pragma once

#include "library/TrackTags.h"
#include "library_ui/LookupTypes.h"
#include "library_ui/OnlineLookup.h"
#include "library_ui/ToolWindow.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quor {

class Library;

enum AlbumLookupPhase : int {
  ReadingTags = 0,
  Searching = 1,
  LoadingTracks = 2,
  Ready = 3,
  NoMatch = 4,
  Unreachable = 5,
  Writing = 6,
  Saved = 7,
};

// The German text of a phase; empty for any other value.
const char* albumPhaseText(int phase);
bool albumPhaseBusy(int phase);
bool albumPhaseMapped(int phase);

struct AlbumLookupFile {
  std::filesystem::path path;
  TrackTags tags;
  TrackTags proposed;
  int trackIndex = -1;
  bool selected = false;
  std::string message;
};

// The audio files directly in the folder, in path order. A listing that
// fails part-way gives an empty list: a partial album would be matched and
// written inconsistently.
std::vector<std::filesystem::path> albumFolderFiles(const std::filesystem::path& folder);
// "%d. %s  (%s)" or, from two discs on, "%d-%d. %s  (%s)", with the length
// as minutes and seconds.
std::string releaseTrackLabel(const ReleaseTrack& track, int discCount);
// "%d:%02d" of the length rounded to whole seconds.
std::string trackLengthText(double seconds);

class AlbumLookup {
 public:
  AlbumLookup() = default;
  ~AlbumLookup();
  AlbumLookup(const AlbumLookup&) = delete;
  AlbumLookup& operator=(const AlbumLookup&) = delete;

  void openForFolder(const std::filesystem::path& folder);
  void open(const std::vector<std::filesystem::path>& files, const std::string& albumHint,
            const std::string& artistHint);
  void restartSearch(const std::string& album, const std::string& artist);
  void selectRelease(int index);
  void startSave(const std::filesystem::path& backupFolder, Library* library);
  // Recomputes the ticks after the cover option changed (caller holds the lock).
  void coverOptionChanged();
  void draw(ToolFrame& frame);
  void close(ToolFrame& frame);
  void stopWorker();

  // Where the services are; tests put loopback servers here.
  LookupBases bases;
  bool albumOpen = false;
  std::mutex albumMutex;
  int phase = ReadingTags;
  std::vector<AlbumLookupFile> files;
  std::vector<ReleaseCandidate> releases;
  int selectedRelease = -1;
  std::optional<ReleaseDetail> detail;
  bool textsReady = false;
  std::string albumText, artistText;
  char albumInput[256] = {};
  char artistInput[256] = {};
  bool embedCover = true;
  std::jthread albumWorker;  // last member: stopped and joined before the state goes

 private:
  bool shownBefore_ = false;
};

void albumLookupSearchWorker(std::stop_token stop, AlbumLookup& lookup, std::vector<std::filesystem::path> paths,
                             std::string albumHint, std::string artistHint);
void albumLookupResearchWorker(std::stop_token stop, AlbumLookup& lookup, AlbumQuery query);
void albumLookupSelectWorker(std::stop_token stop, AlbumLookup& lookup, int index);
void albumLookupLoadRelease(AlbumLookup& lookup, int index, const std::atomic<bool>& cancel);
void albumLookupSaveWorker(std::stop_token stop, AlbumLookup& lookup, std::string coverUrl,
                           std::filesystem::path backupFolder, Library* library);

}  // namespace quor
