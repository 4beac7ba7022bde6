// The lookup against Python replay servers on 127.0.0.1 answering
// hand-written replies: what goes out (encoded queries, user agent), the
// process-wide MusicBrainz rate limit, cancellation and covers.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "http/Http.h"
#include "library_ui/OnlineLookup.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace quor;

namespace {

const std::atomic<bool> kNoCancel{false};

double monotonicNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Seen {
  double start = 0;
  double end = 0;
  std::string target;
  std::string ua;
};

// A replay server: routes are path -> {status, body, delay}; every request
// is logged with its start and end on the monotonic clock.
class ReplayServer {
 public:
  ReplayServer() {
    dir_ = test::makeScratchDir("replay");
    setRoutes("{}");
    int fds[2];
    if (dir_.empty() || ::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string script = std::string(QUOR_SOURCE_DIR) + "/tests/library_ui/replay_server.py";
    const std::string routes = (dir_ / "routes.json").string(), log = (dir_ / "log.jsonl").string();
    const char* argv[] = {"/usr/bin/python3", script.c_str(), routes.c_str(), log.c_str(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    port_ = std::atoi(line.c_str());
  }
  ~ReplayServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  bool ok() const { return port_ > 0; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void setRoutes(const std::string& json) { std::ofstream(dir_ / "routes.json") << json; }

  // The requests logged so far, waiting (bounded) until there are n.
  std::vector<Seen> requests(size_t n = 0) const {
    for (int i = 0; i < 500; ++i) {
      std::vector<Seen> out = read();
      if (out.size() >= n) return out;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return read();
  }

 private:
  std::vector<Seen> read() const {
    std::vector<Seen> out;
    std::ifstream in(dir_ / "log.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      const auto v = json::parse(line);
      if (!v) continue;
      out.push_back({v->getNumber("start"), v->getNumber("end"), std::string(v->getString("target")),
                     std::string(v->getString("ua"))});
    }
    return out;
  }
  fs::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string route(const std::string& body, double delay = 0, int status = 200) {
  return "{\"status\":" + std::to_string(status) + ",\"delay\":" + std::to_string(delay) +
         ",\"body\":" + jsonText(body) + "}";
}

const std::string kReleases = R"({"releases":[{"id":"rel","title":"Album","track-count":3,"media":[{"format":"CD"}]}]})";

}  // namespace

TEST(LookupRequests, TrackSearchAsksBothServicesAndMergesThem) {
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  std::string recordings = R"({"recordings":[{"id":"r1","score":100,"title":"Song q","length":200000,)"
                           R"("artist-credit":[{"name":"The Artist"}],"releases":[{"id":"rel-1","title":"Album"}]})";
  for (int i = 0; i < 9; ++i) recordings += R"(,{"title":"Filler )" + std::to_string(i) + R"(","score":10})";
  recordings += "]}";
  std::string results = R"({"results":[{"trackName":"Unrelated","artistName":"X","primaryGenreName":"Jazz"},)"
                        R"j({"trackName":"Song Q (Remastered)","artistName":"The Artist","primaryGenreName":"Pop",)j"
                        R"("artworkUrl100":"https://img.test/100x100.jpg","trackTimeMillis":200000})";
  for (int i = 0; i < 8; ++i) results += R"(,{"trackName":"Other )" + std::to_string(i) + R"("})";
  results += "]}";
  server.setRoutes("{\"/ws/2/recording\":" + route(recordings) + ",\"/search\":" + route(results) + "}");
  const LookupBases bases{server.base(), "http://covers.test", server.base()};
  test::ScopedEnv noOverride("QUORVANT_MUSICBRAINZ_API", nullptr);
  const TrackQuery query{"The Artist", "Song \"q\"", "", 200};
  const auto list = lookupTrackOnline(query, kNoCancel, bases);

  const auto seen = server.requests(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target,
            "/ws/2/recording?fmt=json&limit=10&query=recording%3A%22Song%20q%22%20AND%20artist%3A%22The%20Artist%22");
  EXPECT_EQ(seen[1].target, "/search?media=music&entity=song&limit=10&term=The%20Artist%20Song%20%22q%22");
  EXPECT_EQ(seen[0].ua, http::kUserAgent);
  EXPECT_NE(seen[0].ua.find("https://quorvant.app"), std::string::npos);  // the contact MusicBrainz asks for

  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[0].source, "MusicBrainz");
  EXPECT_EQ(list[0].tags.title, "Song q");
  EXPECT_EQ(list[0].tags.genre, "Pop");  // from the matching iTunes song
  EXPECT_EQ(list[0].coverUrl, "http://covers.test/release/rel-1/front-500");
  EXPECT_EQ(list[0].fallbackCoverUrl, "https://img.test/600x600.jpg");
  EXPECT_EQ(list[1].source, "iTunes");
  for (size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].score, list[i].score);

  // Without an artist the queries carry no artist clause.
  const auto none = lookupTrackOnline({"", "Solo", "", 0}, kNoCancel, bases);
  const auto more = server.requests(4);
  ASSERT_EQ(more.size(), 4u);
  EXPECT_EQ(more[2].target, "/ws/2/recording?fmt=json&limit=10&query=recording%3A%22Solo%22");
  EXPECT_EQ(more[3].target, "/search?media=music&entity=song&limit=10&term=Solo");
  EXPECT_TRUE(lookupTrackOnline({"A", "", "", 0}, kNoCancel, bases).empty());
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(LookupRequests, CancelAfterMusicBrainzGivesNothing) {
  std::atomic<bool> cancel{false};
  test::LocalHttpServer mb([&](const test::HttpRequestSeen&, test::HttpConnection& c) {
    cancel = true;
    c.respond(200, R"({"recordings":[{"title":"Song","score":100}]})", {{"Content-Type", "application/json"}});
  });
  ReplayServer itunes;
  ASSERT_TRUE(mb.ok() && itunes.ok());
  itunes.setRoutes("{\"/search\":" + route(R"({"results":[{"trackName":"Song"}]})") + "}");
  test::ScopedEnv noOverride("QUORVANT_MUSICBRAINZ_API", nullptr);
  const auto list = lookupTrackOnline({"", "Song", "", 0}, cancel, {mb.url(""), "", itunes.base()});
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(mb.requests().size(), 1u);
  EXPECT_TRUE(itunes.requests().empty());
}

TEST(LookupRequests, CoversFallBackAndStayOnHttp) {
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  const std::string big(5000, 'J');
  server.setRoutes("{\"/small\":" + route(std::string(100, 'x')) + ",\"/exact\":" + route(std::string(101, 'y')) +
                   ",\"/big\":" + route(big) + ",\"/gone\":" + route("", 0, 404) + "}");
  TagCandidate c;
  c.coverUrl = server.base() + "/small";
  c.fallbackCoverUrl = server.base() + "/big";
  const auto bytes = downloadCandidateCover(c, kNoCancel);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
  c.coverUrl = server.base() + "/exact";
  EXPECT_EQ(downloadCandidateCover(c, kNoCancel).size(), 101u);
  c.coverUrl = server.base() + "/gone";
  c.fallbackCoverUrl = "";
  EXPECT_TRUE(downloadCandidateCover(c, kNoCancel).empty());
  // An address from an answer in another scheme reaches nothing.
  c.coverUrl = "file:///etc/hostname";
  EXPECT_TRUE(downloadCandidateCover(c, kNoCancel).empty());
  const std::atomic<bool> cancelled{true};
  c.coverUrl = server.base() + "/big";
  const size_t before = server.requests().size();
  EXPECT_TRUE(downloadCandidateCover(c, cancelled).empty());
  EXPECT_EQ(server.requests().size(), before);
}

TEST(LookupRequests, MusicBrainzRequestsQueueAndStartApart) {
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  server.setRoutes("{\"/ws/2/release\":" + route(kReleases, 0.4) + ",\"/cover\":" + route(std::string(200, 'c')) + "}");
  const LookupBases bases{server.base(), "", ""};
  test::ScopedEnv noOverride("QUORVANT_MUSICBRAINZ_API", nullptr);
  std::vector<ReleaseCandidate> a, b;
  std::thread ta([&] { a = lookupAlbumOnline({"Album", "Band", 3}, kNoCancel, bases); });
  std::thread tb([&] { b = lookupAlbumOnline({"Album", "", 0}, kNoCancel, bases); });
  // A cover request meanwhile is not held back by the MusicBrainz queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  TagCandidate cover;
  cover.coverUrl = server.base() + "/cover";
  const double coverDone = (downloadCandidateCover(cover, kNoCancel), monotonicNow());
  ta.join();
  tb.join();
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  std::vector<Seen> mb;
  for (const Seen& s : server.requests(3))
    if (s.target.rfind("/ws/2/release", 0) == 0) mb.push_back(s);
  ASSERT_EQ(mb.size(), 2u);
  std::sort(mb.begin(), mb.end(), [](const Seen& x, const Seen& y) { return x.start < y.start; });
  // The server sees each start after the connection is set up, which can
  // make the first look later by some milliseconds under load; without the
  // interval the gap would be the 0.4 s of the first answer.
  EXPECT_GE(mb[1].start - mb[0].start, 1.0);
  EXPECT_GE(mb[1].start, mb[0].end);  // never overlapping
  EXPECT_LT(coverDone, mb[1].end);
  const std::string q1 = "/ws/2/release?fmt=json&limit=15&query=release%3A%22Album%22%20AND%20artist%3A%22Band%22";
  const std::string q2 = "/ws/2/release?fmt=json&limit=15&query=release%3A%22Album%22";
  EXPECT_TRUE((mb[0].target == q1 && mb[1].target == q2) || (mb[0].target == q2 && mb[1].target == q1));
}

TEST(LookupRequests, CancelledWaiterLeavesBeforeTheRunningRequestEnds) {
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  server.setRoutes("{\"/ws/2/release\":" + route(kReleases, 3.0) + "}");
  const LookupBases bases{server.base(), "", ""};
  test::ScopedEnv noOverride("QUORVANT_MUSICBRAINZ_API", nullptr);
  std::thread holder([&] { lookupAlbumOnline({"Album", "", 0}, kNoCancel, bases); });
  // Past any leftover interval of an earlier request, the holder's request
  // is running (the server holds it for 3 s).
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  std::atomic<bool> cancel{false};
  double left = 0;
  std::thread waiter([&] {
    const auto r = lookupAlbumOnline({"Album", "", 0}, cancel, bases);
    left = monotonicNow();
    EXPECT_TRUE(r.empty());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  cancel = true;
  waiter.join();
  holder.join();
  const auto seen = server.requests(1);
  ASSERT_EQ(seen.size(), 1u);  // the cancelled one never asked
  EXPECT_LT(left, seen[0].end);
}

TEST(LookupRequests, ReleaseDetailFollowsTheVariables) {
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  const std::string detail = R"({"id":"a b","title":"T","media":[{"tracks":[{"number":"1","title":"One"}]}]})";
  server.setRoutes("{\"/ws/2/release/a%20b\":" + route(detail) + "}");
  // The variable wins over the record and is read per request.
  test::ScopedEnv mb("QUORVANT_MUSICBRAINZ_API", server.base());
  test::ScopedEnv caa("QUORVANT_COVERART_API", "http://127.0.0.1:9");
  const LookupBases bases{"http://127.0.0.1:9", "http://unused.test", ""};
  const auto d = fetchReleaseDetail("a b", kNoCancel, bases);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->coverUrl, "http://127.0.0.1:9/release/a b/front-500");
  const auto seen = server.requests(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/ws/2/release/a%20b?fmt=json&inc=recordings+artist-credits+genres");
  EXPECT_FALSE(fetchReleaseDetail("", kNoCancel, bases));
  EXPECT_FALSE(fetchReleaseDetail("missing", kNoCancel, bases));  // 404 contributes nothing
}
