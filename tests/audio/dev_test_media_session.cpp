// The media session: the record's change test and display names, then a
// real MPRIS player (mpv with its MPRIS plugin) on the test session bus.
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "app/base/Log.h"
#include "audio/MediaSession.h"
#include "platform/mpris.h"
#include "sound_peers.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::run;
using test::runOutput;
using test::waitFor;

NowPlaying rec(double pos, double at, bool playing = true, double dur = 200) {
  NowPlaying n;
  n.title = "T";
  n.playing = playing;
  n.position = pos;
  n.positionTime = at;
  n.duration = dur;
  return n;
}

TEST(NowPlayingDiffers, ChangeTable) {
  struct Case {
    const char* what;
    NowPlaying a, b;
    bool differs;
  };
  NowPlaying withCover = rec(10, 100);
  withCover.thumbnail = {1, 2, 3};
  NowPlaying otherCoverSameSize = withCover;
  otherCoverSameSize.thumbnail = {9, 9, 9};
  NowPlaying otherArtist = rec(10, 100);
  otherArtist.artist = "X";
  const Case cases[] = {
      {"same", rec(10, 100), rec(10, 100), false},
      {"regular progress while playing", rec(15, 105), rec(10, 100), false},
      {"seek of 2 s while playing", rec(17, 105), rec(10, 100), true},
      {"seek of 1 s while playing", rec(16, 105), rec(10, 100), false},
      {"paused position does not advance", rec(10, 105, false), rec(10, 100, false), false},
      {"pause publishes", rec(10, 100, false), rec(10, 100, true), true},
      {"progress clamped to the duration", rec(200, 300, true, 200), rec(190, 100, true, 200), false},
      {"one position unknown", rec(-1, 0), rec(10, 100), true},
      {"both positions unknown", rec(-1, 0), rec(-1, 5), false},
      {"artist", otherArtist, rec(10, 100), true},
      {"cover size", withCover, rec(10, 100), true},
      {"cover bytes of the same size are not compared", otherCoverSameSize, withCover, false},
  };
  for (const auto& c : cases) EXPECT_EQ(NowPlaying::differs(c.a, c.b), c.differs) << c.what;
}

TEST(AppDisplayName, Examples) {
  EXPECT_EQ(appDisplayName("Vendor.Player_abc123!Vendor.Player"), "Player");
  EXPECT_EQ(appDisplayName("player.exe"), "Player");
  EXPECT_EQ(appDisplayName("x!App"), "App");
  EXPECT_EQ(appDisplayName("tool.EXE"), "EXE");
  EXPECT_EQ(appDisplayName("mpv"), "Mpv");
  EXPECT_EQ(appDisplayName(""), "");
}

TEST(CoverUrl, ReadsFilesOnlyAndCapsTheSize) {
  fs::path dir = test::testRoot() / "cover url";
  fs::create_directories(dir);
  const std::string jpeg = "\xFF\xD8\xFF\xE0JPEGDATA", png = "\x89PNG\r\n\x1A\nPNGDATA";
  {
    std::ofstream(dir / "a b.jpg", std::ios::binary) << jpeg;
    std::ofstream(dir / "c.png", std::ios::binary) << png;
    std::ofstream big(dir / "big.bin", std::ios::binary);
    std::string block(1 << 20, 'x');
    big << "\xFF\xD8\xFF";
    for (int i = 0; i < 9; ++i) big << block;
    // Files of the user's that another player may name: no picture, never read.
    std::ofstream(dir / "private.txt", std::ios::binary) << "password=hunter2\n";
    std::ofstream(dir / "named.jpg", std::ios::binary) << "-----BEGIN OPENSSH PRIVATE KEY-----";
    std::ofstream(dir / "short.jpg", std::ios::binary) << "\xFF\xD8";
  }
  std::string base = "file://";
  for (char c : dir.string()) base += c == ' ' ? std::string("%20") : std::string(1, c);
  auto small = readCoverUrl(base + "/a%20b.jpg");
  EXPECT_EQ(std::string(small.begin(), small.end()), jpeg);
  auto other = readCoverUrl("file://localhost" + dir.string() + "/c.png");
  EXPECT_EQ(std::string(other.begin(), other.end()), png);
  for (const char* name : {"/private.txt", "/named.jpg", "/short.jpg"}) EXPECT_TRUE(readCoverUrl(base + name).empty()) << name;
  EXPECT_EQ(readCoverUrl(base + "/big.bin").size(), NowPlaying::kMaxThumbnail);
  EXPECT_TRUE(readCoverUrl(base + "/missing.jpg").empty());
  EXPECT_TRUE(readCoverUrl("file://" + dir.string()).empty());  // a folder
  EXPECT_TRUE(readCoverUrl("file:relative.jpg").empty());
  EXPECT_TRUE(readCoverUrl("ftp://host/x.jpg").empty());
}

TEST(CoverUrl, FetchesHttpCoversAndCapsTheSize) {
  const std::string big(9u << 20, 'y');
  test::LocalHttpServer server([&](const test::HttpRequestSeen& req, test::HttpConnection& conn) {
    if (req.target == "/cover.jpg") conn.respond(200, "JPEGDATA", {{"Content-Type", "image/jpeg"}});
    else if (req.target == "/big.jpg") conn.respond(200, big);
    else conn.respond(404, "nicht da");
  });
  ASSERT_TRUE(server.ok());
  auto got = readCoverUrl(server.url("/cover.jpg"));
  EXPECT_EQ(std::string(got.begin(), got.end()), "JPEGDATA");
  EXPECT_EQ(readCoverUrl(server.url("/big.jpg")).size(), NowPlaying::kMaxThumbnail);
  EXPECT_TRUE(readCoverUrl(server.url("/missing.jpg")).empty());  // an error page is no cover
  std::atomic<bool> cancelled{true};
  EXPECT_TRUE(readCoverUrl(server.url("/cover.jpg"), &cancelled).empty());
}

TEST(CoverUrl, ATricklingServerIsCutOffAtTheDeadline) {
  // A byte now and then keeps any idle limit from firing; only the
  // deadline on the whole download ends it.
  std::atomic<bool> sending{false};
  test::LocalHttpServer server([&](const test::HttpRequestSeen&, test::HttpConnection& conn) {
    conn.write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 1000000\r\n\r\n");
    sending = true;
    while (conn.write("x") && conn.pause(300)) {
    }
    sending = false;
  });
  ASSERT_TRUE(server.ok());
  EXPECT_TRUE(readCoverUrl(server.url("/slow.jpg")).empty());
  EXPECT_TRUE(server.waitForAllClosed());
}

// A player of the test's own on the session bus whose cover address and
// title the test sets.
class FakePlayer {
 public:
  static constexpr const char* kName = "org.mpris.MediaPlayer2.fakeplayer";

  explicit FakePlayer(std::string artUrl) : artUrl_(std::move(artUrl)) {}
  ~FakePlayer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (bus_) sd_bus_flush_close_unref(bus_);
  }

  // The artists (a list), the album and the player's own name; none when empty.
  void setOthers(std::vector<std::string> artists, std::string album, std::string identity) {
    std::lock_guard lock(mutex_);
    artists_ = std::move(artists);
    album_ = std::move(album);
    identity_ = std::move(identity);
  }

  bool start() {
    if (sd_bus_open_user(&bus_) < 0) return false;
    if (sd_bus_add_object_vtable(bus_, nullptr, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", kVtable,
                                 this) < 0)
      return false;
    if (sd_bus_add_object_vtable(bus_, nullptr, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2", kRootVtable,
                                 this) < 0)
      return false;
    if (sd_bus_request_name(bus_, kName, 0) < 0) return false;
    thread_ = std::thread([this] {
      while (!stop_) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r > 0) continue;
        if (r < 0) break;
        sd_bus_wait(bus_, 50000);
      }
    });
    return true;
  }
  void setTitle(std::string title) {
    std::lock_guard lock(mutex_);
    title_ = std::move(title);
  }

 private:
  static int metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                      sd_bus_error*) {
    auto* p = static_cast<FakePlayer*>(self);
    std::lock_guard lock(p->mutex_);
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"xesam:title", p->title_},
                                     {"mpris:artUrl", p->artUrl_}}) {
      if (r >= 0) r = sd_bus_message_append(reply, "{sv}", key, "s", value.c_str());
    }
    if (r >= 0 && !p->album_.empty()) r = sd_bus_message_append(reply, "{sv}", "xesam:album", "s", p->album_.c_str());
    if (r >= 0 && !p->artists_.empty()) {
      r = sd_bus_message_open_container(reply, 'e', "sv");
      if (r >= 0) r = sd_bus_message_append(reply, "s", "xesam:artist");
      if (r >= 0) r = sd_bus_message_open_container(reply, 'v', "as");
      if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "s");
      for (const std::string& a : p->artists_)
        if (r >= 0) r = sd_bus_message_append(reply, "s", a.c_str());
      for (int k = 0; k < 3 && r >= 0; ++k) r = sd_bus_message_close_container(reply);
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
  }
  static int identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                      sd_bus_error*) {
    auto* p = static_cast<FakePlayer*>(self);
    std::lock_guard lock(p->mutex_);
    return sd_bus_message_append(reply, "s", p->identity_.c_str());
  }
  static int status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "Playing");
  }
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("Metadata", "a{sv}", metadata, 0, 0),
      SD_BUS_PROPERTY("PlaybackStatus", "s", status, 0, 0),
      SD_BUS_VTABLE_END,
  };
  static constexpr sd_bus_vtable kRootVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("Identity", "s", identity, 0, 0),
      SD_BUS_VTABLE_END,
  };

  std::string artUrl_;
  std::mutex mutex_;
  std::string title_;
  std::vector<std::string> artists_;
  std::string album_, identity_;
  sd_bus* bus_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(MediaSessionMpris, ASlowCoverNeverHoldsTitlesBack) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  std::atomic<int> sending{0};
  test::LocalHttpServer server([&](const test::HttpRequestSeen&, test::HttpConnection& conn) {
    conn.write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 1000000\r\n\r\n");
    ++sending;
    while (conn.write("x") && conn.pause(300)) {
    }
    --sending;
  });
  ASSERT_TRUE(server.ok());
  FakePlayer player(server.url("/slow.jpg"));
  player.setTitle("Erster");
  ASSERT_TRUE(player.start());

  auto session = MediaSession::create();
  NowPlaying np;
  uint64_t seen = 0;
  auto shows = [&](const char* title) {
    return waitFor([&] { return session->copyIfNewer(np, seen), np.title == title; }, 8.0);
  };
  ASSERT_TRUE(shows("Erster"));
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_TRUE(waitFor([&] { return sending.load() > 0; }, 5.0));
  // The next title arrives while the first cover still trickles in.
  player.setTitle("Zweiter");
  ASSERT_TRUE(shows("Zweiter"));
  EXPECT_GT(sending.load(), 0) << "the title waited for the cover";
  EXPECT_TRUE(np.thumbnail.empty());
  MediaSession::stop(std::move(session));  // ends the downloads still running
  EXPECT_TRUE(server.waitForAllClosed());
}

// Another program's texts reach the record as one line each, without what
// would steer the screen, and its address of a file that is no picture
// gives no cover.
TEST(MediaSessionMpris, AnotherPlayersTextsAndFilesAreCleaned) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  const fs::path dir = test::testRoot() / "hostile player";
  fs::create_directories(dir);
  std::ofstream(dir / "private.txt", std::ios::binary) << "password=hunter2\n";
  FakePlayer player("file://" + (dir / "private.txt").string());
  player.setTitle("\xE2\x80\xAE" "Lied\tzwei\n\x1B[1m\xC2\x85" "drei");
  player.setOthers({"Eins\xE2\x81\xA6", "Zwei\xE2\x80\xA8" "Drei\x07"}, "\xEF\xBB\xBF" "Alb\xE2\x80\xAD" "um\r\n",
                   "Spieler\xE2\x80\xAE\n\xC2\x9B" "X");
  ASSERT_TRUE(player.start());
  auto session = MediaSession::create();
  NowPlaying np;
  uint64_t seen = 0;
  ASSERT_TRUE(waitFor([&] { return session->copyIfNewer(np, seen), !np.title.empty(); }, 8.0));
  EXPECT_EQ(np.title, "Lied zwei [1mdrei");
  EXPECT_EQ(np.artist, "Eins, Zwei Drei");
  EXPECT_EQ(np.album, "Album ");
  EXPECT_EQ(np.appName, "Spieler X");
  EXPECT_TRUE(np.thumbnail.empty());
  MediaSession::stop(std::move(session));
}

// Two copies of one tagged song: the first folder has no cover, the
// second has cover.png, which mpv's plugin names as the art address.
struct MpvPlayer {
  fs::path dir;
  std::string pid;
  std::vector<uint8_t> cover;

  bool start() {
    dir = test::testRoot() / "mpris";
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    std::string d = dir.string();
    if (run("sox -n -r 44100 -c 2 '" + d + "/t.wav' synth 30 sine 440 vol 0.1 2>/dev/null") != 0) return false;
    if (run("ffmpeg -v error -y -i '" + d + "/t.wav' -metadata title=Testtitel -metadata 'artist=Test Künstler' "
            "-metadata album=Testalbum '" + d + "/a/song.mp3'") != 0) return false;
    fs::copy_file(dir / "a/song.mp3", dir / "b/song.mp3", fs::copy_options::overwrite_existing);
    if (run("ffmpeg -v error -y -f lavfi -i color=red:s=8x8 -frames:v 1 '" + d + "/b/cover.png'") != 0) return false;
    std::ifstream in(dir / "b/cover.png", std::ios::binary);
    cover.assign(std::istreambuf_iterator<char>(in), {});
    pid = runOutput("mpv --no-video --ao=pulse --volume=0 --loop-playlist=inf --no-terminal '" + d +
                    "/a/song.mp3' '" + d + "/b/song.mp3' >'" + d + "/mpv.log' 2>&1 & echo $!");
    return !pid.empty() && waitFor([] { return runOutput("playerctl -p mpv status 2>/dev/null") == "Playing"; }, 15.0, 50);
  }
  ~MpvPlayer() {
    if (!pid.empty()) run("kill " + pid + " 2>/dev/null; while kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done");
  }
};

TEST(MediaSessionMpris, ReadsAndControlsMpv) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  MpvPlayer mpv;
  ASSERT_TRUE(mpv.start()) << "mpv did not come up";

  // Our own name is never taken for another player.
  mpris::Bus bus;
  ASSERT_EQ(bus.open(), "");
  std::vector<std::string> names;
  ASSERT_EQ(bus.listPlayers(MediaSession::kOwnBusName, names), "");
  EXPECT_EQ(names, std::vector<std::string>{"org.mpris.MediaPlayer2.mpv"});
  ASSERT_EQ(bus.listPlayers("org.mpris.MediaPlayer2.mpv", names), "");
  EXPECT_TRUE(names.empty());

  auto session = MediaSession::create();
  NowPlaying np;
  uint64_t seen = 0;
  auto until = [&](auto pred) {
    return waitFor([&] {
      session->copyIfNewer(np, seen);
      return pred();
    }, 15.0, 20);
  };
  ASSERT_TRUE(until([&] { return np.title == "Testtitel"; }));
  EXPECT_EQ(np.artist, "Test Künstler");
  EXPECT_EQ(np.album, "Testalbum");
  EXPECT_EQ(np.appName, "mpv");
  EXPECT_TRUE(np.playing);
  EXPECT_NEAR(np.duration, 30.0, 0.5);
  EXPECT_GE(np.position, 0.0);
  EXPECT_GT(np.positionTime, 1e9);
  EXPECT_TRUE(np.thumbnail.empty());

  session->send(SessionPlayPause);
  EXPECT_TRUE(waitFor([] { return runOutput("playerctl -p mpv status 2>/dev/null") == "Paused"; }, 10.0));
  EXPECT_TRUE(until([&] { return !np.playing; }));
  session->send(SessionPlayPause);
  EXPECT_TRUE(waitFor([] { return runOutput("playerctl -p mpv status 2>/dev/null") == "Playing"; }, 10.0));
  EXPECT_TRUE(until([&] { return np.playing; }));

  // Same tags, but now with a cover: it is picked up all the same.
  session->send(SessionNext);
  // mpv names the new file before it has read its tags: wait for both.
  EXPECT_TRUE(until([&] { return !np.thumbnail.empty() && np.title == "Testtitel"; }));
  EXPECT_EQ(np.thumbnail, mpv.cover);
  EXPECT_EQ(np.title, "Testtitel");
  MediaSession::stop(std::move(session));
}

TEST(MediaSessionMpris, NoSessionBusMeansNoSessionAndOneLine) {
  fs::path dir = test::testRoot() / "nobus";
  fs::create_directories(dir / "run");
  test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", (dir / "run").string());
  openLogFile(dir / "log.txt");
  auto countLines = [&] { return test::countLinesWith(dir / "log.txt", "System-Medien"); };
  auto session = MediaSession::create();
  EXPECT_TRUE(waitFor([&] { return countLines() >= 1; }, 5.0));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // room for two more passes
  NowPlaying np;
  uint64_t seen = 0;
  EXPECT_FALSE(session->copyIfNewer(np, seen));
  session->send(SessionNext);  // dropped without a bus
  MediaSession::stop(std::move(session));
  closeLogFile();
  EXPECT_EQ(countLines(), 1);
}

}  // namespace
}  // namespace quor
