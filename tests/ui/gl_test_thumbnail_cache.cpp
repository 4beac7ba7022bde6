// The thumbnail cache against a real OpenGL context, real cover files and a
// loopback web server.
#include "render/Image.h"
#include "GlContext.h"
#include "LocalHttpServer.h"
#include "ScratchDir.h"
#include "ui/ThumbnailCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quor {
namespace {

namespace fs = std::filesystem;

// Exercises the cache's cycle of asking, loading and pumping: a first request returns 0 and queues
// a job, a worker loads it, and pump() on the test's thread takes in the result, after which the
// same request returns a texture. The tests look straight into entries, lru, jobs and results,
// taking the mutex for the last two because the worker shares them. Loopback servers that hold
// back their answer keep the worker busy, so that queue order, late results and shutdown can be
// checked at a known moment.
std::string pngBytes(const fs::path& file, int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 200);
  EXPECT_TRUE(writePng(file, w, h, rgba.data()));
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Pumps until `done` holds; false after a generous safety bound.
template <class F>
bool pumpUntil(ThumbnailCache& cache, F done) {
  // 2000 rounds with a 5 ms sleep come to at least ten seconds. The condition is tested right
  // after each pump, so it sees the results just taken in.
  for (int i = 0; i < 2000; ++i) {
    cache.pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Takes the mutex itself, so a caller must not already hold it.
bool idle(ThumbnailCache& cache) {
  std::lock_guard lock(cache.mutex);
  return cache.jobs.empty() && cache.results.empty();
}

// Two folders serve as the test bed: "covered" holds a 300 × 150 picture, "bare" holds none. A
// test's cache is local to its body, so it is destroyed before TearDown deletes the folders and
// before the member gl takes the context away.
class ThumbnailCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.ok()) GTEST_SKIP() << gl.error();
    dir = test::makeScratchDir("thumbs");
    ASSERT_FALSE(dir.empty());
    fs::create_directories(dir / "covered");
    fs::create_directories(dir / "bare");
    cover = pngBytes(dir / "covered" / "cover.png", 300, 150);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when dir is still empty.
    if (!dir.empty()) fs::remove_all(dir);
  }
  test::GlContext gl;
  fs::path dir;
  std::string cover;
};

TEST_F(ThumbnailCacheTest, FileCoverLoadsShrunkAndInvalidateReloads) {
  ThumbnailCache cache;
  // No a.mp3 is ever written: the cover is found through the folder in the path.
  const fs::path track = dir / "covered" / "a.mp3";
  EXPECT_EQ(cache.textureForFile(track), 0u);
  ASSERT_TRUE(pumpUntil(cache, [&] { return cache.textureForFile(track) != 0; }));
  const auto& entry = cache.entries.at(track.native());
  // The longer side is brought to 160 and the other follows: 150 × 160 / 300 = 80. These checks
  // come before invalidate, which erases the entry this reference points to.
  EXPECT_EQ(entry.texture.width, 160);
  EXPECT_EQ(entry.texture.height, 80);
  EXPECT_EQ(cache.entries.size(), 1u);

  cache.invalidate(track);
  EXPECT_TRUE(cache.entries.empty());
  // The map and the recency list must lose the key together.
  EXPECT_TRUE(cache.lru.empty());
  EXPECT_EQ(cache.textureForFile(track), 0u);  // queued again
  EXPECT_TRUE(pumpUntil(cache, [&] { return cache.textureForFile(track) != 0; }));
}

TEST_F(ThumbnailCacheTest, FileWithoutCoverStaysZeroWithoutNewJobsUntilInvalidated) {
  ThumbnailCache cache;
  const fs::path track = dir / "bare" / "b.mp3";
  EXPECT_EQ(cache.textureForFile(track), 0u);
  ASSERT_TRUE(pumpUntil(cache, [&] { return idle(cache); }));
  for (int i = 0; i < 3; ++i) {
    // The empty result is remembered in the entry, so asking every frame does not search the
    // folder again.
    EXPECT_EQ(cache.textureForFile(track), 0u);
    std::lock_guard lock(cache.mutex);
    EXPECT_TRUE(cache.jobs.empty());
  }
  // The cover appears; only invalidate makes the cache look again.
  pngBytes(dir / "bare" / "folder.png", 20, 20);
  cache.invalidate(track);
  cache.textureForFile(track);
  EXPECT_TRUE(pumpUntil(cache, [&] { return cache.textureForFile(track) != 0; }));
}

TEST_F(ThumbnailCacheTest, AddressesOtherThanHttpGiveZeroWithoutEntry) {
  ThumbnailCache cache;
  // Two near misses are among them: a single slash after "https:", and the scheme in capitals,
  // which shows that the prefix is compared with its case.
  for (const char* url : {"", "ftp://host/x.png", "https:/x", "file:///etc/passwd", "HTTP://x"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(cache.textureForUrl(url), 0u);
  }
  EXPECT_TRUE(cache.entries.empty());
  std::lock_guard lock(cache.mutex);
  EXPECT_TRUE(cache.jobs.empty());
}

TEST_F(ThumbnailCacheTest, HttpImageIsDownloadedAndOversizedAnswersGiveNothing) {
  // Ten bytes over the download limit. The handler uses this string by reference, so it is
  // declared before the server and outlives it.
  const std::string big(kThumbnailDownloadBytes + 10, 'x');
  test::LocalHttpServer server([&](const test::HttpRequestSeen& request, test::HttpConnection& conn) {
    if (request.target == "/big.png") conn.respond(200, big);
    else if (request.target == "/logo.png") conn.respond(200, cover);
    else conn.respond(404, "no");
  });
  ASSERT_TRUE(server.ok());
  ThumbnailCache cache;
  const std::string logo = server.url("/logo.png");
  EXPECT_EQ(cache.textureForUrl(logo), 0u);
  // The entry exists as soon as the address is queued, under a "url:" prefix that file keys, being
  // plain native paths, do not carry.
  EXPECT_TRUE(cache.entries.count("url:" + logo));
  ASSERT_TRUE(pumpUntil(cache, [&] { return cache.textureForUrl(logo) != 0; }));
  for (const char* path : {"/big.png", "/missing.png"}) {
    const std::string url = server.url(path);
    cache.textureForUrl(url);
    ASSERT_TRUE(pumpUntil(cache, [&] { return idle(cache); }));
    EXPECT_EQ(cache.textureForUrl(url), 0u) << path;
  }
  // An https address is queued like any other (its load fails here, quietly).
  cache.textureForUrl("https://127.0.0.1:1/x.png");
  EXPECT_TRUE(cache.entries.count("url:https://127.0.0.1:1/x.png"));
  EXPECT_TRUE(pumpUntil(cache, [&] { return idle(cache); }));
}

TEST_F(ThumbnailCacheTest, The161stRequestEvictsTheLeastRecentlyUsedAndDeletesItsTexture) {
  ThumbnailCache cache;
  auto track = [&](int i) { return dir / "covered" / ("t" + std::to_string(i) + ".mp3"); };
  // Tracks 0 to 159 fill the cache exactly to its limit without evicting anything.
  for (int i = 0; i < 160; ++i) cache.textureForFile(track(i));
  ASSERT_TRUE(pumpUntil(cache, [&] { return idle(cache); }));
  const unsigned first = cache.textureForFile(track(0));  // now most recent
  const unsigned second = cache.textureForFile(track(1));
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_TRUE(glIsTexture(cache.textureForFile(track(2))));
  const unsigned third = cache.entries.at(track(2).native()).texture.texture.get();
  // Touch everything but track 3, which becomes the oldest.
  for (int i = 4; i < 160; ++i) cache.textureForFile(track(i));
  // From oldest to newest the order is now 3, 4 … 159, 0, 1, 2.
  cache.textureForFile(track(0));
  cache.textureForFile(track(1));
  cache.textureForFile(track(2));
  // Read from the map, not through textureForFile, which would make track 3 the most recent and
  // spare it.
  const unsigned victim = cache.entries.at(track(3).native()).texture.texture.get();
  ASSERT_NE(victim, 0u);
  EXPECT_EQ(cache.textureForFile(track(160)), 0u);
  EXPECT_EQ(cache.entries.size(), 160u);
  EXPECT_EQ(cache.lru.size(), 160u);
  EXPECT_FALSE(cache.entries.count(track(3).native()));
  // Checked before the next pump, while no newly loaded texture can have been given the freed
  // name.
  EXPECT_FALSE(glIsTexture(victim));
  EXPECT_TRUE(glIsTexture(third));
  // Asked for again, the evicted track is loaded anew.
  ASSERT_TRUE(pumpUntil(cache, [&] { return idle(cache); }));
  // Returns 0 because the entry is new; making room for it now costs track 4, the oldest left.
  EXPECT_EQ(cache.textureForFile(track(3)), 0u);
  EXPECT_TRUE(pumpUntil(cache, [&] { return cache.textureForFile(track(3)) != 0; }));
}

TEST_F(ThumbnailCacheTest, FullQueueDropsTheOldestJobAndLoadsNewestFirst) {
  std::atomic<bool> release{false};
  test::LocalHttpServer server([&](const test::HttpRequestSeen&, test::HttpConnection& conn) {
    // Holds the answer until release is set; a false from pause also ends the wait, so the handler
    // does not hang on a dropped connection.
    while (!release && conn.pause(5)) {
    }
    conn.respond(404, "no");
  });
  ASSERT_TRUE(server.ok());
  ThumbnailCache cache;
  // The worker sits in this download while the queue fills.
  cache.textureForUrl(server.url("/slow.png"));
  // Once the request has arrived the worker is known to be busy, so none of the tracks queued
  // below can be started early.
  ASSERT_TRUE(server.waitForRequests(1));
  auto track = [&](int i) { return dir / "bare" / ("q" + std::to_string(i) + ".mp3"); };
  // One more than the queue's 400 places, so track 0 is dropped. The limit of 160 entries does not
  // shorten the queue: jobs whose entries were evicted stay in it.
  for (int i = 0; i < 401; ++i) cache.textureForFile(track(i));
  {
    std::lock_guard lock(cache.mutex);
    ASSERT_EQ(cache.jobs.size(), 400u);
    EXPECT_EQ(cache.jobs.front().key, track(1).native());
    EXPECT_EQ(cache.jobs.back().key, track(400).native());
  }
  release = true;
  // Without pump the results pile up in the order they were loaded.
  bool all = false;
  for (int i = 0; i < 2000 && !all; ++i) {
    {
      std::lock_guard lock(cache.mutex);
      // The slow download plus the 400 jobs that were kept.
      all = cache.results.size() == 401;
    }
    if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(all);
  std::lock_guard lock(cache.mutex);
  // results[0] is the download that was already running. After it the newest job comes first, so
  // results[k] belongs to track 401 - k: 1 gives 400, and 400 gives 1.
  EXPECT_EQ(cache.results[1].key, track(400).native());
  EXPECT_EQ(cache.results[400].key, track(1).native());
  for (const ThumbnailResult& r : cache.results) EXPECT_NE(r.key, track(0).native());
}

TEST_F(ThumbnailCacheTest, InvalidatedWhileQueuedTheLateResultIsDropped) {
  std::atomic<bool> release{false};
  test::LocalHttpServer server([&](const test::HttpRequestSeen&, test::HttpConnection& conn) {
    while (!release && conn.pause(5)) {
    }
    conn.respond(404, "no");
  });
  ASSERT_TRUE(server.ok());
  ThumbnailCache cache;
  cache.textureForUrl(server.url("/slow.png"));
  ASSERT_TRUE(server.waitForRequests(1));
  const fs::path track = dir / "bare" / "late.mp3";
  cache.textureForFile(track);  // queued: finds no cover yet
  cache.invalidate(track);
  // Written after invalidate but before the worker is let go, so the queued job could find a
  // picture by the time it runs. Its result must still not bring the erased entry back.
  pngBytes(dir / "bare" / "cover.png", 40, 40);
  release = true;
  ASSERT_TRUE(pumpUntil(cache, [&] { return idle(cache); }));
  EXPECT_FALSE(cache.entries.count(track.native()));
  // A fresh request starts over with 0 and a new job, so the dropped result does not block later
  // loads.
  EXPECT_EQ(cache.textureForFile(track), 0u);
  EXPECT_TRUE(pumpUntil(cache, [&] { return cache.textureForFile(track) != 0; }));
}

// A server that trickles its answer for a minute cannot hold the cache's
// destructor: the download in flight is cancelled, the worker ends at once.
TEST_F(ThumbnailCacheTest, DestructorEndsADownloadThatTrickles) {
  // Becomes true only if all 600 bytes went out, 100 ms apart, which takes about a minute.
  // Declared before the server because the handler writes to it.
  std::atomic<bool> answered{false};
  test::LocalHttpServer server([&](const test::HttpRequestSeen&, test::HttpConnection& conn) {
    conn.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    for (int i = 0; i < 600; ++i)
      if (!conn.write("x") || !conn.pause(100)) return;
    answered = true;
  });
  ASSERT_TRUE(server.ok());
  {
    // The inner block makes the destructor run here, with the answer still under way.
    ThumbnailCache cache;
    cache.textureForUrl(server.url("/slow.png"));
    ASSERT_TRUE(server.waitForRequests(1));
  }
  // Still false, so the cache did not wait for the handler's full minute.
  EXPECT_FALSE(answered);
  EXPECT_TRUE(server.waitForAllClosed());
}

}  // namespace
}  // namespace quor
