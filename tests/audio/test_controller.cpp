// The media controller's state machine on an offline player: play, pause,
// next, previous, the end of the queue and repeat; queue operations that
// start playback; station counts; loudness levelling; saving and reloading.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "AudioFixtures.h"
#include "ControllerRig.h"
#include "radio/StationFile.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::ControllerRig;
using test::toneFile;

std::vector<fs::path> tones(ControllerRig& rig, int count, double seconds) {
  std::vector<fs::path> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(toneFile(rig.dir / "music", std::string(1, char('a' + i)) + ".wav", seconds, 300.0 + 100.0 * i));
    EXPECT_FALSE(out.back().empty());
  }
  return out;
}

TEST(MediaController, PlayPauseNextPrevious) {
  ControllerRig rig("transport");
  const auto f = tones(rig, 3, 5.0);
  MediaController& m = *rig.media;
  EXPECT_EQ(m.enqueuePaths(f), 3u);
  EXPECT_EQ(m.player.state, PlayerState::Playing);
  EXPECT_EQ(m.queue.current, 0u);
  EXPECT_EQ(m.player.current.path, f[0]);
  EXPECT_TRUE(m.playbackStarted);
  EXPECT_EQ(m.player.current.title, "a");  // no tags: the file's stem

  rig.run(0.5);
  m.togglePlay();
  EXPECT_EQ(m.player.state, PlayerState::Paused);
  const double pausedAt = m.player.position();
  rig.run(0.5);
  EXPECT_NEAR(m.player.position(), pausedAt, 0.02);
  m.togglePlay();
  EXPECT_EQ(m.player.state, PlayerState::Playing);

  m.next();
  EXPECT_EQ(m.queue.current, 1u);
  m.next();
  EXPECT_EQ(m.queue.current, 2u);
  m.next();  // the last entry wraps to the first, whatever the repeat mode
  EXPECT_EQ(m.queue.current, 0u);
  EXPECT_EQ(m.player.current.path, f[0]);

  rig.run(3.5);
  m.previous();  // past 3 s: the same track from its start
  rig.run(0.05);
  EXPECT_EQ(m.queue.current, 0u);
  EXPECT_LT(m.player.position(), 0.2);

  rig.run(2.0);
  m.previous();  // within 3 s of the first of the order: the last
  EXPECT_EQ(m.queue.current, 2u);
  EXPECT_EQ(m.player.current.path, f[2]);

  m.player.stop();
  m.togglePlay();  // stopped: the current entry again
  EXPECT_EQ(m.player.state, PlayerState::Playing);
  EXPECT_EQ(m.player.current.path, f[2]);
}

// Plays two one-second tracks to their end and records which entries
// became current, in order.
std::vector<int> playThrough(ControllerRig& rig, RepeatMode repeat, double seconds) {
  const auto f = tones(rig, 2, 1.0);
  MediaController& m = *rig.media;
  m.queue.repeat = repeat;
  m.enqueuePaths(f);
  std::vector<int> seen{m.queue.current ? int(*m.queue.current) : -1};
  rig.run(seconds, [&] {
    const int c = m.queue.current ? int(*m.queue.current) : -1;
    if (c != seen.back()) seen.push_back(c);
    return true;
  });
  return seen;
}

TEST(MediaController, EndOfQueueAndRepeat) {
  {
    ControllerRig rig("repeat-off");
    EXPECT_EQ(playThrough(rig, kRepeatOff, 3.0), (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(rig.media->player.state, PlayerState::Idle);
    // Play again starts from the first of the order.
    rig.media->togglePlay();
    EXPECT_EQ(rig.media->queue.current, 0u);
  }
  {
    ControllerRig rig("repeat-all");
    EXPECT_EQ(playThrough(rig, kRepeatAll, 4.5), (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_EQ(rig.media->player.state, PlayerState::Playing);
  }
  {
    ControllerRig rig("repeat-track");
    const auto f = tones(rig, 2, 1.0);
    MediaController& m = *rig.media;
    m.queue.repeat = kRepeatTrack;
    m.enqueuePaths(f);
    int joins = 0;
    rig.run(3.5, [&] {
      joins += m.player.position() < 0.02 ? 1 : 0;
      EXPECT_EQ(m.queue.current, 0u);
      return true;
    });
    EXPECT_GE(joins, 3);  // started over at least three times
    EXPECT_EQ(m.player.current.path, f[0]);
    EXPECT_EQ(m.player.state, PlayerState::Playing);
  }
}

// Files that went away after they were queued (a drive unplugged): a track
// end goes on with the next entry that plays; none left is an error.
TEST(MediaController, EntriesThatCannotBePlayedAreSkippedAtATrackEnd) {
  struct Case {
    const char* name;
    RepeatMode repeat;
    std::vector<int> gone;  // entries whose files are removed
    double seconds;
    std::vector<int> seen;  // the current entry as frames see it
    PlayerState end;
  } cases[] = {
      {"gap", kRepeatOff, {1}, 3.5, {0, 2, 3, -1}, PlayerState::Idle},
      {"two-gaps", kRepeatOff, {1, 2}, 2.5, {0, 3, -1}, PlayerState::Idle},
      {"none-left", kRepeatOff, {1, 2, 3}, 1.5, {0, 3}, PlayerState::Error},
      {"repeat-all", kRepeatAll, {1, 3}, 3.5, {0, 2, 0, 2}, PlayerState::Playing},
      {"repeat-track", kRepeatTrack, {0}, 1.5, {0}, PlayerState::Error},
  };
  for (const Case& c : cases) {
    ControllerRig rig(std::string("skip-") + c.name);
    const auto f = tones(rig, 4, 1.0);
    MediaController& m = *rig.media;
    m.queue.repeat = c.repeat;
    m.enqueuePaths(f);
    ASSERT_EQ(m.queue.current, 0u) << c.name;
    for (int i : c.gone) fs::remove(f[size_t(i)]);
    std::vector<int> seen{0};
    rig.run(c.seconds, [&] {
      const int now = m.queue.current ? int(*m.queue.current) : -1;
      if (now != seen.back()) seen.push_back(now);
      return true;
    });
    EXPECT_EQ(seen, c.seen) << c.name;
    EXPECT_EQ(m.player.state, c.end) << c.name;
    if (c.end == PlayerState::Error) {
      EXPECT_EQ(m.player.errorText, "Datei kann nicht abgespielt werden") << c.name;
    }
  }
}

TEST(MediaController, QueueOperations) {
  ControllerRig rig("queue-ops");
  const auto f = tones(rig, 6, 2.0);
  MediaController& m = *rig.media;

  // Appending while idle starts the first new entry; while playing it does not.
  m.appendToQueue({f[0], f[1]});
  EXPECT_EQ(m.queue.current, 0u);
  m.appendToQueue({f[2], f[3], f[4]});
  EXPECT_EQ(m.queue.current, 0u);
  EXPECT_EQ(m.player.current.path, f[0]);

  // Removing 1, 3 and 3 removes exactly the old entries 1 and 3.
  m.removeFromQueue({1, 3, 3});
  ASSERT_EQ(m.queue.entries.size(), 3u);
  EXPECT_EQ(m.queue.entries[0].path, f[0]);
  EXPECT_EQ(m.queue.entries[1].path, f[2]);
  EXPECT_EQ(m.queue.entries[2].path, f[4]);
  EXPECT_EQ(m.player.state, PlayerState::Playing);

  // Play-next requests line up after the current entry.
  m.playIndex(1);
  m.playNext({f[5]});
  m.playNext({f[1]});
  ASSERT_EQ(m.queue.entries.size(), 5u);
  EXPECT_EQ(m.queue.entries[2].path, f[5]);
  EXPECT_EQ(m.queue.entries[3].path, f[1]);
  EXPECT_TRUE(m.queue.entries[3].playNext);

  // Removing the playing entry stops the player.
  m.removeFromQueue({1});
  EXPECT_EQ(m.player.state, PlayerState::Idle);
  EXPECT_FALSE(m.queue.current);

  m.playList({f[3], f[4]}, 7);
  EXPECT_EQ(m.queue.entries.size(), 2u);
  EXPECT_EQ(m.queue.current, 1u);
  m.clearQueue();
  EXPECT_TRUE(m.queue.entries.empty());
  EXPECT_EQ(m.player.state, PlayerState::Idle);
}

TEST(MediaController, FailedStationKeepsAppendFromStarting) {
  ControllerRig rig("failed-station");
  const auto f = tones(rig, 2, 1.0);
  MediaController& m = *rig.media;
  m.playStation(Station{.name = "Kaputt", .url = "http://127.0.0.1:9/none"});
  EXPECT_EQ(m.player.state, PlayerState::Error);  // this player has no stream factory
  m.appendToQueue({f[0]});
  EXPECT_EQ(m.player.current.kind, PlaybackKind::Radio);
  EXPECT_FALSE(m.queue.current);
  // The command line and the file dialog start files even then.
  m.enqueuePaths({f[1]});
  EXPECT_EQ(m.player.current.path, f[1]);
  EXPECT_EQ(m.queue.current, 1u);
  EXPECT_FALSE(m.currentStation);
}

TEST(MediaController, EnqueuedRelativePathsAreSavedAbsolute) {
  ControllerRig rig("relative");
  const auto f = tones(rig, 1, 1.0);
  const fs::path cwd = fs::current_path();
  fs::current_path(rig.dir);
  rig.media->enqueuePaths({fs::path("music") / "a.wav"});
  fs::current_path(cwd);
  ASSERT_EQ(rig.media->queue.entries.size(), 1u);
  EXPECT_EQ(rig.media->queue.entries[0].path, f[0]);
}

TEST(MediaController, QueueAndStationsSurviveARestart) {
  ControllerRig rig("restart");
  const auto f = tones(rig, 2, 1.0);
  rig.media->enqueuePaths(f);
  rig.media->toggleFavorite(Station{.name = "Eins", .url = "http://127.0.0.1:9/eins", .tags = "pop"});
  rig.media->playStation(Station{.name = "Zwei", .url = "http://127.0.0.1:9/zwei"});
  EXPECT_TRUE(rig.media->stationsDirty);
  rig.open();  // the destructor saves what is dirty
  MediaController& m = *rig.media;
  ASSERT_EQ(m.queue.entries.size(), 2u);
  EXPECT_EQ(m.queue.entries[1].path, f[1]);
  EXPECT_FALSE(m.queue.current);
  EXPECT_EQ(m.player.state, PlayerState::Idle);
  ASSERT_EQ(m.stations.favorites.size(), 1u);
  EXPECT_EQ(m.stations.favorites[0].tags, "pop");
  ASSERT_EQ(m.stations.recent.size(), 1u);
  EXPECT_EQ(m.stations.recent[0].name, "Zwei");
  EXPECT_EQ(m.stations.recent[0].playCount, 1);
}

TEST(MediaController, StationCounts) {
  ControllerRig rig("stations");
  MediaController& m = *rig.media;
  const Station fav{.name = "Fav", .url = "http://127.0.0.1:9/fav", .tags = "jazz,swing", .stationuuid = "uuid-1"};
  m.toggleFavorite(fav);
  EXPECT_TRUE(m.isFavorite(fav.url));
  m.playStation(fav);
  ASSERT_EQ(m.stations.favorites[0].playCount, 1);  // a favourite counts once
  EXPECT_EQ(m.stations.recent.front().playCount, 1);
  EXPECT_EQ(m.currentGenre(), "jazz,swing");

  m.stations.recent.push_back(Station{.name = "Alt", .url = "http://127.0.0.1:9/alt", .playCount = 4, .lastPlayed = 100});
  m.playStation(Station{.name = "Alt neu", .url = "http://127.0.0.1:9/alt"});
  EXPECT_EQ(m.stations.recent.front().playCount, 5);
  EXPECT_EQ(m.stations.recent.front().name, "Alt neu");
  EXPECT_EQ(m.stations.recent.size(), 2u);

  for (int i = 0; i < 20; ++i)
    m.playStation(Station{.name = "S" + std::to_string(i), .url = "http://127.0.0.1:9/s" + std::to_string(i)});
  ASSERT_EQ(m.stations.recent.size(), 20u);
  EXPECT_EQ(m.stations.recent.front().name, "S19");
  EXPECT_EQ(m.stations.recent.back().name, "S0");  // Fav and Alt were pushed out

  const std::vector<Station> imported{{.name = "A", .url = "http://127.0.0.1:9/a"},
                                      {.name = "Fav again", .url = fav.url},
                                      {.name = "A twice", .url = "http://127.0.0.1:9/a"},
                                      {.name = "B", .url = "http://127.0.0.1:9/b", .group = "eigene"}};
  EXPECT_EQ(m.importFavorites(imported, "Import"), 2u);
  ASSERT_EQ(m.stations.favorites.size(), 3u);
  EXPECT_EQ(m.stations.favorites[1].group, "Import");
  EXPECT_EQ(m.stations.favorites[2].group, "eigene");
  m.moveFavorite(2, 0);
  EXPECT_EQ(m.stations.favorites[0].name, "B");
  m.removeFavorite(fav.url);
  EXPECT_FALSE(m.isFavorite(fav.url));
  m.clearRecent();
  EXPECT_TRUE(m.stations.recent.empty());
  EXPECT_FALSE(m.stationsDirty);  // written
}

TEST(MediaController, ReplayGain) {
  ControllerRig rig("gain");
  MediaController& m = *rig.media;
  LibraryTrack measured;
  measured.path = "/lib/measured.flac";
  measured.measuredGain = -7.0f;
  LibraryTrack tagged;
  tagged.path = "/lib/tagged.flac";
  tagged.tags.trackGain = -3.0f;
  m.library.replaceTracks({measured, tagged});

  TrackTags both;
  both.trackGain = 1.5f;
  both.albumGain = -2.5f;
  TrackTags none;
  struct Row { int normalize; float preamp; const char* path; const TrackTags* tags; float expect; };
  const Row rows[] = {
      {0, 0.0f, "/x.mp3", &both, 0.0f},                // levelling off
      {2, 0.0f, "/x.mp3", &both, -2.5f},               // per album
      {1, 0.0f, "/x.mp3", &both, 1.5f},                // per track
      {1, 0.0f, "/lib/measured.flac", &none, -7.0f},   // the library's measurement
      {1, 0.0f, "/unknown.mp3", &none, -5.0f},         // mean of -7 and -3
      {1, 6.0f, "/x.mp3", &both, 6.0f},                // +1.5 + 6 cut to +6
      {1, -6.0f, "/x.mp3", &both, -4.5f},
  };
  Settings s;
  for (const Row& r : rows) {
    s.normalize = r.normalize;
    s.normalize_preamp_db = r.preamp;
    m.applySettings(s);
    EXPECT_FLOAT_EQ(m.replayGainDb(r.path, *r.tags), r.expect) << r.path << " " << r.normalize;
  }
  m.library.replaceTracks({});
  EXPECT_FLOAT_EQ(m.replayGainDb("/unknown.mp3", none), -6.0f + -6.0f);  // -6 dB default, pre-amp -6
}

TEST(MediaController, PlaysAreCountedInTheLibrary) {
  ControllerRig rig("played");
  const auto f = tones(rig, 2, 1.0);
  MediaController& m = *rig.media;
  LibraryTrack t;
  t.path = f[1];
  t.tags.title = "Aus der Bibliothek";
  // No folder scan during the test: it would publish the (empty) folders.
  m.library.rescanPending = false;
  m.library.lastScanStart = Library::Clock::now();
  m.library.replaceTracks({t});
  m.enqueuePaths({f[0]});
  m.appendToQueue({f[1]});
  EXPECT_EQ(m.queue.entries[1].title, "Aus der Bibliothek");
  // The automatic change to the second entry counts it as played.
  ASSERT_TRUE(rig.runUntil([&] { return m.queue.current == 1u; }, 3.0));
  EXPECT_EQ(findTrack(*m.library.snapshot(), f[1])->playCount, 1);
}

// A station list that cannot be written is named as such (not as the
// library), once for a run of failures; the favourite waiting in memory is
// written within a minute once there is room again, not only at the exit.
TEST(MediaController, AFailedStationSaveIsNamedAndRetried) {
  ControllerRig rig("station-retry");
  MediaController& m = *rig.media;
  const std::filesystem::path blocker = rig.dir / "data" / "stations.tsv.tmp" / "x";
  std::filesystem::create_directories(blocker);
  const auto t0 = std::chrono::steady_clock::now();
  m.keepSaved(t0);
  m.toggleFavorite(Station{.name = "Eins", .url = "http://127.0.0.1:9/eins"});
  m.toggleFavorite(Station{.name = "Zwei", .url = "http://127.0.0.1:9/zwei"});
  EXPECT_TRUE(m.stationsDirty);
  const std::vector<const char*> told = m.takeSaveFailures();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_STREQ(told[0], "Die Senderliste konnte nicht gespeichert werden (Datenträger voll oder schreibgeschützt?).");
  EXPECT_TRUE(m.takeSaveFailures().empty());

  std::filesystem::remove_all(blocker.parent_path());
  m.keepSaved(t0 + std::chrono::seconds(30));
  EXPECT_TRUE(m.stationsDirty) << "tried again within the minute";
  m.keepSaved(t0 + std::chrono::seconds(61));
  EXPECT_FALSE(m.stationsDirty);
  const StationLists saved = loadStations(rig.dir / "data" / "stations.tsv");
  ASSERT_EQ(saved.favorites.size(), 2u);
  EXPECT_EQ(saved.favorites[1].name, "Zwei");
  EXPECT_TRUE(m.takeSaveFailures().empty());
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

TEST(FileTags, FeedTheQueueAndTheGain) {
  test::ControllerRig rig("tags");
  const fs::path plain = test::toneFile(rig.dir / "music", "plain.wav", 2.0);
  const fs::path tagged = rig.dir / "music" / "tagged.flac";
  ASSERT_TRUE(test::runTool({"ffmpeg", "-v", "error", "-y", "-i", plain.string(), "-metadata", "title=Lied",
                             "-metadata", "artist=Künstler", "-metadata", "album=Platte", "-metadata", "genre=Jazz",
                             "-metadata", "track=3/12", "-metadata", "REPLAYGAIN_TRACK_GAIN=-6.50 dB",
                             "-metadata", "REPLAYGAIN_ALBUM_GAIN=-4.25 dB", tagged.string()}));
  const TrackTags t = readTags(tagged);
  EXPECT_EQ(t.title, "Lied");
  EXPECT_EQ(t.artist, "Künstler");
  EXPECT_EQ(t.album, "Platte");
  EXPECT_EQ(t.genre, "Jazz");
  EXPECT_EQ(t.track, 3);
  EXPECT_EQ(t.trackTotal, 12);
  ASSERT_TRUE(t.trackGain && t.albumGain);
  EXPECT_FLOAT_EQ(*t.trackGain, -6.5f);
  EXPECT_FLOAT_EQ(*t.albumGain, -4.25f);
  EXPECT_NEAR(t.duration, 2.0, 0.05);

  MediaController& m = *rig.media;
  Settings s;
  s.normalize = 2;
  m.applySettings(s);
  m.enqueuePaths({tagged});
  EXPECT_EQ(m.queue.entries[0].displayText(), "Künstler \xE2\x80\x93 Lied");
  EXPECT_EQ(m.player.current.title, "Lied");
  EXPECT_EQ(m.player.current.album, "Platte");
  EXPECT_EQ(m.currentGenre(), "Jazz");
  EXPECT_NEAR(m.player.gain, std::pow(10.0f, -4.25f / 20.0f), 1e-4);
  // Switching to per-track levelling applies at once.
  s.normalize = 1;
  m.applySettings(s);
  EXPECT_NEAR(m.player.gain, std::pow(10.0f, -6.5f / 20.0f), 1e-4);
  // Unreadable or foreign files give empty tags.
  EXPECT_EQ(readTags(rig.dir / "music" / "none.mp3").title, "");
  std::ofstream(rig.dir / "music" / "junk.mp3") << "not music at all";
  EXPECT_EQ(readTags(rig.dir / "music" / "junk.mp3").title, "");
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// A station that plays at once: silence, and a song snapshot of its own.
struct StillFeed : RadioFeed {
  std::atomic<double> baseline{-1.0};
  SineSource pcmSource{test::kRigRate, 2, 440.0, 0.0f};
  RadioSongSnapshot song;
  RadioStreamState state() const override { return RadioStreamState::Playing; }
  bool takeUnderrun() override { return false; }
  std::string errorText() const override { return {}; }
  std::string stationName() const override { return "Icy"; }
  double bytesPerSecond() const override { return 16000.0; }
  std::atomic<double>& liveLagBaseline() override { return baseline; }
  DataSource& dataSource() override { return pcmSource; }
  double bufferedSeconds() const override { return 5.0; }
  uint64_t playedBytePosition() const override { return 160000; }
  uint64_t firstPosition() const override { return 0; }
  uint64_t endPosition() const override { return 240000; }
  void seekToByte(uint64_t) override {}
  RadioSongSnapshot songSnapshot() const override { return song; }
  int64_t playedFrames() const override { return 0; }
  std::string titleAt(int64_t) override { return song.title; }
};

TEST(MediaControllerRadio, SavesTheSongBeingHeard) {
  const fs::path dir = test::scratchDir("controller-radio");
  fs::remove_all(dir);
  MediaControllerOptions o;
  o.player.openDevice = false;
  o.player.offlineRate = test::kRigRate;
  o.mediaSession = false;
  int streams = 0;
  o.player.radioFactory = [&](const std::string&) {
    ++streams;
    auto f = std::make_unique<StillFeed>();
    f->song.title = "Band - Song";
    f->song.bytes.assign(70000, 0x55);
    f->song.startComplete = true;
    return f;
  };
  MediaController m(dir / "data", std::move(o));
  const fs::path recordings = dir / "Quorvant-Mitschnitte";
  EXPECT_EQ(m.saveRadioRecording(recordings).message, "");  // nothing plays

  m.playStation(Station{.name = "Sender Eins", .url = "http://127.0.0.1:9/eins", .tags = "rock,pop"});
  m.update();
  EXPECT_EQ(m.player.state, PlayerState::Playing);
  EXPECT_EQ(m.player.current.title, "Band - Song");
  EXPECT_EQ(m.currentGenre(), "rock,pop");
  const SaveSongResult r = m.saveRadioRecording(recordings);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.path, recordings / "Band - Song.mp3");
  // The tag names the station as the album and its first tag as the genre.
  const auto bytes = test::readFileBytes(r.path);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("TALB"), std::string::npos);
  EXPECT_NE(text.find("Sender Eins"), std::string::npos);
  EXPECT_NE(text.find(std::string("TCON\0\0\0\x05\0\0\x03rock", 15)), std::string::npos);

  // Paused and played again: the same station, without a new click.
  m.togglePlay();
  EXPECT_EQ(m.player.state, PlayerState::Paused);
  m.player.stop();
  m.togglePlay();
  EXPECT_EQ(streams, 2);
  EXPECT_EQ(m.player.current.kind, PlaybackKind::Radio);
  EXPECT_EQ(m.stations.recent.front().playCount, 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quor
