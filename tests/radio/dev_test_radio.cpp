// Internet radio against a real icecast2 on 127.0.0.1 fed by ffmpeg: the
// player plays the live mount into the null sink, where each title is heard
// with its tone; time shift back and to live; a saved song; refused mounts
// and formats; dropped listeners; a source that goes away and comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "IcecastPeer.h"
#include "RadioTestKit.h"
#include "ScratchDir.h"
#include "audio/Player.h"
#include "audio/RadioRecorder.h"
#include "radio/RadioStream.h"
#include "radio/StationDirectory.h"
#include "sound_peers.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {

constexpr double kSegment = 6.0;  // seconds of each tone, each with its title

// 440 Hz and 880 Hz taking turns every six seconds of stream time.
const std::string kTones =
    "aevalsrc=exprs=0.4*sin(2*PI*t*if(lt(mod(t\\,12)\\,6)\\,440\\,880)):s=44100:c=stereo";
const std::vector<std::string> kMp3 = {"-c:a", "libmp3lame", "-b:a", "128k"};

std::string titleAt(double seconds) {
  return std::fmod(seconds, 2 * kSegment) < kSegment ? "Ton A - 440" : "Ton B - 880";
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads what parec appended to its file and says, block by block, which
// tone is heard (0 for none).
class SinkEar {
 public:
  explicit SinkEar(fs::path raw) : raw_(std::move(raw)) {}
  // The tone of the newest complete 20 ms block, 0 when none is loud.
  double poll() {
    std::ifstream in(raw_, std::ios::binary);
    in.seekg(std::streamoff(offset_));
    std::vector<float> block(960 * 2);
    double tone = last_;
    while (in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size() * sizeof(float)))) {
      offset_ += block.size() * sizeof(float);
      const double a = test::tonePower(block.data(), 960, 440, 48000), b = test::tonePower(block.data(), 960, 880, 48000);
      tone = std::max(a, b) < 1.0 ? 0 : a > 4 * b ? 440 : b > 4 * a ? 880 : last_;
    }
    last_ = tone;
    return tone;
  }

 private:
  fs::path raw_;
  uint64_t offset_ = 0;
  double last_ = 0;
};

struct Parec {
  long pid = -1;
  explicit Parec(const fs::path& raw) {
    const fs::path pidFile = raw.string() + ".pid";
    test::run("parec -d test_sink.monitor --latency-msec=20 --format=float32le --rate=48000 --channels=2 --raw '" +
              raw.string() + "' & echo $! > '" + pidFile.string() + "'");
    pid = std::stol(test::runOutput("cat '" + pidFile.string() + "'"));
  }
  ~Parec() {
    if (pid > 0) ::kill(pid_t(pid), SIGTERM);
  }
};

PlayerOptions radioPlayerOptions() {
  PlayerOptions options;
  options.radioFactory = [](const std::string& url) { return std::make_unique<RadioStream>(url); };
  return options;
}

// A player on the test sink and an ear on the sink's monitor, in a scratch
// folder of their own.
struct SinkListener {
  fs::path dir;
  fs::path raw;
  Parec parec;
  SinkEar ear;
  Player player;
  explicit SinkListener(const char* name)
      : dir(test::makeScratchDir(name)), raw(dir / "sink.raw"), parec(raw), ear(raw), player(radioPlayerOptions()) {}
  // The recording has begun and the output is open.
  bool ready() {
    return test::waitFor([&] { return fs::exists(raw) && fs::file_size(raw) > 48000 * 8 / 10; }, 60.0) &&
           player.outputReady();
  }
};

}  // namespace

TEST(RadioLive, TitlesWithTheirTonesTimeShiftAndSavedSong) {
  test::IcecastPeer ice;
  ASSERT_TRUE(ice.ok());
  std::mutex m;
  std::string sentTitle;
  ASSERT_TRUE(ice.addSource("/live.mp3", kTones, kMp3, "audio/mpeg", "mp3", [&](double t) {
    const std::string title = titleAt(t);
    std::lock_guard lock(m);
    if (title != sentTitle && ice.setTitle("/live.mp3", title)) sentTitle = title;
  }));

  SinkListener listener("radio-live");
  ASSERT_TRUE(listener.ready());
  const fs::path& dir = listener.dir;
  SinkEar& ear = listener.ear;
  Player& p = listener.player;
  p.playRadio(ice.url("/live.mp3"), ice.url("/live.mp3"));
  ASSERT_TRUE(test::waitFor([&] {
    p.tick();
    return p.state == PlayerState::Playing;
  }, 60.0, 10)) << p.errorText;
  EXPECT_EQ(p.current.artist, "Test FM");

  // Each change of title against the change of tone heard at the sink.
  struct Change {
    double at = 0;
    std::string what;
  };
  std::vector<Change> titleChanges, toneChanges;
  std::string shownTitle = p.current.title;
  double heard = 0;
  const double until = now() + 2.5 * 2 * kSegment;
  while (now() < until) {
    p.tick();
    if (p.current.title != shownTitle) {
      shownTitle = p.current.title;
      titleChanges.push_back({now(), shownTitle});
    }
    const double tone = ear.poll();
    if (tone != 0 && tone != heard) {
      if (heard != 0) toneChanges.push_back({now(), tone == 440 ? "Ton A - 440" : "Ton B - 880"});
      heard = tone;
    }
    test::waitFor([] { return false; }, 0.01, 10);
  }
  ASSERT_GE(toneChanges.size(), 3u);
  int matched = 0;
  for (const Change& tone : toneChanges) {
    for (const Change& title : titleChanges) {
      if (title.what != tone.what || std::fabs(title.at - tone.at) > 2.0) continue;
      EXPECT_LT(std::fabs(title.at - tone.at), 0.5) << tone.what << ": title " << title.at - tone.at << " s after";
      ++matched;
    }
  }
  EXPECT_GE(matched, 3);

  // Once more than a minute is held: back 60 s, then live again.
  ASSERT_TRUE(test::waitFor([&] {
    p.tick();
    return p.radioBuffered() > 62.0;
  }, 90.0, 10));
  p.radioBehindLive();  // the baseline is the lag that buffering alone causes
  const auto seekAt = std::chrono::steady_clock::now();
  p.radioSeekBy(-60.0);
  ASSERT_TRUE(test::waitFor([&] {
    p.tick();
    return p.state == PlayerState::Playing;
  }, 60.0, 10));
  // 60 s behind the live point of the seek; the live point moved on while
  // the player started again, however long a busy machine took for that.
  const double restart = std::chrono::duration<double>(std::chrono::steady_clock::now() - seekAt).count();
  EXPECT_NEAR(p.radioBehindLive(), 60.0 + restart, 2.0) << "restart took " << restart << " s";
  // In the past the title still names the tone heard.
  test::waitFor([&] {
    p.tick();
    return false;
  }, 1.0, 10);
  const double pastTone = ear.poll();
  EXPECT_EQ(p.current.title, pastTone == 440 ? "Ton A - 440" : "Ton B - 880");

  // The song heard in the past ended in the stream long ago: saved whole.
  const RadioSongSnapshot song = p.radioSongSnapshot();
  EXPECT_FALSE(song.stillRunning);
  EXPECT_EQ(song.title, p.current.title);
  const SaveSongResult saved = saveRadioSong(dir / "songs", song, p.current.artist, "");
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(test::run("ffprobe -v error -i '" + saved.path.string() + "'"), 0);
  EXPECT_EQ(test::run("mp3val '" + saved.path.string() + "' | grep -q WARNING"), 1)
      << test::runOutput("mp3val '" + saved.path.string() + "'");

  p.radioGoLive();
  ASSERT_TRUE(test::waitFor([&] {
    p.tick();
    return p.state == PlayerState::Playing;
  }, 60.0, 10));
  EXPECT_LT(p.radioBehindLive(), 1.5);
  p.stop();
  fs::remove_all(dir);
}

TEST(RadioLive, RefusedMountsAndTheServersPlaylist) {
  test::IcecastPeer ice;
  ASSERT_TRUE(ice.ok());
  ASSERT_TRUE(ice.addSource("/live.mp3", kTones, kMp3, "audio/mpeg", "mp3"));
  ASSERT_TRUE(ice.addSource("/opus.ogg", kTones, {"-c:a", "libopus", "-b:a", "64k"}, "audio/ogg", "ogg"));
  ASSERT_TRUE(ice.addSource("/aac", kTones, {"-c:a", "aac", "-b:a", "96k"}, "audio/aac", "adts"));
  const struct {
    std::string mount, error;
  } refused[] = {
      {"/missing.mp3", "Server antwortet mit 404"},
      {"/opus.ogg", "Dieses Stream-Format (audio/ogg) wird nicht unterstützt – bitte einen MP3-Stream wählen"},
      {"/aac", "Dieses Stream-Format (audio/aac) wird nicht unterstützt – bitte einen MP3-Stream wählen"},
  };
  for (const auto& r : refused) {
    RadioStream stream(ice.url(r.mount));
    test::waitFor([&] { return stream.state() == RadioStreamState::Failed; }, 60.0);
    EXPECT_EQ(stream.errorText(), r.error) << r.mount;
  }
  // icecast's own M3U for a mount leads to the mount.
  RadioStream listed(ice.url("/live.mp3.m3u"));
  EXPECT_TRUE(test::waitFor([&] { return listed.state() == RadioStreamState::Playing; }, 60.0)) << listed.errorText();
  EXPECT_EQ(listed.stationName(), "Test FM");

  // The reachability check: the live mount answers, a missing one does not.
  StationCheck check;
  check.start({ice.url("/live.mp3"), ice.url("/missing.mp3"), ice.url("/live.mp3")});
  ASSERT_TRUE(test::waitFor([&] { return !check.running.load(); }, 60.0));
  EXPECT_EQ(check.stateOf(ice.url("/live.mp3")), 2);
  EXPECT_EQ(check.stateOf(ice.url("/missing.mp3")), 3);
  std::lock_guard lock(check.mutex);
  ASSERT_EQ(check.results.size(), 3u);
  EXPECT_EQ(check.results[2].state, 2);
}

TEST(RadioLive, DroppedListenerReconnectsFiveTimesThenEnds) {
  test::IcecastPeer ice;
  ASSERT_TRUE(ice.ok());
  ASSERT_TRUE(ice.addSource("/live.mp3", kTones, kMp3, "audio/mpeg", "mp3"));
  RadioStream stream(ice.url("/live.mp3"));
  ASSERT_TRUE(test::waitFor([&] { return stream.state() == RadioStreamState::Playing; }, 60.0)) << stream.errorText();
  int kills = 0;
  std::string lastKilled;
  // A listener is dropped only once its connection has brought audio (more
  // than icecast's burst since the last drop), however long the reconnection
  // takes on a busy machine.
  uint64_t heardUpTo = 0;
  test::waitFor([&] {
    if (stream.state() == RadioStreamState::Failed) return true;
    if (stream.endPosition() < heardUpTo + 65536) return false;
    const auto ids = ice.listeners("/live.mp3");
    if (ids.empty() || ids.back() == lastKilled) return false;
    if (ice.killListener("/live.mp3", ids.back())) {
      lastKilled = ids.back();
      heardUpTo = stream.endPosition();
      ++kills;
    }
    return false;
  }, 180.0);
  EXPECT_EQ(kills, 6) << stream.errorText();
  EXPECT_EQ(stream.state(), RadioStreamState::Failed);
  EXPECT_EQ(stream.errorText(), "Der Stream wurde beendet");
}

// The station's encoder restarts: the mount is gone for 3 s (icecast drops
// the listener, then answers 404) and comes back with another tone, which
// the player then plays.
TEST(RadioLive, RestartedSourceIsHeardAgain) {
  test::IcecastPeer ice;
  ASSERT_TRUE(ice.ok());
  const auto tone = [](int hz) {
    return "aevalsrc=exprs=0.4*sin(2*PI*t*" + std::to_string(hz) + "):s=44100:c=stereo";
  };
  ASSERT_TRUE(ice.addSource("/live.mp3", tone(440), kMp3, "audio/mpeg", "mp3"));

  SinkListener listener("radio-restart");
  ASSERT_TRUE(listener.ready());
  const fs::path& dir = listener.dir;
  SinkEar& ear = listener.ear;
  Player& p = listener.player;
  p.playRadio(ice.url("/live.mp3"), ice.url("/live.mp3"));
  const auto hears = [&](double hz) {
    return test::waitFor([&] {
      p.tick();
      return p.state == PlayerState::Error || ear.poll() == hz;
    }, 60.0, 10) && p.state != PlayerState::Error;
  };
  ASSERT_TRUE(hears(440)) << p.errorText;

  ASSERT_TRUE(ice.stopSource("/live.mp3"));
  test::waitFor([&] {
    p.tick();
    return false;
  }, 3.0, 10);
  ASSERT_TRUE(ice.addSource("/live.mp3", tone(880), kMp3, "audio/mpeg", "mp3"));
  EXPECT_TRUE(hears(880)) << p.errorText;
  p.stop();
  fs::remove_all(dir);
}
