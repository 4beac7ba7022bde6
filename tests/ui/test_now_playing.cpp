// What plays, seen by the interface without a window: the record the
// overlays read, the cover key, the lyrics lookup and the title card's
// arming, with an offline media controller whose session copy the test sets.
#include "UiHarness.h"
#include "ServiceStubs.h"
#include "ScratchDir.h"
#include "audio/AnalysisFrame.h"
#include "audio/MediaController.h"
#include "nowplaying/LyricsLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace quor {
namespace {

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Rig {
  std::filesystem::path dir = test::makeScratchDir("nowplaying");
  std::unique_ptr<MediaController> media;
  test::UiHarness h;
  Rig() {
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    media = std::make_unique<MediaController>(dir, std::move(o));
    media->lyrics.online = false;  // nobody asked online here
    h.context.media = media.get();
  }
  ~Rig() {
    h.context.media = nullptr;
    media.reset();
    std::filesystem::remove_all(dir);
  }
  void session(const std::string& title, const std::string& artist, std::vector<uint8_t> thumbnail = {}) {
    NowPlaying& s = media->sessionInfo;
    s.title = title;
    s.artist = artist;
    s.album = "Album";
    s.appName = "mpv";
    s.playing = true;
    s.position = 30;
    s.positionTime = unixNow() - 5;
    s.duration = 200;
    s.thumbnail = std::move(thumbnail);
  }
};

TEST(NowPlayingUi, WithoutAControllerNothingPlays) {
  test::UiHarness h;
  ASSERT_TRUE(h.ok());
  h.frame();
  EXPECT_TRUE(h.ui.nowPlaying.title.empty());
  EXPECT_EQ(h.ui.titleCard.time, -1);
  const CoverInfo c = h.ui.coverInfo();
  EXPECT_EQ(c.texture, 0u);
  EXPECT_EQ(c.aspect, 1.0f);
  for (const Color3& p : c.palette) EXPECT_EQ(p, (Color3{1, 1, 1}));
}

TEST(NowPlayingUi, SessionRecordCardAndLyrics) {
  Rig r;
  ASSERT_TRUE(r.h.ok());
  r.session("Song", "Band");
  r.h.frame();
  const NowPlayingInfo& np = r.h.ui.nowPlaying;
  EXPECT_EQ(np.title, "Song");
  EXPECT_EQ(np.artist, "Band");
  EXPECT_EQ(np.sourceApp, "mpv");
  EXPECT_TRUE(np.systemSession);
  EXPECT_TRUE(np.playing);
  EXPECT_NEAR(np.position, 35.0, 0.5);
  EXPECT_TRUE(r.h.ui.coverArt.key.empty());  // no thumbnail, no cover
  // No cover to wait for: the card starts at once; album line and artist.
  EXPECT_GE(r.h.ui.titleCard.time, 0.0f);
  EXPECT_EQ(r.h.ui.titleCard.coverState, 0);
  EXPECT_NEAR(r.h.ui.titleCard.duration, 2 * 0.09f + 0.55f + r.h.settings.title_seconds, 1e-5);
  EXPECT_EQ(r.h.ui.titleCard.info.title, "Song");
  // The lyrics lookup runs for the track (offline here: nothing found).
  EXPECT_EQ(r.media->lyrics.key, lyricsCacheKey("Band", "Song"));
  for (int i = 0; i < 500 && r.media->lyrics.state == 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    r.h.frame();
  }
  EXPECT_EQ(r.media->lyrics.state, 3);

  // A new title cuts the card short and arms the next one.
  r.h.frame(0.5f);
  const float shown = r.h.ui.titleCard.time;
  r.session("Other", "Band", {1, 2, 3});
  r.h.frame(0.0001f);
  EXPECT_TRUE(r.h.ui.titleCard.shortFade);
  EXPECT_FLOAT_EQ(r.h.ui.titleCard.duration, shown);
  EXPECT_EQ(r.h.ui.titleCard.info.title, "Song");  // the old card fades out first
  EXPECT_EQ(r.h.ui.coverArt.key, "sys:Other\nBand\n3");
  EXPECT_EQ(r.h.ui.lyricsLine, -1);
  EXPECT_FLOAT_EQ(r.h.ui.trackTime, 0.0001f);  // restarted, then this frame
}

TEST(NowPlayingUi, SwitchesAndArming) {
  Rig r;
  ASSERT_TRUE(r.h.ok());
  r.h.settings.title_seconds = 0;
  r.h.settings.lyrics_mode = 0;
  r.h.settings.karaoke = false;
  r.session("Song", "Band");
  r.h.frame();
  EXPECT_EQ(r.h.ui.titleCard.time, -1);  // never armed
  EXPECT_EQ(r.h.ui.titlePending, -1);
  EXPECT_EQ(r.media->lyrics.state, 0);
  // Lyrics switched on during the track: the lookup starts in the next frame.
  r.h.settings.lyrics_mode = 1;
  r.h.frame();
  EXPECT_NE(r.media->lyrics.state, 0);
  // A title without an artist: no lyrics lookup.
  r.session("News", "");
  r.h.frame();
  EXPECT_EQ(r.media->lyrics.state, 0);
  EXPECT_TRUE(r.media->lyrics.key.empty());
  // An undecodable thumbnail: the card waits for the job, then starts
  // without a cover; no cover-changed signal.
  r.h.settings.title_seconds = 5;
  r.session("Third", "Band", {9, 9, 9, 9});
  bool changed = false;
  for (int i = 0; i < 200 && r.h.ui.titleCard.time < 0; ++i) {
    changed |= r.h.frame(0.001f).coverChanged;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(r.h.ui.titleCard.time, 0.0f);
  EXPECT_EQ(r.h.ui.titleCard.coverState, 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(r.h.ui.coverInfo().texture, 0u);
}

// The lyrics overlay's line block: one line on glides, a seek jumps, and
// unsynchronized lyrics are never shown.
TEST(NowPlayingUi, LyricsOverlayFollowsThePosition) {
  Rig r;
  ASSERT_TRUE(r.h.ok());
  r.session("Song", "Band");
  r.media->sessionInfo.playing = false;  // the position stays where the test puts it
  r.media->sessionInfo.position = 1.0;
  r.h.frame();
  // The track's own lookup (offline: nothing) ends first...
  for (int i = 0; i < 500 && r.media->lyrics.state == 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    r.h.frame();
  }
  ASSERT_EQ(r.media->lyrics.state, 3);
  // ...then found and synced lyrics, as a finished lookup leaves them.
  r.media->lyrics.state = 2;
  std::string text;
  for (int i = 0; i < 20; ++i) text += "[00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".00]line " + std::to_string(i) + "\n";
  r.media->lyrics.lyrics = parseLrc(text);
  for (int i = 0; i < 30; ++i) r.h.frame(0.05f);
  EXPECT_GT(r.h.ui.lyricsAlpha, 0.9f);
  EXPECT_EQ(r.h.ui.lyricsLine, 1);  // 1.0 + 0.12 s
  r.media->sessionInfo.position = 2.0;
  r.h.frame(0.0001f);
  EXPECT_EQ(r.h.ui.lyricsLine, 2);
  EXPECT_NEAR(r.h.ui.lyricsScroll, 1.0f, 0.01f);  // one pitch lower, then it glides
  r.h.frame(0.1f);
  EXPECT_NEAR(r.h.ui.lyricsScroll, std::exp(-0.7f), 0.02f);
  for (int i = 0; i < 40; ++i) r.h.frame(0.05f);
  r.media->sessionInfo.position = 12.0;  // a seek of ten lines
  r.h.frame(0.0001f);
  EXPECT_EQ(r.h.ui.lyricsLine, 12);
  EXPECT_LT(r.h.ui.lyricsScroll, 0.01f);
  // Plain lyrics: faded out and no line.
  r.media->lyrics.lyrics = parseLrc("plain\ntext");
  r.h.frame(0.05f);
  EXPECT_EQ(r.h.ui.lyricsLine, -1);
  // Only in full screen: not in a window.
  r.media->lyrics.lyrics = parseLrc(text);
  r.h.settings.lyrics_mode = 2;
  for (int i = 0; i < 30; ++i) r.h.frame(0.05f);
  EXPECT_LT(r.h.ui.lyricsAlpha, 0.01f);
  r.h.context.fullscreen = true;
  for (int i = 0; i < 30; ++i) r.h.frame(0.05f);
  EXPECT_GT(r.h.ui.lyricsAlpha, 0.9f);
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// A card waits for its cover at most a little over 0.6 s: a radio title whose
// cover search answers late gets its card without the cover.
TEST(NowPlayingUi, CardWaitsForItsCoverAtMostAMoment) {
  test::ItunesStub stub("[]", {"--delay", "3"});
  ASSERT_TRUE(stub.ok());
  Rig r;
  ASSERT_TRUE(r.h.ok());
  r.h.settings.lyrics_mode = 0;
  r.h.settings.online_covers = true;
  Player& player = r.media->player;
  player.state = PlayerState::Playing;
  player.current.kind = PlaybackKind::Radio;
  player.current.title = "Some Band - Some Song";
  player.current.artist = "Station";
  r.h.frame(0.1f);
  EXPECT_EQ(r.h.ui.nowPlaying.artist, "Some Band");
  EXPECT_EQ(r.h.ui.nowPlaying.album, "Station");
  // A radio title first has to stand for a moment.
  int frames = 1;
  for (; frames < 40 && r.h.ui.coverArt.key.empty(); ++frames) r.h.frame(0.1f);
  EXPECT_GE(frames, 20);
  EXPECT_EQ(r.h.ui.coverArt.key, "radio:Some Band\nSome Song");
  EXPECT_TRUE(r.h.ui.coverArt.jobOutstanding());
  for (int i = 0; i < 4; ++i) r.h.frame(0.1f);  // well under 0.6 s waited
  EXPECT_LT(r.h.ui.titleCard.time, 0.0f);
  for (int i = 0; i < 4; ++i) r.h.frame(0.1f);
  EXPECT_GE(r.h.ui.titleCard.time, 0.0f);
  EXPECT_EQ(r.h.ui.titleCard.coverState, 0);
  EXPECT_TRUE(r.h.ui.coverArt.jobOutstanding());  // the search still runs
  // Without online covers there is no job: the card of the next title
  // starts at once.
  r.h.settings.online_covers = false;
  r.h.ui.titleCard.time = -1;
  player.current.title = "Other Band - Other Song";
  for (int i = 0; i < 40 && r.h.ui.titleCard.time < 0.0f; ++i) r.h.frame(0.1f);
  EXPECT_GE(r.h.ui.titleCard.time, 0.0f);
  EXPECT_FALSE(r.h.ui.coverArt.jobOutstanding());
  player.state = PlayerState::Idle;
  player.current = TrackInfo{};
}

// A station that sends a new title every tenth of a second starts no cover
// search, no lyrics lookup and no card; the title that then stands for a
// moment gets all three.
TEST(NowPlayingUi, RadioTitlesStartLookupsOnlyOnceTheyStand) {
  test::ItunesStub stub("[]");
  ASSERT_TRUE(stub.ok());
  Rig r;
  ASSERT_TRUE(r.h.ok());
  r.h.settings.lyrics_mode = 1;
  r.h.settings.online_covers = true;
  Player& player = r.media->player;
  player.state = PlayerState::Playing;
  player.current.kind = PlaybackKind::Radio;
  player.current.artist = "Station";
  for (int i = 0; i < 60; ++i) {
    player.current.title = "Band " + std::to_string(i) + " - Song " + std::to_string(i);
    r.h.frame(0.1f);
    EXPECT_TRUE(r.h.ui.coverArt.key.empty()) << i;
    EXPECT_FALSE(r.h.ui.coverArt.jobOutstanding()) << i;
    EXPECT_EQ(r.media->lyrics.state, 0) << i;
    EXPECT_LT(r.h.ui.titleCard.time, 0.0f) << i;
  }
  EXPECT_EQ(r.h.ui.nowPlaying.title, "Song 59");
  for (int i = 0; i < 40 && r.h.ui.coverArt.key.empty(); ++i) r.h.frame(0.1f);
  EXPECT_EQ(r.h.ui.coverArt.key, "radio:Band 59\nSong 59");
  EXPECT_NE(r.media->lyrics.state, 0);
  for (int i = 0; i < 20 && r.h.ui.titleCard.time < 0.0f; ++i) r.h.frame(0.1f);
  EXPECT_EQ(r.h.ui.titleCard.info.title, "Song 59");
  player.state = PlayerState::Idle;
  player.current = TrackInfo{};
}

// A drop in the music raises the lyrics' flash, which then decays.
TEST(NowPlayingUi, DropFlashesTheLyrics) {
  Rig r;
  ASSERT_TRUE(r.h.ok());
  r.session("Song", "Band");
  r.media->sessionInfo.playing = false;
  r.media->sessionInfo.position = 1.0;
  r.h.frame();
  for (int i = 0; i < 500 && r.media->lyrics.state == 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    r.h.frame();
  }
  r.media->lyrics.state = 2;
  r.media->lyrics.lyrics = parseLrc("[00:00.50]one\n[00:01.00]two\n");
  for (int i = 0; i < 20; ++i) r.h.frame(0.05f);
  AnalysisFrame analysis;
  analysis.drop = true;
  r.h.context.analysis = &analysis;
  r.h.frame(0.0001f);
  EXPECT_NEAR(r.h.ui.lyricsFlash, 1.0f, 1e-3);
  analysis.drop = false;
  r.h.frame(0.4f);
  EXPECT_NEAR(r.h.ui.lyricsFlash, std::exp(-2.5f * 0.4f), 1e-3);
  r.h.context.analysis = nullptr;
}

}  // namespace
}  // namespace quor
