// The media controller hands play/pause, next and previous to another
// player on the session bus (mpv) while nothing of its own plays, and keeps
// them once its own queue has something.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ControllerRig.h"
#include "sound_peers.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::run;
using test::runOutput;
using test::waitFor;

std::string mpvStatus() { return runOutput("playerctl -p mpv status 2>/dev/null"); }

TEST(MediaControllerSession, CommandsGoToTheOtherPlayerWhileNothingOfOursPlays) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  const fs::path dir = test::testRoot() / "controller-session";
  fs::create_directories(dir / "data");
  const std::string d = dir.string();
  ASSERT_EQ(run("sox -n -r 44100 -c 2 '" + d + "/t.wav' synth 30 sine 440 vol 0.1 2>/dev/null"), 0);
  ASSERT_EQ(run("ffmpeg -v error -y -i '" + d + "/t.wav' -metadata title=Fremdtitel '" + d + "/song.mp3'"), 0);
  const std::string pid = runOutput("mpv --no-video --ao=pulse --volume=0 --loop-playlist=inf --no-terminal '" + d +
                                    "/song.mp3' '" + d + "/song.mp3' >'" + d + "/mpv.log' 2>&1 & echo $!");
  ASSERT_FALSE(pid.empty());
  struct Killer {
    std::string pid;
    ~Killer() { run("kill " + pid + " 2>/dev/null; while kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done"); }
  } killer{pid};
  ASSERT_TRUE(waitFor([] { return mpvStatus() == "Playing"; }, 15.0, 50));

  MediaControllerOptions o;
  o.player.openDevice = false;
  o.mediaSession = true;
  MediaController m(dir / "data", std::move(o));
  ASSERT_TRUE(waitFor([&] {
    m.update();
    return m.sessionInfo.title == "Fremdtitel";
  }, 15.0));

  m.togglePlay();
  EXPECT_TRUE(waitFor([] { return mpvStatus() == "Paused"; }, 10.0));
  m.togglePlay();
  EXPECT_TRUE(waitFor([] { return mpvStatus() == "Playing"; }, 10.0));
  EXPECT_EQ(m.player.state, PlayerState::Idle);

  // With a queue of our own the buttons are ours.
  const fs::path own = test::toneFile(dir, "own.wav", 5.0);
  m.appendToQueue({own});
  EXPECT_EQ(m.player.state, PlayerState::Playing);
  m.togglePlay();
  EXPECT_EQ(m.player.state, PlayerState::Paused);
  EXPECT_EQ(mpvStatus(), "Playing");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quor
