// The remote's side of the frame loop with an offline media controller:
// the command table, the wish announcements and their queue positions, the
// status record, the pairing key and the relay's credentials, and a
// station's title from its stream to the bar and the phones.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "ControllerRig.h"
#include "LocalHttpServer.h"
#include "RadioTestKit.h"
#include "RemoteTestUtil.h"
#include "app/base/Settings.h"
#include "app/base/TextUtil.h"
#include "audio/RadioFeed.h"
#include "radio/RadioStream.h"
#include "remote/Relay.h"
#include "remote/RemoteBridge.h"
#include "render/ModeCatalogue.h"
#include "ui/MediaBarModel.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {

RemoteCommand command(RemoteCommandType type, double value = 0, fs::path path = {}) {
  RemoteCommand c;
  c.type = type;
  c.value = value;
  c.path = std::move(path);
  c.guestName = "Ann";
  return c;
}

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A station whose distance behind live the test sets; seeks are recorded.
struct LagFeed : RadioFeed {
  std::atomic<double> baseline{0.0};
  SineSource pcmSource{test::kRigRate, 2, 440.0, 0.0f};
  uint64_t played = 100000, end = 120000;
  std::vector<uint64_t> seeks;
  RadioStreamState state() const override { return RadioStreamState::Playing; }
  bool takeUnderrun() override { return false; }
  std::string errorText() const override { return {}; }
  std::string stationName() const override { return "Lag FM"; }
  double bytesPerSecond() const override { return 1000.0; }
  std::atomic<double>& liveLagBaseline() override { return baseline; }
  DataSource& dataSource() override { return pcmSource; }
  double bufferedSeconds() const override { return 100.0; }
  uint64_t playedBytePosition() const override { return played; }
  uint64_t firstPosition() const override { return 0; }
  uint64_t endPosition() const override { return end; }
  void seekToByte(uint64_t position) override { seeks.push_back(position); }
  RadioSongSnapshot songSnapshot() const override { return {}; }
  int64_t playedFrames() const override { return 0; }
  std::string titleAt(int64_t) override { return "A - B - C"; }
};

TEST(RemoteBridge, VolumeAndModeCommands) {
  test::ControllerRig rig("bridge-settings");
  Settings s;
  const struct {
    double v;
    float volume;
  } volumes[] = {{1.7, 1.0f}, {-2, 0.0f}, {0.3, 0.3f}, {std::nan(""), 0.3f}, {1e300, 1.0f}};
  for (const auto& c : volumes) {
    s.muted = true;
    runRemoteCommand(command(RemoteCommandType::Volume, c.v), *rig.media, s, {});
    EXPECT_FLOAT_EQ(s.volume, c.volume) << c.v;
    EXPECT_FALSE(s.muted);
  }
  s.mode = modeCatalogue[kModeCount - 1].id;
  runRemoteCommand(command(RemoteCommandType::NextMode), *rig.media, s, {});
  EXPECT_EQ(s.mode, modeCatalogue[0].id);
  runRemoteCommand(command(RemoteCommandType::PreviousMode), *rig.media, s, {});
  EXPECT_EQ(s.mode, modeCatalogue[kModeCount - 1].id);
  s.mode = 12345;  // not in the catalogue: counts as the first row
  runRemoteCommand(command(RemoteCommandType::NextMode), *rig.media, s, {});
  EXPECT_EQ(s.mode, modeCatalogue[1].id);
}

TEST(RemoteBridge, TransportOnFilesAndWishPositions) {
  test::ControllerRig rig("bridge-queue");
  std::vector<fs::path> files;
  for (int i = 0; i < 10; ++i) files.push_back(test::toneFile(rig.dir / "music", "q" + std::to_string(i) + ".wav", 4));
  const fs::path x = test::toneFile(rig.dir / "music", "x.wav", 4);
  const fs::path y = test::toneFile(rig.dir / "music", "y.wav", 4);
  const fs::path z = test::toneFile(rig.dir / "music", "z.wav", 4);
  std::vector<LibraryTrack> tracks;
  for (const fs::path& p : {x, y, z}) {
    LibraryTrack t;
    t.path = p;
    t.tags.artist = "Artist " + p.stem().string();
    tracks.push_back(t);
  }
  rig.media->enqueuePaths(files);
  rig.media->playIndex(3);
  rig.run(0.1);
  // The library's first scan (of no folders) ends before the test's tracks go in.
  // Waited for without rendering, so the short tracks do not run out meanwhile.
  for (int i = 0; i < 500 && rig.media->library.scanning.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(rig.media->library.scanning.load());
  rig.media->library.replaceTracks(tracks);
  ASSERT_EQ(rig.media->queue.current, 3u);
  Settings s;

  std::vector<WishAnnouncement> notices;
  const auto announce = [&](const WishAnnouncement& w) { notices.push_back(w); };
  runRemoteCommand(command(RemoteCommandType::Enqueue, 0, x), *rig.media, s, announce);
  runRemoteCommand(command(RemoteCommandType::PlayNext, 0, y), *rig.media, s, announce);
  runRemoteCommand(command(RemoteCommandType::PlayNext, 0, z), *rig.media, s, announce);
  runRemoteCommand(command(RemoteCommandType::Enqueue, 0, rig.dir / "music" / "q0.wav"), *rig.media, s, announce);
  ASSERT_EQ(notices.size(), 3u);  // the last path is not in the library
  EXPECT_EQ(notices[0].position, 7);
  EXPECT_EQ(notices[0].title, "x");  // the file's stem without a title tag
  EXPECT_EQ(notices[0].artist, "Artist x");
  EXPECT_EQ(notices[0].guestName, "Ann");
  EXPECT_EQ(notices[1].position, 1);
  EXPECT_EQ(notices[2].position, 2);
  EXPECT_EQ(rig.media->queue.entries.size(), 13u);

  runRemoteCommand(command(RemoteCommandType::Next), *rig.media, s, {});
  EXPECT_EQ(rig.media->queue.entries[*rig.media->queue.current].path, y);
  runRemoteCommand(command(RemoteCommandType::Previous), *rig.media, s, {});
  rig.run(0.05);
  runRemoteCommand(command(RemoteCommandType::Seek, 2.5), *rig.media, s, {});
  EXPECT_NEAR(rig.media->player.position(), 2.5, 0.05);
  runRemoteCommand(command(RemoteCommandType::Seek, std::nan("")), *rig.media, s, {});
  EXPECT_NEAR(rig.media->player.position(), 2.5, 0.05);

  // The status of a playing file: its texts, cover key and the queue after it.
  const RemoteStatus st = buildRemoteStatus(*rig.media, s, true, unixNow());
  const size_t cur = *rig.media->queue.current;
  EXPECT_EQ(st.path, rig.media->queue.entries[cur].path);
  EXPECT_EQ(st.coverPath, st.path);
  EXPECT_EQ(st.coverKey, st.path.filename().string() + std::to_string(rig.media->player.current.title.size()));
  EXPECT_EQ(st.queue.size(), std::min<size_t>(10, 13 - cur - 1));
  EXPECT_EQ(st.queue[0].path, rig.media->queue.entries[cur + 1].path);
  EXPECT_EQ(st.queuedPaths.size(), 13 - cur);
  EXPECT_EQ(st.queuedPaths[0], st.path);
  EXPECT_EQ(st.mode, findModeInfo(s.mode).name);
  EXPECT_TRUE(st.german);
}

TEST(RemoteBridge, StationCommandsAndStatus) {
  const fs::path dir = test::scratchDir("bridge-radio");
  fs::remove_all(dir);
  MediaControllerOptions o;
  o.player.openDevice = false;
  o.player.offlineRate = test::kRigRate;
  o.mediaSession = false;
  LagFeed* feed = nullptr;
  o.player.radioFactory = [&](const std::string&) {
    auto f = std::make_unique<LagFeed>();
    feed = f.get();
    return f;
  };
  MediaController m(dir / "data", std::move(o));
  m.playStation(Station{.name = "Lag FM", .url = "http://127.0.0.1:9/lag"});
  m.update();
  ASSERT_NE(feed, nullptr);
  Settings s;

  feed->played = 100000;
  feed->end = 120000;  // 20 s behind live: 15 s forward
  runRemoteCommand(command(RemoteCommandType::Next), m, s, {});
  feed->end = 118000;  // 18 s: to live
  runRemoteCommand(command(RemoteCommandType::Next), m, s, {});
  runRemoteCommand(command(RemoteCommandType::Previous), m, s, {});
  runRemoteCommand(command(RemoteCommandType::Seek, 30), m, s, {});  // ignored on a station
  ASSERT_EQ(feed->seeks.size(), 3u);
  EXPECT_EQ(feed->seeks[0], 115000u);
  EXPECT_EQ(feed->seeks[1], 118000u);
  EXPECT_EQ(feed->seeks[2], 85000u);

  m.player.current.title = "A - B - C";
  feed->baseline = 0.0;
  feed->end = 105000;
  const RemoteStatus st = buildRemoteStatus(m, s, false, unixNow());
  EXPECT_TRUE(st.radio);
  EXPECT_EQ(st.artist, "A");
  EXPECT_EQ(st.title, "B - C");
  EXPECT_EQ(st.album, m.player.current.artist);
  EXPECT_DOUBLE_EQ(st.radioDelay, 5.0);
  EXPECT_LT(st.position, 0);
  EXPECT_TRUE(st.path.empty());
  EXPECT_TRUE(st.coverKey.empty());
  EXPECT_TRUE(st.queue.empty());
  m.player.current.title = "Just a title";
  EXPECT_EQ(buildRemoteStatus(m, s, false, unixNow()).artist, "");
  fs::remove_all(dir);
}

TEST(RemoteBridge, StationTitlesReachBarAndPhonesWithoutLayoutControls) {
  // A right-to-left override would show the rest reversed, a line separator
  // break the one-line title, a byte-order mark sits invisible in it.
  const std::string mp3 = test::makeMp3(440, 3);
  ASSERT_FALSE(mp3.empty());
  const int metaInt = 1600;
  const std::string wire = test::icyFrame(mp3, metaInt, {{0, "\ufeffDie Band\u202e - Lied\u2028zwei\u2029"}});
  test::LocalHttpServer server([&](const test::HttpRequestSeen&, test::HttpConnection& c) {
    c.write("ICY 200 OK\r\nicy-name:Test FM\r\nContent-Type: audio/mpeg\r\nicy-metaint:" + std::to_string(metaInt) +
            "\r\n\r\n");
    for (size_t pos = 0; pos < wire.size(); pos += 16384)
      if (!c.write(std::string_view(wire).substr(pos, 16384))) break;
    c.waitForClose();
    c.close();
  });
  test::ControllerRig rig("bridge-station-title");
  Player& player = rig.player();
  player.setRadioFactory([](const std::string& url) { return std::make_unique<RadioStream>(url); });
  rig.media->playStation(Station{.name = "Test FM", .url = server.url("/live")});
  // The stream arrives on its own threads: rendered in short steps until
  // the title is heard (bounded as a safety net).
  ASSERT_TRUE(test::waitUntil([&] {
    rig.run(0.05);
    return !player.current.title.empty();
  })) << player.errorText;
  EXPECT_EQ(player.current.title, "Die Band - Lied zwei");

  MediaBarFacts bar;
  bar.kind = player.current.kind;
  bar.state = player.state;
  bar.title = player.current.title;
  bar.artist = player.current.artist;
  EXPECT_EQ(mediaBarLines(bar).line1, "Die Band - Lied zwei");
  EXPECT_EQ(mediaBarLines(bar).line2, "Test FM");

  const RemoteStatus st = buildRemoteStatus(*rig.media, Settings{}, false, unixNow());
  EXPECT_EQ(st.artist, "Die Band");
  EXPECT_EQ(st.title, "Lied zwei");
  EXPECT_EQ(st.album, "Test FM");
}

TEST(RemoteBridge, AnotherPlayersPositionIsCarriedForward) {
  test::ControllerRig rig("bridge-session");
  Settings s;
  NowPlaying& n = rig.media->sessionInfo;
  n.title = "Other";
  n.artist = "Player";
  n.appName = "Mpv";
  n.playing = true;
  n.position = 100;
  n.thumbnail = {1, 2, 3};
  const double now = unixNow();
  n.positionTime = now - 3;
  const struct {
    double duration;
    bool playing;
    double position;
  } cases[] = {{200, true, 103}, {101, true, 101}, {200, false, 100}, {0, true, 103}};
  for (const auto& c : cases) {
    n.duration = c.duration;
    n.playing = c.playing;
    const RemoteStatus st = buildRemoteStatus(*rig.media, s, true, now);
    EXPECT_NEAR(st.position, c.position, 1e-6) << c.duration;
    EXPECT_EQ(st.playing, c.playing);
  }
  n.positionTime = now + 5;  // a clock that went back never runs the position backwards
  EXPECT_NEAR(buildRemoteStatus(*rig.media, s, true, now).position, 100, 1e-6);
  // The synced line being sung, 0.12 s early.
  LyricsManager& lm = rig.media->lyrics;
  lm.state = 2;
  lm.lyrics.synced = true;
  for (const auto& [t, text] : std::vector<std::pair<double, std::string>>{{1.0, "eins"}, {2.0, "zwei"}, {3.0, "drei"}}) {
    LyricsLine line;
    line.time = t;
    line.text = text;
    lm.lyrics.lines.push_back(line);
  }
  n.playing = false;
  const std::pair<double, std::string> sung[] = {{0.5, ""}, {0.88, "eins"}, {1.9, "zwei"}, {99, "drei"}};
  for (const auto& [at, text] : sung) {
    n.position = at;
    EXPECT_EQ(buildRemoteStatus(*rig.media, s, true, now).lyric, text) << at;
  }
  lm.lyrics.synced = false;
  EXPECT_EQ(buildRemoteStatus(*rig.media, s, true, now).lyric, "");
  n.position = -1;
  const RemoteStatus st = buildRemoteStatus(*rig.media, s, true, now);
  EXPECT_EQ(st.position, -1);
  EXPECT_EQ(st.app, "Mpv");
  EXPECT_EQ(st.coverKey, "sys3Other");
  EXPECT_EQ(st.coverBytes.size(), 3u);
}

TEST(RemoteBridge, KeyCredentialsAndWaitingCommands) {
  test::ControllerRig rig("bridge-frame");
  RemoteControl remote(rig.media->library, KaraokeCheck{});
  Settings s;
  s.remote_enabled = true;
  s.remote_port = test::freePortRange(10);
  double last = -1;
  RemoteBridge bridge{s, *rig.media, remote, nullptr, false, true, {}, {}, &last};
  updateRemoteBridge(bridge, 0.0);
  ASSERT_TRUE(remote.serverRunning());
  const std::string key = s.remote_token;
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(remote.pairingKey(), key);
  updateRemoteBridge(bridge, 0.1);
  EXPECT_EQ(s.remote_token, key);
  // Clearing the setting keeps the running key, written back at once.
  s.remote_token.clear();
  updateRemoteBridge(bridge, 0.2);
  EXPECT_EQ(s.remote_token, key);
  EXPECT_TRUE(s.remote_room.empty());  // no relay, no credentials

  // A command queued while both the server and the relay are off waits.
  s.remote_enabled = false;
  updateRemoteBridge(bridge, 0.3);
  EXPECT_FALSE(remote.serverRunning());
  net::HttpServer::Request r;
  r.method = "POST";
  r.path = "/api/cmd";
  r.query = {{"k", key}, {"a", "vol"}, {"v", "0.25"}};
  ASSERT_EQ(remote.handleRequest(r).status, 204);
  updateRemoteBridge(bridge, 0.4);
  EXPECT_FLOAT_EQ(s.volume, 0.8f);
  s.remote_enabled = true;
  updateRemoteBridge(bridge, 0.5);
  EXPECT_FLOAT_EQ(s.volume, 0.25f);
  // --fresh never runs the server.
  bridge.fresh = true;
  updateRemoteBridge(bridge, 0.6);
  EXPECT_FALSE(remote.serverRunning());

  // Relay credentials: made where missing or wrong, kept where right.
  Settings c;
  c.remote_room = "short";
  c.remote_app_token = "0123456789abcdef";  // 16: kept
  c.remote_phone_token = "tooshort";
  c.remote_key = "bm90IDMyIGJ5dGVz";
  ensureRelayCredentials(c);
  EXPECT_EQ(c.remote_room.size(), 16u);
  EXPECT_EQ(c.remote_app_token, "0123456789abcdef");
  EXPECT_EQ(c.remote_phone_token.size(), 24u);
  const auto k = base64Decode(c.remote_key);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->size(), 32u);
  EXPECT_EQ(c.remote_key.size(), 43u);
  const Settings before = c;
  ensureRelayCredentials(c);
  EXPECT_EQ(c.remote_room, before.remote_room);
  EXPECT_EQ(c.remote_phone_token, before.remote_phone_token);
  EXPECT_EQ(c.remote_key, before.remote_key);
}

// The relay runs only with an endpoint named: without one the switch keeps
// the relay off (nothing is polled), while a named endpoint starts it.
TEST(RemoteBridge, RelayStaysOffWithoutANamedEndpoint) {
  test::ControllerRig rig("bridge-relay");
  RemoteControl remote(rig.media->library, KaraokeCheck{});
  RelayClient relay(remote);
  Settings s;
  s.remote_enabled = true;
  s.remote_internet = true;
  s.remote_port = test::freePortRange(10);
  RelayConfig named;  // empty url: no relay named
  double last = -1;
  RemoteBridge bridge{s, *rig.media, remote, &relay, false, true, [&] { return named; }, {}, &last};
  updateRemoteBridge(bridge, 0.0);
  EXPECT_EQ(relay.status(), RelayStatus::Off);
  EXPECT_EQ(s.remote_room.size(), 16u);  // the switch still makes the credentials

  named.url = "http://127.0.0.1:9/relay.php";  // a closed port: it only has to start
  updateRemoteBridge(bridge, 0.1);
  EXPECT_NE(relay.status(), RelayStatus::Off);
  named.url.clear();
  updateRemoteBridge(bridge, 0.2);
  EXPECT_EQ(relay.status(), RelayStatus::Off);
}

}  // namespace
