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
#include "ReplayServer.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "http/Http.h"
#include "library_ui/OnlineLookup.h"

// Runs the lookup functions over real loopback connections and judges them both by what they
// return and by the requests the servers logged. A test sets its routes first and hands the
// server's base address to the lookup in a LookupBases; where an environment variable could
// override that base, the test holds the variable for its own scope. The log may trail the answer
// the lookup has already returned, so a test names the number of requests it expects before it
// reads the entries. The timing tests compare the servers' start and end stamps with the clock
// read here.
extern char** environ;

namespace fs = std::filesystem;
using namespace quor;
using quor::test::ReplayServer;
using quor::test::Seen;
using quor::test::jsonText;
using quor::test::route;

namespace {

// Handed to lookups that must run to their end, some of them on several threads at once; being
// const, it cannot be set by one test and leak into another.
const std::atomic<bool> kNoCancel{false};

// Seconds as a double, compared directly with Seen::start and Seen::end. The comparison means
// something only while both sides read a clock with the same origin.
double monotonicNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One release with an id and a title, so each album lookup that gets this answer yields exactly
// one candidate.
const std::string kReleases = R"({"releases":[{"id":"rel","title":"Album","track-count":3,"media":[{"format":"CD"}]}]})";

}  // namespace

// Each service answers with ten entries, the number its query asks for, and the merged list holds
// 12 of these 20, by falling score.
TEST(LookupRequests, TrackSearchAsksBothServicesAndMergesThem) {
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  std::string recordings = R"({"recordings":[{"id":"r1","score":100,"title":"Song q","length":200000,)"
                           R"("artist-credit":[{"name":"The Artist"}],"releases":[{"id":"rel-1","title":"Album"}]})";
  for (int i = 0; i < 9; ++i) recordings += R"(,{"title":"Filler )" + std::to_string(i) + R"(","score":10})";
  recordings += "]}";
  // The middle piece needs the delimiter j: its title ends in a bracket followed by a quote, which
  // would close a plain raw string. The unrelated Jazz song stands first so that taking the genre
  // of the first song would be noticed.
  std::string results = R"({"results":[{"trackName":"Unrelated","artistName":"X","primaryGenreName":"Jazz"},)"
                        R"j({"trackName":"Song Q (Remastered)","artistName":"The Artist","primaryGenreName":"Pop",)j"
                        R"("artworkUrl100":"https://img.test/100x100.jpg","trackTimeMillis":200000})";
  for (int i = 0; i < 8; ++i) results += R"(,{"trackName":"Other )" + std::to_string(i) + R"("})";
  results += "]}";
  server.setRoutes("{\"/ws/2/recording\":" + route(recordings) + ",\"/search\":" + route(results) + "}");
  const LookupBases bases{server.base(), "http://covers.test", server.base()};
  // The variable would win over the base address in the record, so a value set in the surrounding
  // environment would send the request past the replay server.
  test::ScopedEnv noOverride("QUORVANT_MUSICBRAINZ_API", nullptr);
  const TrackQuery query{"The Artist", "Song \"q\"", "", 200};
  const auto list = lookupTrackOnline(query, kNoCancel, bases);

  const auto seen = server.requests(2);
  ASSERT_EQ(seen.size(), 2u);
  // The quotes of the title are dropped here, since %22 encloses the phrase: recording:"Song q"
  // AND artist:"The Artist". The iTunes term is no such phrase and keeps them.
  EXPECT_EQ(seen[0].target,
            "/ws/2/recording?fmt=json&limit=10&query=recording%3A%22Song%20q%22%20AND%20artist%3A%22The%20Artist%22");
  EXPECT_EQ(seen[1].target, "/search?media=music&entity=song&limit=10&term=The%20Artist%20Song%20%22q%22");
  EXPECT_EQ(seen[0].ua, http::kUserAgent);
  EXPECT_NE(seen[0].ua.find("https://quorvant.app"), std::string::npos);  // the contact MusicBrainz asks for

  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[0].source, "MusicBrainz");
  EXPECT_EQ(list[0].tags.title, "Song q");
  // The recording carries no tags, so its genre is filled in. "Song Q (Remastered)" counts as the
  // same song as "Song q" despite letter case and bracket.
  EXPECT_EQ(list[0].tags.genre, "Pop");  // from the matching iTunes song
  EXPECT_EQ(list[0].coverUrl, "http://covers.test/release/rel-1/front-500");
  // The matching song's artwork address, with 100x100 replaced by 600x600, is kept as second
  // choice behind the release's own cover.
  EXPECT_EQ(list[0].fallbackCoverUrl, "https://img.test/600x600.jpg");
  EXPECT_EQ(list[1].source, "iTunes");
  for (size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].score, list[i].score);

  // Without an artist the queries carry no artist clause.
  const auto none = lookupTrackOnline({"", "Solo", "", 0}, kNoCancel, bases);
  const auto more = server.requests(4);
  ASSERT_EQ(more.size(), 4u);
  EXPECT_EQ(more[2].target, "/ws/2/recording?fmt=json&limit=10&query=recording%3A%22Solo%22");
  EXPECT_EQ(more[3].target, "/search?media=music&entity=song&limit=10&term=Solo");
  // A query without a title is answered without asking either service, so the log stays at four
  // requests.
  EXPECT_TRUE(lookupTrackOnline({"A", "", "", 0}, kNoCancel, bases).empty());
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(LookupRequests, CancelAfterMusicBrainzGivesNothing) {
  std::atomic<bool> cancel{false};
  test::LocalHttpServer mb([&](const test::HttpRequestSeen&, test::HttpConnection& c) {
    // Set before the reply goes out, so the lookup is sure to find the flag raised once it holds
    // the answer. It then gives up the recording it received and does not go on to iTunes.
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
  // The two sizes mark the limit: a body of 100 bytes is refused and the fallback is fetched, one
  // of 101 bytes is taken as the cover.
  server.setRoutes("{\"/small\":" + route(std::string(100, 'x')) + ",\"/exact\":" + route(std::string(101, 'y')) +
                   ",\"/big\":" + route(big) + ",\"/gone\":" + route("", 0, 404) + "}");
  TagCandidate c;
  c.coverUrl = server.base() + "/small";
  c.fallbackCoverUrl = server.base() + "/big";
  const auto bytes = downloadCandidateCover(c, kNoCancel);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
  c.coverUrl = server.base() + "/exact";
  EXPECT_EQ(downloadCandidateCover(c, kNoCancel).size(), 101u);
  // With a 404 and no fallback address there is nothing left to try, and the result is empty.
  c.coverUrl = server.base() + "/gone";
  c.fallbackCoverUrl = "";
  EXPECT_TRUE(downloadCandidateCover(c, kNoCancel).empty());
  // An address from an answer in another scheme reaches nothing.
  c.coverUrl = "file:///etc/hostname";
  EXPECT_TRUE(downloadCandidateCover(c, kNoCancel).empty());
  const std::atomic<bool> cancelled{true};
  c.coverUrl = server.base() + "/big";
  // The four downloads above are logged once answered, which can trail the
  // answer: count them all before looking for a fifth.
  const size_t before = server.requests(4).size();
  // The flag is already set at the call, so not even the first request leaves.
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
  // The comma operator finishes the download before the clock is read.
  const double coverDone = (downloadCandidateCover(cover, kNoCancel), monotonicNow());
  ta.join();
  tb.join();
  // Both threads are joined before the first ASSERT: an ASSERT returns from the test, and
  // destroying a joinable std::thread ends the program. The joins also make a and b readable here.
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  std::vector<Seen> mb;
  // Three requests are expected: two searches and the cover. They are logged when answered, so the
  // searches are picked by path and sorted by start.
  for (const Seen& s : server.requests(3))
    if (s.target.rfind("/ws/2/release", 0) == 0) mb.push_back(s);
  ASSERT_EQ(mb.size(), 2u);
  std::sort(mb.begin(), mb.end(), [](const Seen& x, const Seen& y) { return x.start < y.start; });
  // The server sees each start after the connection is set up, which can
  // make the first look later by some milliseconds under load; without the
  // interval the gap would be the 0.4 s of the first answer.
  EXPECT_GE(mb[1].start - mb[0].start, 1.0);
  EXPECT_GE(mb[1].start, mb[0].end);  // never overlapping
  // The second search starts at least 1 s after the first and is held for 0.4 s. A cover asked for
  // after about 0.1 s is done well before that, unless it had to queue.
  EXPECT_LT(coverDone, mb[1].end);
  const std::string q1 = "/ws/2/release?fmt=json&limit=15&query=release%3A%22Album%22%20AND%20artist%3A%22Band%22";
  const std::string q2 = "/ws/2/release?fmt=json&limit=15&query=release%3A%22Album%22";
  // Which thread reaches the queue first is left to the scheduler, so either order passes.
  EXPECT_TRUE((mb[0].target == q1 && mb[1].target == q2) || (mb[0].target == q2 && mb[1].target == q1));
}

TEST(LookupRequests, CancelledWaiterLeavesBeforeTheRunningRequestEnds) {
  ReplayServer server;
  ASSERT_TRUE(server.ok());
  server.setRoutes("{\"/ws/2/release\":" + route(kReleases, 3.0) + "}");
  const LookupBases bases{server.base(), "", ""};
  test::ScopedEnv noOverride("QUORVANT_MUSICBRAINZ_API", nullptr);
  std::thread holder([&] { lookupAlbumOnline({"Album", "", 0}, kNoCancel, bases); });
  // The holder's request is running (the server holds it for 3 s).
  EXPECT_TRUE(server.waitStarted(1));
  std::atomic<bool> cancel{false};
  // A plain double is enough: the waiter writes it, and it is read only after the join.
  double left = 0;
  std::thread waiter([&] {
    const auto r = lookupAlbumOnline({"Album", "", 0}, cancel, bases);
    left = monotonicNow();
    EXPECT_TRUE(r.empty());
  });
  // Gives the waiter time to get in line behind the holder, whose request still has well over 2 s
  // to run when the flag is raised.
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
  // Nothing useful answers at these addresses, so the test passes only if both variables are
  // followed.
  const LookupBases bases{"http://127.0.0.1:9", "http://unused.test", ""};
  const auto d = fetchReleaseDetail("a b", kNoCancel, bases);
  ASSERT_TRUE(d);
  // The id goes into the cover address as it is, while the request path below carries it encoded
  // as a%20b.
  EXPECT_EQ(d->coverUrl, "http://127.0.0.1:9/release/a b/front-500");
  const auto seen = server.requests(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/ws/2/release/a%20b?fmt=json&inc=recordings+artist-credits+genres");
  EXPECT_FALSE(fetchReleaseDetail("", kNoCancel, bases));
  EXPECT_FALSE(fetchReleaseDetail("missing", kNoCancel, bases));  // 404 contributes nothing
}
