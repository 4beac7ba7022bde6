// The karaoke index: karaoke.txt in and out, the worker's checks through
// sidecars and the lyrics service stand-in, its pacing, and the statistics.
#include "nowplaying/KaraokeIndex.h"

#include "ServiceStubs.h"
#include "ScratchDir.h"
#include "library/Library.h"
#include "nowplaying/LyricsLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::LrclibStub;
using test::stubRecord;

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> fileLines(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

struct Scratch {
  fs::path dir = test::makeScratchDir("karaoke");
  ~Scratch() { fs::remove_all(dir); }
  fs::path index() const { return dir / "data" / "karaoke.txt"; }
  fs::path cache() const { return dir / "data" / "lyrics"; }
  fs::path music(const std::string& name) const { return dir / "music" / name; }
};

LibraryTrack track(const fs::path& path, const std::string& artist, const std::string& title, double duration = 200) {
  LibraryTrack t;
  t.path = path;
  t.tags.artist = artist;
  t.tags.title = title;
  t.tags.duration = duration;
  return t;
}

// Waits (bounded) until the worker has nothing left to do.
bool waitIdle(const KaraokeIndex& index, int expectKnown) {
  for (int i = 0; i < 1500; ++i) {
    const KaraokeStats s = index.stats();
    if (!s.busy && s.known >= expectKnown) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A clock for the worker whose pauses advance its time at once, and can be
// held until the test lets them go.
struct FakeClock {
  std::mutex m;
  std::condition_variable changed;
  double t = 1.8e9;
  std::vector<double> pauses;
  bool hold = false;
  size_t released = 0;

  KaraokeClock clock() {
    KaraokeClock c;
    c.now = [this] {
      std::lock_guard<std::mutex> l(m);
      return t;
    };
    c.pause = [this](double seconds, const std::atomic<bool>& stop) {
      std::unique_lock<std::mutex> l(m);
      pauses.push_back(seconds);
      const size_t mine = pauses.size();
      changed.notify_all();
      while (hold && released < mine && !stop.load()) changed.wait_for(l, std::chrono::milliseconds(5));
      t += seconds;
    };
    return c;
  }
  bool waitForPauses(size_t n) {
    std::unique_lock<std::mutex> l(m);
    return changed.wait_for(l, std::chrono::seconds(20), [&] { return pauses.size() >= n; });
  }
  void release(size_t n) {
    std::lock_guard<std::mutex> l(m);
    released = n;
    changed.notify_all();
  }
};

TEST(KaraokeFile, ReadsEntriesAndWritesThemBack) {
  Scratch s;
  fs::create_directories(s.index().parent_path());
  {
    std::ofstream out(s.index(), std::ios::binary);
    out << "#Quorvant-Karaoke 1\r\n"
        << "S\t1\t1700000000\t/m/a.mp3\n"
        << "N\t0\t1700000001.9\t/m/b.mp3\r\n"
        << "X\t2\tnan-ish\t/m/tab\there.mp3\n"
        << "S\t1\t5\n"             // no path: skipped
        << "S\t1\t5\t\n"           // empty path: skipped
        << "garbage\n"
        << "N\t1\t1700000002\t/m/a.mp3\n";  // a later line replaces the first
  }
  {
    KaraokeIndex index(s.index(), s.cache());
    const std::optional<KaraokeEntry> a = index.entry("/m/a.mp3");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->hasKaraoke);
    EXPECT_TRUE(a->checkedOnline);
    EXPECT_EQ(a->checkedAt, 1700000002.0);
    const std::optional<KaraokeEntry> b = index.entry("/m//b.mp3");  // one path however it is spelled
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->checkedOnline);
    EXPECT_DOUBLE_EQ(b->checkedAt, 1700000001.9);
    const std::optional<KaraokeEntry> tab = index.entry("/m/tab\there.mp3");
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->hasKaraoke);
    EXPECT_FALSE(tab->checkedOnline);
    EXPECT_EQ(tab->checkedAt, 0.0);
    EXPECT_FALSE(index.entry("/m/c.mp3"));
    EXPECT_FALSE(index.hasKaraoke("/m/a.mp3"));

    const uint64_t v = index.version.load();
    index.learn("/m/a.mp3", true);
    index.learn("/m/a.mp3", true);  // nothing new
    EXPECT_EQ(index.version.load(), v + 1);
    EXPECT_TRUE(index.hasKaraoke("/m/a.mp3"));
    EXPECT_TRUE(index.entry("/m/a.mp3")->checkedOnline);  // learning leaves it
  }
  // Written by the destructor, in path order, times truncated.
  const std::vector<std::string> lines = fileLines(s.index());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "#Quorvant-Karaoke 1");
  EXPECT_EQ(lines[1].substr(0, 5), "S\t1\t1");
  EXPECT_EQ(lines[1].substr(lines[1].rfind('\t')), "\t/m/a.mp3");
  EXPECT_EQ(lines[2], "N\t0\t1700000001\t/m/b.mp3");
  EXPECT_EQ(lines[3], "N\t0\t0\t/m/tab\there.mp3");
  EXPECT_FALSE(fs::exists(s.index().string() + ".tmp"));
}

TEST(KaraokeFile, ForeignFileGivesAnEmptyIndex) {
  const char* heads[] = {"#Quorvant-Karaoke 2\n", "#Quorvant-Karaoke\n", "S\t1\t1\t/m/a.mp3\n", ""};
  for (const char* head : heads) {
    SCOPED_TRACE(head);
    Scratch s;
    fs::create_directories(s.index().parent_path());
    std::ofstream(s.index(), std::ios::binary) << head << "S\t1\t1\t/m/a.mp3\n";
    KaraokeIndex index(s.index(), s.cache());
    EXPECT_FALSE(index.entry("/m/a.mp3"));
  }
}

TEST(KaraokeWorker, ChecksOfflineThroughSidecarsAndCache) {
  LrclibStub stub("[]");
  ASSERT_TRUE(stub.ok());
  Scratch s;
  fs::create_directories(s.music(""));
  fs::create_directories(s.cache());
  for (const char* name : {"a.mp3", "b.flac", "c.ogg", "d.mp3", "e.mp3", "f.mp3", "g.mp3", "h.mp3", "i.mp3", "j.mp3"})
    std::ofstream(s.music(name)) << "audio";
  std::ofstream(s.music("a.lrc")) << "[00:01.00]synced sidecar";
  std::ofstream(s.music("c.lrc")) << "plain sidecar only";
  std::ofstream(s.cache() / (lyricsCacheKey("Band", "Dee") + ".lrc")) << "[00:02.00]from the cache\n";
  Library library(s.dir / "data");
  std::vector<LibraryTrack> tracks;
  for (const char* name : {"a.mp3", "b.flac", "c.ogg", "d.mp3"})
    tracks.push_back(track(s.music(name), "Band", name[0] == 'd' ? "Dee" : name));
  library.replaceTracks(tracks);

  KaraokeIndex index(s.index(), s.cache());
  index.sync(library, true, false);
  ASSERT_TRUE(waitIdle(index, 4));
  EXPECT_TRUE(index.hasKaraoke(s.music("a.mp3")));
  EXPECT_FALSE(index.hasKaraoke(s.music("b.flac")));
  EXPECT_FALSE(index.hasKaraoke(s.music("c.ogg")));  // no times
  EXPECT_TRUE(index.hasKaraoke(s.music("d.mp3")));
  EXPECT_FALSE(index.entry(s.music("b.flac"))->checkedOnline);
  EXPECT_TRUE(stub.requests().empty());
  // Every recorded check is in the file before the worker waits again.
  EXPECT_EQ(fileLines(s.index()).size(), 5u);

  // The same generation and switches again: nothing to do.
  const uint64_t v = index.version.load();
  index.sync(library, true, false);
  EXPECT_FALSE(index.stats().busy);
  EXPECT_EQ(index.version.load(), v);

  // Ten tracks, four of them with entries, one with karaoke.
  tracks.clear();
  for (const char* name : {"a.mp3", "b.flac", "e.mp3", "f.mp3", "g.mp3", "h.mp3", "i.mp3", "j.mp3", "c.ogg", "x.mp3"})
    tracks.push_back(track(s.music(name), "", name));  // no artist: offline only
  library.replaceTracks(tracks);
  index.sync(library, false, false);  // queued, but disabled
  index.learn(s.music("e.mp3"), false);
  ASSERT_TRUE(waitIdle(index, 4));  // the worker's walk of the new snapshot
  KaraokeStats st = index.stats();
  EXPECT_EQ(st.total, 10);
  EXPECT_EQ(st.known, 4);
  EXPECT_EQ(st.withKaraoke, 1);
  EXPECT_FALSE(st.busy);
  // Changes after the walk keep the figures current.
  index.learn(s.music("x.mp3"), true);
  index.learn(s.music("a.mp3"), false);
  index.learn(s.music("elsewhere.mp3"), true);  // not in the library
  st = index.stats();
  EXPECT_EQ(st.known, 5);
  EXPECT_EQ(st.withKaraoke, 1);
}

TEST(KaraokeWorker, AsksTheServicePacedAndRechecksAfterAMonth) {
  LrclibStub stub("[" + stubRecord("Band", "One", "", 200, "[00:01.00]one") + "," +
                  stubRecord("Band", "Two", "", 200, "", "plain only") + "]");
  ASSERT_TRUE(stub.ok());
  Scratch s;
  const double now = unixNow();
  fs::create_directories(s.index().parent_path());
  {
    std::ofstream out(s.index(), std::ios::binary);
    out << "#Quorvant-Karaoke 1\n";
    out << "N\t1\t" << static_cast<long long>(now - 29 * 86400) << "\t" << s.music("recent.mp3").string() << "\n";
    out << "N\t1\t" << static_cast<long long>(now - 31 * 86400) << "\t" << s.music("old.mp3").string() << "\n";
    out << "N\t0\t" << static_cast<long long>(now - 86400) << "\t" << s.music("offline.mp3").string() << "\n";
    out << "S\t0\t1\t" << s.music("sung.mp3").string() << "\n";
  }
  Library library(s.dir / "data");
  library.replaceTracks({track(s.music("recent.mp3"), "Band", "Recent"), track(s.music("old.mp3"), "Band", "Old"),
                         track(s.music("offline.mp3"), "Band", "One"), track(s.music("sung.mp3"), "Band", "Sung"),
                         track(s.music("new.mp3"), "Band", "Two"), track(s.music("untitled.mp3"), "Band", "")});
  KaraokeIndex index(s.index(), s.cache());

  // Offline: only the tracks without an entry are checked.
  index.sync(library, true, false);
  ASSERT_TRUE(waitIdle(index, 6));
  EXPECT_TRUE(stub.requests().empty());
  EXPECT_FALSE(index.entry(s.music("new.mp3"))->checkedOnline);

  // Online: the entries never checked online and the one past 30 days.
  index.sync(library, true, true);
  for (int i = 0; i < 2000 && index.entry(s.music("old.mp3"))->checkedAt < now; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(waitIdle(index, 6));
  EXPECT_TRUE(index.hasKaraoke(s.music("offline.mp3")));  // "One" has synced text
  EXPECT_FALSE(index.hasKaraoke(s.music("new.mp3")));     // "Two" only plain
  EXPECT_LT(index.entry(s.music("recent.mp3"))->checkedAt, now);  // 29 days: left
  EXPECT_GE(index.entry(s.music("old.mp3"))->checkedAt, now - 1);
  EXPECT_EQ(index.entry(s.music("sung.mp3"))->checkedAt, 1.0);  // never again
  // Without a title it is not asked, but counts as checked online.
  EXPECT_TRUE(index.entry(s.music("untitled.mp3"))->checkedOnline);

  // Lookups: old, new, offline (library order, taken from the end) - each
  // one's first request at least 1.2 s after the previous one's last.
  const std::vector<test::StubRequest> seen = stub.requests();
  std::vector<std::pair<double, double>> lookups;  // first, last request time
  std::string lastTitle;
  for (const test::StubRequest& r : seen) {
    const std::string title(r.params.getString("track_name"));
    if (title != lastTitle) lookups.push_back({r.time, r.time});
    lookups.back().second = r.time;
    lastTitle = title;
  }
  ASSERT_EQ(lookups.size(), 3u);
  for (size_t i = 1; i < lookups.size(); ++i) EXPECT_GE(lookups[i].first - lookups[i - 1].second, 1.2);
}

TEST(KaraokeWorker, OutageCostsOneLookupAMinute) {
  LrclibStub stub("[]", {"--search-status", "500"});
  ASSERT_TRUE(stub.ok());
  Scratch s;
  Library library(s.dir / "data");
  library.replaceTracks({track(s.music("1.mp3"), "Band", "One"), track(s.music("2.mp3"), "Band", "Two"),
                         track(s.music("3.mp3"), "Band", "Three")});
  FakeClock fake;
  fake.hold = true;
  {
    KaraokeIndex index(s.index(), s.cache(), fake.clock());
    index.sync(library, true, true);
    for (size_t n = 1; n <= 3; ++n) {
      ASSERT_TRUE(fake.waitForPauses(n));
      // While the pause is held, no further lookup reaches the service.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(stub.requests().size(), 2 * n);  // exact query and search
      EXPECT_EQ(fake.pauses.back(), 60.0);
      fake.release(n);
    }
    ASSERT_TRUE(waitIdle(index, 0));
    EXPECT_EQ(index.stats().known, 0);  // failures leave no entry
    // A new synchronization with the same generation and switches queues
    // nothing; a changed switch rebuilds the queue.
    index.sync(library, true, true);
    EXPECT_FALSE(index.stats().busy);
  }
  EXPECT_FALSE(fs::exists(s.cache()));  // no ".none" markers for an outage
}

TEST(KaraokeWorker, FailedWriteIsRetried) {
  Scratch s;
  fs::create_directories(s.music(""));
  std::ofstream(s.music("a.mp3")) << "audio";
  std::ofstream(s.music("a.lrc")) << "[00:01.00]x";
  fs::create_directories(s.index().string() + ".tmp");  // the write cannot go through
  Library library(s.dir / "data");
  library.replaceTracks({track(s.music("a.mp3"), "Band", "A")});
  {
    KaraokeIndex index(s.index(), s.cache());
    index.sync(library, true, false);
    ASSERT_TRUE(waitIdle(index, 1));
    EXPECT_FALSE(fs::exists(s.index()));
    fs::remove(s.index().string() + ".tmp");
  }
  // The change was kept counted, so the destructor wrote it.
  const std::vector<std::string> lines = fileLines(s.index());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 4), "S\t0\t");
}

TEST(KaraokeWorker, TurningOffLetsTheRunningCheckFinish) {
  LrclibStub stub("[" + stubRecord("Band", "Slow", "", 200, "[00:01.00]x") + "]", {"--delay", "Slow=0.5"});
  ASSERT_TRUE(stub.ok());
  Scratch s;
  Library library(s.dir / "data");
  library.replaceTracks({track(s.music("1.mp3"), "Band", "Other"), track(s.music("2.mp3"), "Band", "Slow")});
  KaraokeIndex index(s.index(), s.cache());
  index.sync(library, true, true);
  ASSERT_TRUE(stub.waitForRequests(1));
  index.sync(library, false, true);
  ASSERT_TRUE(waitIdle(index, 1));
  EXPECT_TRUE(index.hasKaraoke(s.music("2.mp3")));
  EXPECT_FALSE(index.entry(s.music("1.mp3")));  // waits for karaoke to come back
}

}  // namespace
}  // namespace quor
