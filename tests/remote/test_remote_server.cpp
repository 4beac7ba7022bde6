// The remote control behind its own LAN server, reached with curl and a raw
// socket on 127.0.0.1: switching on and off, pairing addresses, requests
// from pages of other sites, and cover files that lead out of the library.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "RemoteTestUtil.h"
#include "ScratchDir.h"
#include "app/base/TextUtil.h"
#include "library/Library.h"
#include "library/TagReader.h"
#include "remote/RemoteControl.h"

using quor::RemoteControl;
using namespace quor::test;

namespace {

constexpr const char* kKey = "k2k3k4k5k6k7k8k9";

class RemoteServer : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = makeScratchDir("remote-server");
    base = freePortRange(10);
    ASSERT_NE(base, 0);
    remote.configure(true, false, base, kKey, false, true, true, true);
    ASSERT_TRUE(remote.serverRunning());
    url = "http://127.0.0.1:" + std::to_string(remote.serverPort());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }
  std::string curl(const std::string& args) { return runCapture("curl -s -i " + args + " 2>/dev/null"); }
  // `song` as the library's one track and the one playing: the quoted URLs
  // of its art and of the playing cover.
  std::array<std::string, 2> coverUrlsOfPlaying(const std::filesystem::path& song) {
    quor::LibraryTrack t;
    t.path = song;
    library.replaceTracks({t});
    quor::RemoteStatus playing;
    playing.coverPath = song;
    remote.publish(playing);
    return {"'" + url + "/api/art?k=" + kKey + "&f=" + quor::urlEncode(quor::remoteTrackId(song)) + "'",
            "'" + url + "/api/cover?k=" + kKey + "&v=1'"};
  }

  std::filesystem::path scratch;
  quor::Library library{"/nonexistent"};
  RemoteControl remote{library, quor::KaraokeCheck{}};
  uint16_t base = 0;
  std::string url;
};

TEST_F(RemoteServer, ForeignPagesWithoutTheKeyGetNothing) {
  // A rebound host name or a form on another site reaches the server, but
  // without the key: refused, no CORS header, nothing queued.
  const std::string foreign = "-H 'Host: evil.example' -H 'Origin: http://evil.example' ";
  for (const char* target : {"/", "/api/state", "/api/cmd?a=play"}) {
    const std::string a = curl(foreign + "-X POST '" + url + target + "'");
    EXPECT_EQ(statusOf(a), 403) << target;
    EXPECT_EQ(a.find("Access-Control"), std::string::npos);
  }
  EXPECT_TRUE(remote.takeCommands().empty());
  EXPECT_EQ(remote.connectedPhones(), 0);

  const std::string ok = curl(foreign + "'" + url + "/api/%73tate?k=" + kKey + "'");
  EXPECT_EQ(statusOf(ok), 200);
  EXPECT_TRUE(jqAccepts(bodyOf(ok), scratch));
  EXPECT_EQ(remote.connectedPhones(), 1);
  EXPECT_EQ(statusOf(curl("-X POST '" + url + "/api/cmd?k=" + kKey + "&a=vol&v=0.3'")), 204);
  EXPECT_EQ(remote.takeCommands().size(), 1u);
  // The key with the last of several "k" parameters: the last one counts.
  EXPECT_EQ(statusOf(curl("'" + url + "/api/state?k=" + kKey + "&k=bad'")), 403);
  EXPECT_EQ(statusOf(curl("'" + url + "/api/state?k=bad&k=" + kKey + "'")), 200);
  const std::string page = curl("'" + url + "/?k=" + kKey + "'");
  EXPECT_NE(page.find("Referrer-Policy: no-referrer"), std::string::npos);
}

TEST_F(RemoteServer, ARequestAnnouncingMoreThanTheLimitRunsNothing) {
  // 100 MB announced with a volume command: refused from its head, the
  // volume stays, whether the client sends the body or only a part of it.
  const std::string cmd = std::string("/api/cmd?k=") + kKey + "&a=vol&v=0.77";
  const std::string head = "POST " + cmd + " HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\n";
  for (const size_t sent : {size_t(0), size_t(70 * 1024)}) {
    const std::string a = roundTrip(remote.serverPort(), head + std::string(sent, 'x'), true);
    EXPECT_EQ(statusOf(a), 413) << sent;
    EXPECT_EQ(bodyOf(a), "{}");
  }
  const std::filesystem::path body = scratch / "body.bin";
  std::ofstream(body).close();
  std::filesystem::resize_file(body, 104857600);
  const std::string a = curl("-X POST --data-binary @'" + body.string() + "' '" + url + cmd + "'");
  EXPECT_EQ(statusOf(a), 413);
  EXPECT_TRUE(remote.takeCommands().empty());
  // A small body is read and the command taken.
  EXPECT_EQ(statusOf(curl("-X POST --data-binary 'x=1' '" + url + cmd + "'")), 204);
  const auto taken = remote.takeCommands();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_DOUBLE_EQ(taken[0].value, 0.77);
}

TEST_F(RemoteServer, SwitchingOffStopsAndPortChangesRestart) {
  // Unchanged settings leave the running server alone.
  const uint16_t port = remote.serverPort();
  remote.configure(true, true, base, kKey, false, true, true, true);
  EXPECT_EQ(remote.serverPort(), port);
  const auto urls = remote.urls();
  for (const std::string& u : urls) {
    EXPECT_EQ(u.rfind("http://", 0), 0u);
    EXPECT_NE(u.find(":" + std::to_string(port) + "/?k=" + kKey), std::string::npos) << u;
  }
  remote.configure(false, true, base, kKey, false, true, true, true);
  EXPECT_FALSE(remote.serverRunning());
  EXPECT_TRUE(remote.urls().empty());
  EXPECT_EQ(roundTrip(port, "GET / HTTP/1.1\r\n\r\n"), "");
  remote.configure(true, true, base, kKey, false, true, true, true);
  EXPECT_TRUE(remote.serverRunning());
  EXPECT_EQ(remote.serverPort(), port);
  EXPECT_EQ(statusOf(roundTrip(port, std::string("GET /api/state?k=") + kKey + " HTTP/1.1\r\n\r\n")), 200);
}

TEST_F(RemoteServer, CoverFilesBesideATrackAreImagesFromItsFolderOnly) {
  namespace fs = std::filesystem;
  const fs::path album = scratch / "music" / "album", outside = scratch / "private";
  fs::create_directories(album / "scans");
  fs::create_directories(outside);
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "inside";
  std::ofstream(album / "scans" / "front.jpg", std::ios::binary) << jpeg;
  std::ofstream(outside / "id_rsa", std::ios::binary) << "-----BEGIN RSA PRIVATE KEY-----";
  std::ofstream(outside / "holiday.jpg", std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4) + "outside";
  const fs::path song = album / "song.mp3";
  std::ofstream(song, std::ios::binary) << "no tags at all";
  const auto [art, cover] = coverUrlsOfPlaying(song);

  const struct {
    fs::path target;
    bool served;
  } links[] = {
      {outside / "id_rsa", false},
      {"../../private/holiday.jpg", false},
      {outside / "holiday.jpg", false},
      {"scans/front.jpg", true},
  };
  for (const auto& c : links) {
    fs::remove(album / "cover.jpg");
    fs::create_symlink(c.target, album / "cover.jpg");
    for (const std::string& target : {art, cover}) {
      const std::string a = curl(target);
      EXPECT_EQ(statusOf(a), c.served ? 200 : 404) << c.target << " " << target;
      EXPECT_EQ(bodyOf(a), c.served ? jpeg : "{}") << c.target << " " << target;
    }
  }
}

// 60 compressed pictures that inflate to 31 MiB each (1.9 MB on disk):
// the cover answers inflate the heads and the one picture served, within
// one tag's budget, so that the one serve thread is soon free again.
TEST_F(RemoteServer, APictureBombCostsOneBoundedRead) {
  const std::filesystem::path song = scratch / "bomb.mp3";
  ASSERT_EQ(std::system(("/usr/bin/python3 '" QUOR_SOURCE_DIR "/tests/library/make_compressed_tag.py' '" +
                         song.string() + "' --pictures 60 --front 59")
                            .c_str()),
            0);
  for (const std::string& target : coverUrlsOfPlaying(song)) {
    const uint64_t before = quor::id3BytesInflated();
    const std::string a = curl(target);
    const uint64_t inflated = quor::id3BytesInflated() - before;
    EXPECT_EQ(statusOf(a), 200) << target;
    EXPECT_NE(a.find("Content-Type: image/jpeg"), std::string::npos);
    const std::string body = bodyOf(a);
    EXPECT_EQ(body.size(), 31u << 20);
    EXPECT_EQ(body.substr(body.size() - 4), "0059") << "the front cover, the last picture";
    EXPECT_LE(inflated, quor::kId3OtherInflateBudget);
    EXPECT_EQ(statusOf(curl("'" + url + "/api/state?k=" + kKey + "'")), 200);
  }
}

}  // namespace
