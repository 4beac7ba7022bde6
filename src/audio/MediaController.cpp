// [SECTION] construction and teardown
// [SECTION] settings and the frame update
// [SECTION] saving
// [SECTION] queue operations
// [SECTION] transport
// [SECTION] radio stations
// [SECTION] gains, genre and recordings
#include "audio/MediaController.h"

#include "app/base/Log.h"
#include "radio/StationFile.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace quor {

namespace {

constexpr size_t kMaxRecent = 20;
constexpr double kRestartAfterSeconds = 3.0;
constexpr auto kMeasurePace = std::chrono::seconds(5);
constexpr auto kRescanInterval = std::chrono::seconds(600);

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Relative paths (from the command line) are taken against the working
// folder now, so that the saved queue still finds them from anywhere.
std::vector<std::filesystem::path> absolutePaths(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::filesystem::path> out;
  out.reserve(paths.size());
  for (const auto& p : paths) {
    std::error_code ec;
    // An absolute path leaves ec clear and is only normalised. If the working folder cannot be
    // resolved, the path is kept as given. The normalising is purely textual, so symbolic links
    // are not followed.
    auto abs = p.is_absolute() ? p : std::filesystem::absolute(p, ec);
    out.push_back(ec ? p : abs.lexically_normal());
  }
  return out;
}

// The file's own tag wins over the title stored in the queue; the display text is the last resort.
std::string titleFor(const TrackTags& tags, const QueueEntry& entry) {
  if (!tags.title.empty()) return tags.title;
  if (!entry.title.empty()) return entry.title;
  return entry.displayText();
}

}  // namespace

// [SECTION] construction and teardown

MediaController::MediaController(const std::filesystem::path& dataDir, MediaControllerOptions options)
    : playlistPath(dataDir / "playlist.m3u8"),
      stationsPath(dataDir / "stations.tsv"),
      library(dataDir),
      lyrics(dataDir),
      karaokeIndex(dataDir / "karaoke.txt", dataDir / "lyrics"),
      player(std::move(options.player)) {
  if (options.mediaSession) mediaSession = MediaSession::create();
  queue.shuffleSeed = 1;
  std::error_code ec;
  // The error_code overload keeps an unreadable folder from throwing here; the queue then simply
  // is not loaded.
  if (std::filesystem::exists(playlistPath, ec)) queue.loadM3u(playlistPath);
  stations = loadStations(stationsPath);
}

MediaController::~MediaController() {
  // Saving comes first, while the queue, the stations and the library are all still alive.
  saveIfDirty();
  stopStationClickReports(500);
  parkedFutures.clear();  // each waits for its analysis to end
  if (edgeFuture.valid()) edgeFuture.wait();
  if (mediaSession) MediaSession::stop(std::move(mediaSession));
  // The rest goes in reverse order of the members: the player (audio
  // teardown), the karaoke index, the lyrics finder and last the library.
}

// [SECTION] settings and the frame update

void MediaController::applySettings(const Settings& s) {
  // eqApplied forces the first call through even when the settings equal the member defaults.
  // After that the equaliser is touched only on a change, so the audio thread does not recompute
  // its coefficients every frame.
  if (!eqApplied || s.eq_gains != eqGains || s.eq_enabled != eqEnabled) {
    eqGains = s.eq_gains;
    eqEnabled = s.eq_enabled;
    eqApplied = true;
    player.equalizer().setGains(eqGains, eqEnabled);
  }

  if (s.normalize != normalizeMode || s.normalize_preamp_db != preampDb) {
    normalizeMode = s.normalize;
    preampDb = s.normalize_preamp_db;
    // A changed mode or preamp takes effect on the playing file at once. Radio has no gain of this
    // kind to recompute.
    if (player.current.kind == PlaybackKind::File && currentTags)
      player.setGainDb(replayGainDb(player.current.path, *currentTags));
  }

  // Measured gains are of use only with levelling on, so mode 0 switches measuring off too. A
  // running measurement is stopped just on the change from on to off.
  const bool measure = s.measure_loudness && s.normalize != 0;
  if (library.measureEnabled && !measure) library.stopMeasurement();
  library.measureEnabled = measure;

  lyrics.online.exchange(s.lyrics_online);
  lyricsOnline = s.lyrics_online;
  karaoke = s.karaoke;
  // The party remote can need the index for its karaoke-only list even when the local karaoke
  // display is off.
  karaokeIndexWanted = s.karaoke || (s.remote_enabled && s.remote_party && s.remote_karaoke_only);

  // A track already prepared was joined according to the old mode or length, so it is dropped and
  // updateTransition can prepare it anew.
  if (s.transition != transitionMode || static_cast<double>(s.crossfade_seconds) != crossfadeSeconds) {
    transitionMode = s.transition;
    crossfadeSeconds = s.crossfade_seconds;
    if (player.scheduledStartFrame != 0 || player.nextSlot() >= 0) player.cancelPreload();
    clearPreparedNext();
  }
}

void MediaController::update() {
  // Ticked first, so that the trackChanged and ended flags tested further down are read after the
  // player's turn in this frame.
  player.tick();

  // Neither a measurement nor another scan is started while a scan runs. Measuring is tried at
  // most every five seconds; a rescan starts when one is pending or ten minutes after the last
  // began.
  if (!library.scanning) {
    const auto now = Library::Clock::now();
    if (library.measureEnabled && now >= library.nextMeasureCheck) {
      library.nextMeasureCheck = now + kMeasurePace;
      library.startMeasure();
    }
    if (library.rescanPending || now - library.lastScanStart > kRescanInterval) library.startScan();
  }
  keepSaved(std::chrono::steady_clock::now());

  karaokeIndex.sync(library, karaokeIndexWanted, lyricsOnline);

  if (mediaSession) mediaSession->copyIfNewer(sessionInfo, sessionVersion);

  // The player has already moved to the preloaded track by itself, so nothing is started here: the
  // queue position, play statistics and tags only catch up with what is heard.
  if (player.trackChanged) {
    player.trackChanged = false;
    if (prepared) {
      // The prepared index is trusted only while it still names the
      // prepared file; otherwise the file is looked up again.
      if (preparedIndex < queue.entries.size() && queue.entries[preparedIndex].path == preparedPath) {
        queue.current = preparedIndex;
      } else {
        // Example: the file was prepared at index 5 and entry 2 was then removed, so it now sits
        // at 4 and is found by its path. With the same file queued twice, the first match is
        // taken. If it is gone, the track plays on without a current entry.
        const auto it = std::find_if(queue.entries.begin(), queue.entries.end(),
                                     [&](const QueueEntry& e) { return e.path == preparedPath; });
        if (it != queue.entries.end()) queue.current = static_cast<size_t>(it - queue.entries.begin());
        else queue.current.reset();
      }
      library.markPlayed(preparedPath);
    }
    // The tags are taken over before clearPreparedNext is called, and currentTags thus describes
    // the new track without reading the file again.
    currentTags = preparedTags;
    if (transitionMode != kTransitionGapless) transitionVisualPending = true;
    clearPreparedNext();
  }

  // Reached when the track ran out without a prepared successor taking over. followingEntry
  // decides what comes next; when it names nothing, the queue is left without a current entry.
  if (player.ended) {
    player.ended = false;
    clearPreparedNext();
    if (queue.entries.empty()) {
      queue.current.reset();
    } else if (const auto following = queue.followingEntry()) {
      playOnFrom(*following);
    } else {
      queue.current.reset();
    }
  }

  // Runs last, so that preparing the next track starts from the queue position settled above.
  updateTransition();
}

// [SECTION] saving

namespace {

// String literals live as long as the program, so saveFailures_ and its callers can hold bare
// pointers to them.
constexpr const char* kQueueSaveFailure =
    "Die Warteschlange konnte nicht gespeichert werden (Datenträger voll oder schreibgeschützt?).";
constexpr const char* kStationsSaveFailure =
    "Die Senderliste konnte nicht gespeichert werden (Datenträger voll oder schreibgeschützt?).";
constexpr const char* kLibrarySaveFailure =
    "Die Bibliothek konnte nicht gespeichert werden (Datenträger voll oder schreibgeschützt?).";

}  // namespace

// Each dirty flag is cleared only by a successful write, so a failed file stays due. The failing
// flags hold back repeated notices: the first failure queues one, later ones are only logged, and
// a success arms the notice again.
void MediaController::saveIfDirty() {
  std::string reason;
  // Saves follow every change: a full disk is told once a file, not each time.
  auto noteFailure = [&](bool& failing, const char* notice) {
    if (!failing) saveFailures_.push_back(notice);
    failing = true;
  };
  if (queueDirty) {
    if (queue.saveM3u(playlistPath, &reason)) {
      queueDirty = false;
      queueSaveFailing_ = false;
    } else {
      logWarn("Wiedergabeliste konnte nicht gespeichert werden: {}", reason);
      noteFailure(queueSaveFailing_, kQueueSaveFailure);
    }
  }
  // A large library takes a while to write: not in the frame.
  library.saveInBackground();
  if (stationsDirty) {
    if (saveStations(stations.favorites, stations.recent, stationsPath, &reason)) {
      stationsDirty = false;
      stationsSaveFailing_ = false;
    } else {
      logWarn("Senderliste konnte nicht gespeichert werden: {}", reason);
      noteFailure(stationsSaveFailing_, kStationsSaveFailure);
    }
  }
}

void MediaController::keepSaved(std::chrono::steady_clock::time_point now) {
  library.keepSaved(now);
  // A favourite that did not fit on a full disk is written once there is
  // space again, not only at the exit.
  if (now - lastSaveRetry_ < std::chrono::minutes(1)) return;
  // The time is noted even when nothing is dirty, so this is a fixed one-minute check: a change
  // that only sets a flag, as in playStation, waits for the next check or the next direct save.
  lastSaveRetry_ = now;
  if (queueDirty || stationsDirty) saveIfDirty();
}

std::vector<const char*> MediaController::takeSaveFailures() {
  // The library reports its failure through its own call, since it is written in the background
  // and saveIfDirty cannot see the result.
  if (!library.takeSaveFailure().empty()) saveFailures_.push_back(kLibrarySaveFailure);
  std::vector<const char*> out;
  // The swap hands the notices over and leaves the member empty, so each is told once.
  out.swap(saveFailures_);
  return out;
}

void MediaController::queueChanged() {
  // The flag is set before the attempt, so that a write that fails is picked up again by
  // keepSaved.
  queueDirty = true;
  saveIfDirty();
}

void MediaController::stationsChanged() {
  stationsDirty = true;
  saveIfDirty();
}

// [SECTION] queue operations

size_t MediaController::enqueuePaths(const std::vector<std::filesystem::path>& paths) {
  // The old size is the index of the first entry that will be added, which is the one to start.
  const size_t before = queue.entries.size();
  const size_t added = queue.addPaths(absolutePaths(paths));
  if (added == 0) return 0;
  if (player.state == PlayerState::Idle || player.state == PlayerState::Error) playIndex(before);
  queueChanged();
  return added;
}

void MediaController::playIndex(size_t index) {
  // An index from a stale view of the queue is ignored, leaving playback as it is.
  if (index >= queue.entries.size()) return;
  clearPreparedNext();
  // Set before play is tried, so a file that fails still counts as current and followingEntry
  // continues after it.
  queue.current = index;
  currentStation.reset();
  const QueueEntry& entry = queue.entries[index];
  const TrackTags tags = readTags(entry.path);
  currentTags = tags;
  // The gain is set before play, so the file does not begin at the level of the track before it.
  player.setGainDb(replayGainDb(entry.path, tags));
  const std::string artist = !tags.artist.empty() ? tags.artist : entry.artist;
  if (player.play(entry.path, titleFor(tags, entry), artist, tags.album, tags.duration)) {
    // The play is counted only when the player accepted the file.
    playbackStarted = true;
    library.markPlayed(entry.path);
  }
}

// Each entry is marked before it is tried, so a repeating order cannot loop forever. With three
// unplayable entries in a wrapping order, starting at 1, it tries 1, 2 and 0 and stops on coming
// back to 1.
void MediaController::playOnFrom(size_t index) {
  std::vector<bool> tried(queue.entries.size(), false);
  for (std::optional<size_t> i = index; i && *i < tried.size() && !tried[*i]; i = queue.followingEntry()) {
    tried[*i] = true;
    playIndex(*i);
    // Without a sound output no file plays: nothing to skip to. A failed
    // entry stays current, so the next candidate is the one after it; the
    // failure is in the log and, when none plays, on the media bar.
    if (player.state != PlayerState::Error || !player.outputReady()) return;
  }
}

void MediaController::removeFromQueue(std::vector<size_t> indexes) {
  // Highest index first, so a removal does not shift those still to come: for {1, 3}, removing 1
  // first would turn 3 into the former entry 4. Duplicates are dropped because a second removal at
  // the same index would hit its neighbour.
  std::sort(indexes.begin(), indexes.end(), std::greater<>());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  bool removedCurrent = false;
  for (size_t i : indexes) {
    if (i >= queue.entries.size()) continue;
    // Must be tested before the removal, while the index still names the entry being removed.
    if (queue.current == i) removedCurrent = true;
    queue.remove(i);
  }
  // A running station is left alone, since it does not play from the queue.
  if (removedCurrent && player.current.kind == PlaybackKind::File) player.stop();
  queueChanged();
}

void MediaController::clearQueue() {
  if (player.current.kind == PlaybackKind::File) player.stop();
  clearPreparedNext();
  queue.clear();
  queueChanged();
}

std::vector<QueueEntry> MediaController::makeQueueEntries(const std::vector<std::filesystem::path>& paths) const {
  // Held for the whole loop, because the track pointers found below point into this snapshot.
  const auto snap = library.snapshot();
  std::vector<QueueEntry> out;
  out.reserve(paths.size());
  for (const auto& p : absolutePaths(paths)) {
    // Files the library knows take their tags from memory; only others are read from disk. There
    // is one result per path, in the given order, with duplicates kept.
    if (const LibraryTrack* t = findTrack(*snap, p)) {
      out.push_back(QueueEntry{p, t->tags.title, t->tags.artist, false});
    } else {
      TrackTags tags = readTags(p);
      out.push_back(QueueEntry{p, std::move(tags.title), std::move(tags.artist), false});
    }
  }
  return out;
}

void MediaController::refreshQueueEntries(const std::vector<std::filesystem::path>& paths) {
  bool changed = false;
  for (const std::filesystem::path& path : paths) {
    std::optional<QueueEntry> fresh;
    for (QueueEntry& entry : queue.entries) {
      if (entry.path != path) continue;
      // Built at most once per path, and only when the queue holds that file, so tags are not read
      // for files that are not queued. One path in gives one entry out, so front() has an element.
      if (!fresh) fresh = makeQueueEntries({path}).front();
      if (entry.title == fresh->title && entry.artist == fresh->artist) continue;
      entry.title = fresh->title;
      entry.artist = fresh->artist;
      changed = true;
    }
  }
  // Only marked here, not written at once; keepSaved writes it at its next check.
  if (changed) queueDirty = true;
}

void MediaController::playList(const std::vector<std::filesystem::path>& paths, size_t start) {
  // An empty list leaves the old queue playing, and it also keeps size() - 1 below from wrapping
  // around.
  if (paths.empty()) return;
  queue.clear();
  queue.append(makeQueueEntries(paths));
  // A start beyond the end plays the last entry: with three paths, 7 becomes 2.
  playIndex(std::min(start, queue.entries.size() - 1));
  queueChanged();
}

void MediaController::appendToQueue(const std::vector<std::filesystem::path>& paths) {
  std::vector<QueueEntry> added = makeQueueEntries(paths);
  const size_t first = queue.entries.size();
  // Noted before the move, after which the vector's contents can no longer be relied on.
  const bool any = !added.empty();
  queue.append(std::move(added));
  if (any && (player.state == PlayerState::Idle || player.state == PlayerState::Error) &&
      player.current.kind != PlaybackKind::Radio)
    playIndex(first);
  queueChanged();
}

void MediaController::playNext(const std::vector<std::filesystem::path>& paths) {
  std::vector<QueueEntry> added = makeQueueEntries(paths);
  // The mark goes on every new entry before insertion. Unlike appendToQueue, this does not start
  // playback, even when the player is idle.
  for (auto& e : added) e.playNext = true;
  queue.insertAt(queue.playNextInsertionPoint(), std::move(added));
  queueChanged();
}

// [SECTION] transport

bool MediaController::sendToOtherPlayer(SessionCommand command) {
  // Anything of our own, even just a queued entry or a remembered station, keeps the command here.
  // A caller that gets true must do nothing more itself.
  if (player.current.kind != PlaybackKind::None || !queue.entries.empty() || currentStation) return false;
  if (sessionInfo.title.empty() && sessionInfo.artist.empty()) return false;
  if (mediaSession) mediaSession->send(command);
  return true;
}

void MediaController::next() {
  // A station has no next track, and the queue must not interrupt it.
  if (player.current.kind == PlaybackKind::Radio) return;
  if (sendToOtherPlayer(SessionNext)) return;
  if (const auto i = queue.nextEntry()) playIndex(*i);
}

void MediaController::previous() {
  if (sendToOtherPlayer(SessionPrevious)) return;
  if (player.current.kind == PlaybackKind::Radio) return;
  // At 10 seconds the track starts over; at 2 seconds the queue goes back an entry.
  if (player.position() > kRestartAfterSeconds) {
    player.seek(0.0);
    return;
  }
  if (const auto i = queue.previousEntry()) playIndex(*i);
}

void MediaController::togglePlay() {
  if (sendToOtherPlayer(SessionPlayPause)) return;
  switch (player.state) {
    case PlayerState::Playing:
    case PlayerState::Buffering: player.pause(); return;
    case PlayerState::Paused: player.resume(); return;
    default: break;
  }
  // Reached when nothing is playing, buffering or paused. The last station is tried first, then
  // the current queue entry, then the first in play order, which under shuffle need not be entry
  // 0.
  if (currentStation && player.current.kind != PlaybackKind::File) {
    // Copied because playStation assigns to currentStation while still reading its argument.
    const Station station = *currentStation;
    playStation(station);
  } else if (queue.current) {
    playIndex(*queue.current);
  } else if (!queue.order.empty()) {
    playIndex(queue.order.front());
  }
}

// [SECTION] radio stations

void MediaController::playStation(const Station& station) {
  clearPreparedNext();
  currentStation = station;
  // Radio and queue exclude each other: the position and the file's tags are dropped, as playIndex
  // in turn drops the station.
  queue.current.reset();
  currentTags.reset();
  player.playRadio(station.url, station.name);
  playbackStarted = true;
  // Stations without a directory identifier are not reported, nor is anything when this
  // environment variable is set.
  if (!station.stationuuid.empty() && !std::getenv("QUORVANT_RADIO_API")) {
    // Fire and forget: the thread holds only its copy of the identifier.
    startStationClickReport(station.stationuuid);
  }

  const double now = unixNow();
  Station record = station;
  bool favorite = false;
  // A favourite keeps its own count, and the recent entry copies it after the increment: 7 plays
  // become 8 in both lists.
  for (Station& f : stations.favorites) {
    if (f.url != station.url) continue;
    f.playCount += 1;
    f.lastPlayed = now;
    record = f;
    favorite = true;
  }
  bool tookCount = false;
  for (auto it = stations.recent.begin(); it != stations.recent.end();) {
    if (it->url != station.url) {
      ++it;
      continue;
    }
    // A station that arrives with no count of its own continues the one in the recent list: 4
    // there becomes 5 after the increment below. Every older entry with this address is removed,
    // so the station appears once, at the front.
    if (!tookCount && record.playCount == 0) record.playCount = it->playCount;
    tookCount = true;
    it = stations.recent.erase(it);
  }
  if (!favorite) record.playCount += 1;
  record.lastPlayed = now;
  stations.recent.insert(stations.recent.begin(), std::move(record));
  // New entries go in at the front, so cutting the tail drops the ones played longest ago.
  if (stations.recent.size() > kMaxRecent) stations.recent.resize(kMaxRecent);
  stationsDirty = true;  // written at the next save
}

bool MediaController::isFavorite(const std::string& url) const {
  return std::any_of(stations.favorites.begin(), stations.favorites.end(),
                     [&](const Station& s) { return s.url == url; });
}

void MediaController::toggleFavorite(const Station& station) {
  auto& favs = stations.favorites;
  // The address is a station's identity in these lists; the name and other fields may differ.
  const auto it = std::find_if(favs.begin(), favs.end(), [&](const Station& s) { return s.url == station.url; });
  if (it != favs.end()) favs.erase(it);
  else favs.push_back(station);
  stationsChanged();
}

void MediaController::updateFavorite(const std::string& url, const Station& station) {
  auto& favs = stations.favorites;
  // Looked up by the old address, since the edited station may carry a new one. It is replaced in
  // place and so keeps its position.
  const auto it = std::find_if(favs.begin(), favs.end(), [&](const Station& s) { return s.url == url; });
  if (it == favs.end()) return;
  *it = station;
  stationsChanged();
}

void MediaController::removeFavorite(const std::string& url) {
  auto& favs = stations.favorites;
  const auto removed = std::erase_if(favs, [&](const Station& s) { return s.url == url; });
  if (removed) stationsChanged();
}

void MediaController::moveFavorite(size_t from, size_t to) {
  auto& favs = stations.favorites;
  // Both indexes must name existing entries, so after the erase below the target is at most the
  // new end, where inserting is still valid.
  if (from >= favs.size() || to >= favs.size() || from == to) return;
  Station moved = std::move(favs[from]);
  favs.erase(favs.begin() + static_cast<std::ptrdiff_t>(from));
  // The target is the final position: moving 0 to 2 in A B C D leaves B C D after the erase and
  // gives B C A D.
  favs.insert(favs.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  stationsChanged();
}

size_t MediaController::importFavorites(const std::vector<Station>& list, const std::string& group) {
  size_t count = 0;
  for (const Station& s : list) {
    // The test runs against the growing list, so an address repeated within the import is also
    // added only once.
    if (s.url.empty() || isFavorite(s.url)) continue;
    Station added = s;
    if (added.group.empty()) added.group = group;
    stations.favorites.push_back(std::move(added));
    ++count;
  }
  // One save for the whole import, and none when nothing was new.
  if (count) stationsChanged();
  return count;
}

void MediaController::clearRecent() {
  stations.recent.clear();
  stationsChanged();
}

// [SECTION] gains, genre and recordings

float MediaController::replayGainDb(const std::filesystem::path& path, const TrackTags& tags) const {
  if (normalizeMode == 0) return 0.0f;
  const auto snap = library.snapshot();
  const LibraryTrack* track = findTrack(*snap, path);
  std::optional<float> base;
  if (normalizeMode == 2 && tags.albumGain) base = tags.albumGain;
  else if (tags.trackGain) base = tags.trackGain;
  else if (track && track->measuredGain) base = track->measuredGain;
  else if (tags.albumGain) base = tags.albumGain;
  // A file without any gain gets the mean of the library's known ones, so it sits near its
  // neighbours: -9 and -4 dB give -6.5 dB. With none known, -6 dB is assumed.
  if (!base) {
    double sum = 0;
    size_t n = 0;
    for (const LibraryTrack& t : *snap) {
      const std::optional<float> g = t.tags.trackGain ? t.tags.trackGain : t.measuredGain;
      if (g) {
        sum += *g;
        ++n;
      }
    }
    base = n ? static_cast<float>(sum / static_cast<double>(n)) : -6.0f;
  }
  // The limits apply after the preamp: 5 dB with a preamp of 4 dB would be 9 and is held at 6.
  return std::clamp(*base + preampDb, -30.0f, 6.0f);
}

std::string MediaController::currentGenre() const {
  if (player.current.kind == PlaybackKind::File && currentTags) return currentTags->genre;
  if (player.current.kind == PlaybackKind::Radio && currentStation) return currentStation->tags;
  return {};
}

SaveSongResult MediaController::saveRadioRecording(const std::filesystem::path& folder) {
  if (player.current.kind != PlaybackKind::Radio) return {};
  const RadioSongSnapshot song = player.radioSongSnapshot();
  return saveRadioSong(folder, song, player.current.artist, currentStation ? currentStation->tags : std::string());
}

}  // namespace quor
