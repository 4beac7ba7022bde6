// The player driven offline: no device, the test renders the mixer and
// pumps the decoder itself, so every join is checked sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "DecodeAll.h"
#include "ScopedEnv.h"
#include "audio/Decoder.h"
#include "audio/Player.h"
#include "audio/SampleBuffer.h"

using namespace quor;
using test::decodeAll;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kCut = 57331;  // an odd frame, inside a block

// tone.wav cut at kCut into two files of the given extension.
std::pair<fs::path, fs::path> splitTone(const std::string& ext) {
  const fs::path whole = test::audioFixture("tone.wav");
  const fs::path dir = test::audioFixtureDir();
  const fs::path a = dir / ("part-a" + ext), b = dir / ("part-b" + ext);
  if (fs::exists(a) && fs::exists(b)) return {a, b};
  const std::string cut = std::to_string(kCut) + "s";
  const fs::path aw = dir / "part-a.wav", bw = dir / "part-b.wav";
  if (!test::runTool({"sox", "-R", whole.string(), aw.string(), "trim", "0", cut}) ||
      !test::runTool({"sox", "-R", whole.string(), bw.string(), "trim", cut}))
    return {};
  if (ext == ".flac" && (!test::runTool({"flac", "-s", "-f", "-o", a.string(), aw.string()}) ||
                         !test::runTool({"flac", "-s", "-f", "-o", b.string(), bw.string()})))
    return {};
  return {a, b};
}

struct Rig {
  std::unique_ptr<Player> player;
  std::vector<float> out;  // everything rendered, interleaved
  uint32_t channels = 2;

  explicit Rig(uint32_t rate = 44100, PlayerOptions o = {}) {
    o.openDevice = false;
    o.offlineRate = rate;
    o.offlineChannels = channels;
    player = std::make_unique<Player>(std::move(o));
  }
  // Renders in blocks of 512 frames with a decoder pump and a tick each,
  // as the device thread, the decode worker and the frame loop would.
  void run(uint64_t frames) {
    std::vector<float> buf(512 * channels);
    while (frames > 0) {
      uint64_t n = std::min<uint64_t>(512, frames);
      player->pumpDecoder();
      player->mixer().render(buf.data(), n);
      out.insert(out.end(), buf.begin(), buf.begin() + long(n * channels));
      player->tick();
      frames -= n;
    }
  }
  uint64_t frames() const { return out.size() / channels; }
};

}  // namespace

class PlayerGapless : public ::testing::TestWithParam<const char*> {};

TEST_P(PlayerGapless, SplitFilesJoinWithoutDiscontinuity) {
  auto [a, b] = splitTone(GetParam());
  ASSERT_FALSE(a.empty()) << "fixtures could not be made";
  const std::vector<float> ref = decodeAll(test::audioFixture("tone.wav"));
  ASSERT_EQ(ref.size(), 2u * 3 * 44100);

  Rig rig;
  Player& p = *rig.player;
  ASSERT_TRUE(p.play(a, "A", "Artist", "Album", 0.0));
  EXPECT_EQ(p.state, PlayerState::Playing);
  EXPECT_NEAR(p.duration(), double(kCut) / 44100.0, 1e-9);
  rig.run(20000);
  TrackInfo info{PlaybackKind::File, "B", "Artist", "Album", {}};
  ASSERT_TRUE(p.preloadNext(b, info, 0.0, 0.0f));
  rig.run(7001);
  // The gapless plan: start the next track where this one ends.
  p.scheduleTransition(p.duration(), 0.0, 0.0);
  ASSERT_NE(p.scheduledStartFrame, 0u);
  EXPECT_EQ(p.scheduledStartFrame, kCut);  // the voice began on engine frame 0
  rig.run(3 * 44100 - rig.frames() + 1000);

  EXPECT_TRUE(p.trackChanged);
  EXPECT_EQ(p.current.title, "B");
  EXPECT_EQ(p.current.path, b);
  for (uint64_t i = 0; i < ref.size(); ++i) ASSERT_EQ(rig.out[i], ref[i]) << "sample " << i << " frame " << i / 2;
  EXPECT_EQ(rig.out[ref.size()], 0.0f);
  EXPECT_TRUE(p.ended);
  EXPECT_EQ(p.state, PlayerState::Idle);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlayerGapless, ::testing::Values(".wav", ".flac"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST(Player, CrossfadeIntoItselfAtTheSamePlaceIsInaudible) {
  // The same file fades into itself at the same position: the two gains
  // sum to one on every frame, so the output is the file unchanged.
  const fs::path tone = test::audioFixture("tone.wav");
  const std::vector<float> ref = decodeAll(tone);
  Rig rig;
  Player& p = *rig.player;
  ASSERT_TRUE(p.play(tone, "T", "", "", 0.0));
  rig.run(10000);
  ASSERT_TRUE(p.preloadNext(tone, TrackInfo{PlaybackKind::File, "T2", "", "", {}}, 3.0, 0.0f));
  p.scheduleTransition(1.0, 1.0, 0.5);
  EXPECT_EQ(p.scheduledStartFrame, 44100u);
  rig.run(44100 + 100);
  EXPECT_TRUE(p.trackChanged);
  EXPECT_EQ(p.fadingSlot(), 0);
  EXPECT_EQ(p.currentSlot(), 1);
  rig.run(3 * 44100 - rig.frames() + 500);
  EXPECT_EQ(p.fadingSlot(), -1);  // released once its fade ended
  for (uint64_t i = 0; i < ref.size(); ++i) ASSERT_NEAR(rig.out[i], ref[i], 2e-6f) << "frame " << i / 2;
}

TEST(Player, TransitionAskedForThePastStartsTwentyMillisecondsLater) {
  const fs::path tone = test::audioFixture("tone.wav");
  Rig rig;
  Player& p = *rig.player;
  ASSERT_TRUE(p.play(tone, "T", "", "", 0.0));
  rig.run(30000);
  ASSERT_TRUE(p.preloadNext(tone, TrackInfo{}, 3.0, 0.0f));
  p.scheduleTransition(0.1, 0.0, 0.0);
  EXPECT_EQ(p.scheduledStartFrame, 30000u + 882u);
  rig.run(2000);
  // The outgoing track stops on the very frame the incoming one starts.
  const std::vector<float> ref = decodeAll(tone);
  for (uint64_t f = 30000; f < 30882; ++f) ASSERT_EQ(rig.out[f * 2], ref[f * 2]);
  for (uint64_t f = 30882; f < 32000; ++f) ASSERT_EQ(rig.out[f * 2], ref[(f - 30882) * 2]);
  EXPECT_TRUE(p.trackChanged);
}

TEST(Player, CancelRestoresFullVolumeAndSeekCancels) {
  const fs::path tone = test::audioFixture("tone.wav");
  const std::vector<float> ref = decodeAll(tone);
  for (bool bySeek : {false, true}) {
    Rig rig;
    Player& p = *rig.player;
    ASSERT_TRUE(p.play(tone, "T", "", "", 0.0));
    rig.run(4096);
    ASSERT_TRUE(p.preloadNext(tone, TrackInfo{}, 3.0, 0.0f));
    p.scheduleTransition(0.5, 0.0, 1.0);
    rig.run(8192 + 2000);  // before the planned start
    if (bySeek) {
      p.seek(0.5);
      EXPECT_NEAR(p.position(), 0.5, 1e-9);  // the pending target counts
    } else {
      p.cancelPreload();
    }
    EXPECT_EQ(p.nextSlot(), -1);
    EXPECT_EQ(p.scheduledStartFrame, 0u);
    const uint64_t from = rig.frames();
    rig.run(60000);  // past the planned start and fade
    EXPECT_FALSE(p.trackChanged);
    // A seek is silent for the one block in which the ring refills from the
    // new place, then goes on exactly there.
    const uint64_t gap = bySeek ? 512 : 0;
    for (uint64_t f = 0; f < gap; ++f) ASSERT_EQ(rig.out[(from + f) * 2], 0.0f);
    const uint64_t src0 = bySeek ? 22050 : from;
    for (uint64_t f = 0; f < 40000; ++f)
      ASSERT_EQ(rig.out[(from + gap + f) * 2], ref[(src0 + f) * 2]) << (bySeek ? "seek" : "cancel") << " frame " << f;
  }
}

TEST(Player, TrackEndingBeforeItsTransitionStartsTheNextAtOnce) {
  auto [a, b] = splitTone(".wav");
  ASSERT_FALSE(a.empty());
  Rig rig;
  Player& p = *rig.player;
  ASSERT_TRUE(p.play(a, "A", "", "", 0.0));
  ASSERT_TRUE(p.preloadNext(b, TrackInfo{PlaybackKind::File, "B", "", "", {}}, 0.0, 0.0f));
  p.scheduleTransition(p.duration() + 10.0, 0.0, 2.0);
  rig.run(kCut + 2048);
  EXPECT_TRUE(p.trackChanged);
  EXPECT_EQ(p.current.title, "B");
  EXPECT_EQ(p.state, PlayerState::Playing);
  EXPECT_GT(std::fabs(rig.out[rig.out.size() - 2]) + std::fabs(rig.out[rig.out.size() - 4]), 0.0f);
}

TEST(Player, PauseHoldsThePositionAndResumeGoesOn) {
  const fs::path tone = test::audioFixture("tone.wav");
  const std::vector<float> ref = decodeAll(tone);
  Rig rig;
  Player& p = *rig.player;
  ASSERT_TRUE(p.play(tone, "T", "", "", 0.0));
  rig.run(5120);
  p.pause();
  EXPECT_EQ(p.state, PlayerState::Paused);
  const double at = p.position();
  EXPECT_NEAR(at, 5120.0 / 44100.0, 1e-9);
  rig.run(4096);
  EXPECT_EQ(p.position(), at);
  for (uint64_t f = 5120; f < 9216; ++f) ASSERT_EQ(rig.out[f * 2], 0.0f);
  p.resume();
  EXPECT_EQ(p.state, PlayerState::Playing);
  rig.run(1024);
  for (uint64_t f = 0; f < 1024; ++f) ASSERT_EQ(rig.out[(9216 + f) * 2], ref[(5120 + f) * 2]);
}

TEST(Player, GainsAreClampedAndApplied) {
  const fs::path tone = test::audioFixture("tone.wav");
  const std::vector<float> ref = decodeAll(tone);
  Rig rig;
  Player& p = *rig.player;
  p.setGainDb(20.0f);
  EXPECT_FLOAT_EQ(p.gain, std::pow(10.0f, 12.0f / 20.0f));
  p.setGainDb(-6.0f);
  ASSERT_TRUE(p.play(tone, "T", "", "", 0.0));
  ASSERT_TRUE(p.preloadNext(tone, TrackInfo{}, 0.0, -40.0f));
  EXPECT_FLOAT_EQ(p.nextGain, std::pow(10.0f, -30.0f / 20.0f));
  rig.run(1000);
  const float g = std::pow(10.0f, -6.0f / 20.0f);
  for (uint64_t i = 0; i < 2000; ++i) ASSERT_FLOAT_EQ(rig.out[i], g * ref[i]);
  // The tap carries the final mix.
  std::vector<float> left(100);
  p.tap().left.copyNewest(left.data(), 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(left[i], rig.out[(900 + i) * 2]);
  EXPECT_TRUE(p.tap().running());
}

TEST(Player, FailuresLeaveAClearState) {
  Rig rig;
  Player& p = *rig.player;
  EXPECT_FALSE(p.play(test::audioFixtureDir() / "missing.flac", "X", "", "", 0.0));
  EXPECT_EQ(p.state, PlayerState::Error);
  EXPECT_EQ(p.errorText, "Datei kann nicht abgespielt werden");
  ASSERT_TRUE(p.play(test::audioFixture("tone.wav"), "T", "", "", 0.0));
  EXPECT_TRUE(p.errorText.empty());
  EXPECT_FALSE(p.preloadNext(test::audioFixtureDir() / "missing.wav", TrackInfo{}, 0.0, 0.0f));
  EXPECT_EQ(p.state, PlayerState::Playing);
  p.stop();
  EXPECT_EQ(p.state, PlayerState::Idle);
  EXPECT_EQ(p.current.kind, PlaybackKind::None);
  EXPECT_EQ(p.position(), 0.0);
}

TEST(Player, WithoutSoundServerTheProgramGoesOn) {
  test::ScopedEnv noServer("PULSE_SERVER", "unix:" + (test::audioFixtureDir() / "no-server").string());
  {
    Player p;  // with a device
    EXPECT_FALSE(p.outputReady());
    EXPECT_EQ(p.tap().sourceState.load(), SampleSourceState::Failed);
    EXPECT_FALSE(p.play(test::audioFixture("tone.wav"), "T", "", "", 0.0));
    EXPECT_EQ(p.state, PlayerState::Error);
    EXPECT_EQ(p.errorText, "Keine Audioausgabe verfügbar");
    p.playRadio("http://127.0.0.1:1/x", "Sender");
    EXPECT_EQ(p.state, PlayerState::Error);
    p.tick();
  }
}

namespace {

struct FakeFeed : RadioFeed {
  RadioStreamState st = RadioStreamState::Connecting;
  bool underrun = false;
  double buffered = 0.0;
  std::atomic<double> baseline{-1.0};
  SineSource sine{48000, 2, 440.0, 0.5f};
  uint64_t seekedTo = 0;
  std::string title;
  RadioStreamState state() const override { return st; }
  bool takeUnderrun() override { return std::exchange(underrun, false); }
  std::string errorText() const override { return "Verbindung abgebrochen"; }
  std::string stationName() const override { return "Icy Name"; }
  double bytesPerSecond() const override { return 16000.0; }
  std::atomic<double>& liveLagBaseline() override { return baseline; }
  DataSource& dataSource() override { return sine; }
  double bufferedSeconds() const override { return buffered; }
  uint64_t playedBytePosition() const override { return 160000; }
  uint64_t firstPosition() const override { return 32000; }
  uint64_t endPosition() const override { return 240000; }
  void seekToByte(uint64_t pos) override { seekedTo = pos; }
  RadioSongSnapshot songSnapshot() const override { return {{1, 2, 3}, title, true, true}; }
  int64_t playedFrames() const override { return 0; }
  std::string titleAt(int64_t) override { return title; }
};

}  // namespace

TEST(Player, RadioFollowsItsStream) {
  FakeFeed* feed = nullptr;
  PlayerOptions o;
  o.radioFactory = [&](const std::string&) {
    auto f = std::make_unique<FakeFeed>();
    feed = f.get();
    return f;
  };
  Rig rig(48000, o);
  Player& p = *rig.player;
  p.playRadio("https://radio.example/stream", "https://radio.example/stream");
  EXPECT_EQ(p.stationName, "");
  EXPECT_EQ(p.state, PlayerState::Buffering);
  ASSERT_NE(feed, nullptr);
  rig.run(512);
  EXPECT_EQ(p.current.artist, "Icy Name");  // the stream's own name
  EXPECT_EQ(p.state, PlayerState::Buffering);
  feed->st = RadioStreamState::Playing;
  feed->buffered = 3.0;
  feed->title = "Artist - Song";
  rig.run(1024);
  EXPECT_EQ(p.state, PlayerState::Playing);
  EXPECT_EQ(p.current.title, "Artist - Song");
  EXPECT_NE(rig.out.back(), 0.0f);
  // An underrun with little buffered: buffering until more than 1 s is there.
  feed->underrun = true;
  feed->buffered = 0.1;
  rig.run(512);
  EXPECT_EQ(p.state, PlayerState::Buffering);
  feed->buffered = 1.5;
  rig.run(512);
  EXPECT_EQ(p.state, PlayerState::Playing);
  // Time-shift: 5 s behind live (80000 bytes), less the first lag as baseline.
  EXPECT_EQ(p.radioBehindLive(), 0.0);
  EXPECT_DOUBLE_EQ(feed->baseline.load(), 5.0);
  EXPECT_DOUBLE_EQ(p.radioBuffered(), 8.0);
  // Seeking while paused plays on once the stream plays.
  p.pause();
  EXPECT_EQ(p.state, PlayerState::Paused);
  p.radioSeekBy(-2.0);
  EXPECT_EQ(feed->seekedTo, 160000u - 32000u);
  EXPECT_EQ(p.state, PlayerState::Buffering);
  rig.run(512);
  EXPECT_EQ(p.state, PlayerState::Playing);
  EXPECT_EQ(p.radioSongSnapshot().bytes.size(), 3u);
  p.radioGoLive();
  EXPECT_EQ(feed->seekedTo, 240000u);
  EXPECT_EQ(feed->baseline.load(), -1.0);
  rig.run(512);
  feed->st = RadioStreamState::Failed;
  rig.run(512);
  EXPECT_EQ(p.state, PlayerState::Error);
  EXPECT_EQ(p.errorText, "Verbindung abgebrochen");
  EXPECT_EQ(p.radioBuffered(), 0.0);
}

TEST(Player, StationNameThatIsNoUrlIsKept) {
  PlayerOptions o;
  o.radioFactory = [](const std::string&) { return std::make_unique<FakeFeed>(); };
  Rig rig(48000, o);
  rig.player->playRadio("http://radio.example/", "Mein Sender");
  EXPECT_EQ(rig.player->stationName, "Mein Sender");
  rig.run(512);
  EXPECT_EQ(rig.player->current.artist, "Mein Sender");
}

// Dropouts reach the log at once, then at most once a minute with what came
// in between; a count that did not grow gives no line.
TEST(DropoutReport, FirstAtOnceThenOnceAMinuteWithTheCount) {
  struct Step {
    uint64_t total;
    double now;
    uint64_t told;
  };
  const Step steps[] = {
      {0, 1.0, 0},     // none yet
      {1, 5.0, 1},     // the first, at once
      {3, 20.0, 0},    // two more within the minute: held back
      {4, 64.0, 0},    // still within the minute after the line
      {4, 65.0, 3},    // a minute on: the three together
      {4, 200.0, 0},   // nothing new
      {9, 201.0, 5},   // long after the last line: at once
  };
  DropoutReport report;
  for (const Step& s : steps) EXPECT_EQ(report.take(s.total, s.now), s.told) << s.total << " at " << s.now;
}
