// What another player plays, end to end: mpv with its MPRIS plugin on the
// test session bus plays a tagged file with a cover beside it; the interface
// names the track, asks for the "sys:" cover and shows it within seconds.
#include "GlContext.h"
#include "UiHarness.h"
#include "audio/MediaController.h"
#include "sound_peers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace quor {
namespace {

namespace fs = std::filesystem;

// Makes its own tagged song and cover, starts mpv in the background, then polls a MediaController
// and a UiHarness until a cover texture appears or ten seconds pass. Each round calls
// media.update() before h.frame(), so the frame draws from the controller's newest state. Without
// a session bus address the test is skipped before it creates anything.
TEST(NowPlayingSession, OtherPlayersTrackAndCover) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  test::GlContext gl;
  ASSERT_TRUE(gl.ok()) << gl.error();
  const fs::path dir = test::testRoot() / "np-session";
  fs::remove_all(dir);
  fs::create_directories(dir / "music");
  const std::string d = dir.string();
  ASSERT_EQ(test::run("sox -n -r 44100 -c 2 '" + d + "/t.wav' synth 30 sine 440 vol 0.1 2>/dev/null"), 0);
  ASSERT_EQ(test::run("ffmpeg -v error -y -i '" + d + "/t.wav' -metadata title=Testtitel -metadata 'artist=Test Band' '" +
                      d + "/music/song.mp3'"),
            0);
  ASSERT_EQ(test::run("convert -size 60x40 xc:red '" + d + "/music/cover.jpg'"), 0);
  // The shell echoes the background process's id, and mpv's own output goes to the log, so the
  // string holds the id alone. Looping keeps the track playing however long the wait takes.
  const std::string pid = test::runOutput("mpv --no-video --ao=pulse --volume=0 --loop-file=inf --no-terminal '" + d +
                                          "/music/song.mp3' >'" + d + "/mpv.log' 2>&1 & echo $!");
  ASSERT_FALSE(pid.empty());
  {
    MediaControllerOptions o;
    o.player.openDevice = false;
    MediaController media(dir / "data", std::move(o));
    media.lyrics.online = false;
    test::UiHarness h;
    ASSERT_TRUE(h.ok());
    h.context.media = &media;
    bool shown = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!shown && std::chrono::steady_clock::now() < until) {
      media.update();
      h.frame(1.0f / 60);
      shown = h.ui.coverInfo().texture != 0;
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(shown) << "no cover within 10 s";
    EXPECT_EQ(h.ui.nowPlaying.title, "Testtitel");
    EXPECT_EQ(h.ui.nowPlaying.artist, "Test Band");
    EXPECT_TRUE(h.ui.nowPlaying.systemSession);
    EXPECT_FALSE(h.ui.nowPlaying.sourceApp.empty());
    // rfind from position 0 matches only at the start, so whatever follows the artist's line is
    // left open.
    EXPECT_EQ(h.ui.coverArt.key.rfind("sys:Testtitel\nTest Band\n", 0), 0u) << h.ui.coverArt.key;
    // 60 / 40 = 1.5, the shape of cover.jpg.
    EXPECT_FLOAT_EQ(h.ui.coverInfo().aspect, 1.5f);
    h.context.media = nullptr;
  }
  // kill -0 only asks whether the process exists: the loop waits until mpv is gone before its
  // folder is deleted.
  test::run("kill " + pid + " 2>/dev/null; while kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quor
