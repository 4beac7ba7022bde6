// The playback orchestrator: owns the library, the lyrics services, the
// player, the reader of other players' media sessions, the play queue and
// the radio station lists, and keeps what a frame needs to know about
// playback (tags of the playing track, the prepared next track and the
// transition state). The interface, the phone remote, the alarm and the
// command line call its operations; the frame loop calls applySettings and
// update once per frame. Everything runs on the main thread; edge analyses
// run as asynchronous tasks that are only polled.
//
// When nothing of its own plays, play/pause, next and previous go to the
// other player the system media session reports.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/Settings.h"
#include "audio/MediaSession.h"
#include "audio/PlayQueue.h"
#include "audio/Player.h"
#include "audio/RadioRecorder.h"
#include "audio/TrackEdge.h"
#include "library/Library.h"
#include "library/TrackTags.h"
#include "nowplaying/KaraokeIndex.h"
#include "nowplaying/LyricsManager.h"
#include "radio/Station.h"
#include "radio/StationDirectory.h"

namespace quor {

// 0 gapless ("Lückenlos"), 1 crossfade ("Überblenden"), 2 Auto-DJ ("Auto-DJ").
using TransitionMode = int;
inline constexpr TransitionMode kTransitionGapless = 0;
inline constexpr TransitionMode kTransitionCrossfade = 1;
inline constexpr TransitionMode kTransitionAutoDj = 2;

struct MediaControllerOptions {
  PlayerOptions player;      // openDevice = false: offline, the owner renders
  bool mediaSession = true;  // false: no reader of other players (tests, batch runs)
};

class MediaController {
 public:
  using EdgePair = std::pair<TrackEdge, TrackEdge>;

  explicit MediaController(const std::filesystem::path& dataDir, MediaControllerOptions options = {});
  ~MediaController();
  MediaController(const MediaController&) = delete;
  MediaController& operator=(const MediaController&) = delete;

  // Once per frame, in this order.
  void applySettings(const Settings& settings);
  void update();

  // Writes playlist.m3u8, the library (on its writer thread) and
  // stations.tsv where they changed; a failed write stays dirty and is
  // tried again.
  void saveIfDirty();
  // Once a frame (from update): the library as Library::keepSaved, and the
  // queue and station list when a change waits for them (kept for later, or
  // a save that failed on a full disk) once a minute.
  void keepSaved(std::chrono::steady_clock::time_point now);
  // Main thread: the notice of each file that could not be written (German,
  // for tr), once for a run of failed saves of that file; empty when there
  // is nothing new to tell.
  std::vector<const char*> takeSaveFailures();

  // ---- queue
  // Files and folders (walked recursively, supported files only), e.g. from
  // "--play FILE..." or a file dialog. Starts the first new entry when the
  // player is idle or failed. Returns the number added.
  size_t enqueuePaths(const std::vector<std::filesystem::path>& paths);
  void playIndex(size_t index);
  void removeFromQueue(std::vector<size_t> indexes);
  void clearQueue();
  std::vector<QueueEntry> makeQueueEntries(const std::vector<std::filesystem::path>& paths) const;
  // The queue entries of these files take their title and artist anew (after
  // their tags were written or restored); the playlist file follows.
  void refreshQueueEntries(const std::vector<std::filesystem::path>& paths);
  void playList(const std::vector<std::filesystem::path>& paths, size_t start);
  void appendToQueue(const std::vector<std::filesystem::path>& paths);
  void playNext(const std::vector<std::filesystem::path>& paths);

  // ---- transport
  void next();
  void previous();
  void togglePlay();

  // ---- radio
  void playStation(const Station& station);
  bool isFavorite(const std::string& url) const;
  void toggleFavorite(const Station& station);
  void updateFavorite(const std::string& url, const Station& station);
  void removeFavorite(const std::string& url);
  void moveFavorite(size_t from, size_t to);
  size_t importFavorites(const std::vector<Station>& list, const std::string& group);
  void clearRecent();

  // Loudness levelling: the gain in dB for a file with these tags.
  float replayGainDb(const std::filesystem::path& path, const TrackTags& tags) const;
  // The genre tag of the playing file, or the tags of the playing station.
  std::string currentGenre() const;
  // Keeps the radio song being heard (see RadioRecorder.h); nothing (no
  // message) unless a station plays.
  SaveSongResult saveRadioRecording(const std::filesystem::path& folder);

  // ---- transitions
  // Preloads the following entry near the end of the current track and
  // schedules the join (gapless, crossfaded or on the beat).
  void updateTransition();
  void clearPreparedNext();

  // ---- state, read directly by the interface and the remote
  std::filesystem::path playlistPath;
  std::filesystem::path stationsPath;
  Library library;  // destroyed last: its threads outlive every user
  LyricsManager lyrics;
  KaraokeIndex karaokeIndex;
  bool karaoke = false;
  bool karaokeIndexWanted = false;
  bool lyricsOnline = true;
  Player player;
  std::unique_ptr<MediaSession> mediaSession;  // null without a session reader
  NowPlaying sessionInfo;
  uint64_t sessionVersion = 0;
  PlayQueue queue;
  StationLists stations;
  StationSearch stationSearch;
  StationFilterLists stationFilters;
  std::optional<Station> currentStation;
  bool queueDirty = false;
  bool stationsDirty = false;
  bool playbackStarted = false;  // consumed by the frame loop
  EqGains eqGains{};
  bool eqEnabled = false;
  bool eqApplied = false;
  int normalizeMode = 0;
  float preampDb = 0.0f;
  std::optional<TrackTags> currentTags;
  TransitionMode transitionMode = kTransitionGapless;
  double crossfadeSeconds = 6.0;
  size_t preparedIndex = 0;
  bool prepared = false;
  std::filesystem::path preparedPath;
  std::optional<TrackTags> preparedTags;
  std::future<EdgePair> edgeFuture;
  std::vector<std::future<EdgePair>> parkedFutures;
  bool transitionVisualPending = false;  // consumed by the frame loop

 private:
  // Nothing of our own plays and another player reports a title: the
  // command goes there. True when it was sent.
  bool sendToOtherPlayer(SessionCommand command);
  void queueChanged();
  void stationsChanged();
  bool currentLengthKnown();
  // After a track ended: plays this entry, or when it cannot be played (a
  // drive that is away, a deleted file) the next one that can, going along
  // the queue's order once at most.
  void playOnFrom(size_t index);

  // Failing since the last good save of the file; the notices not yet taken.
  bool queueSaveFailing_ = false;
  bool stationsSaveFailing_ = false;
  std::vector<const char*> saveFailures_;
  std::chrono::steady_clock::time_point lastSaveRetry_{};

  // A failed preload of this file is tried again only after a second.
  std::filesystem::path preloadFailedPath_;
  std::chrono::steady_clock::time_point preloadRetryAt_{};
};

}  // namespace quor
