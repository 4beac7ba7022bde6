// The lyrics lookup (sidecar, cache, online service) and the lyrics manager,
// against the lyrics service stand-in on 127.0.0.1.
#include "nowplaying/LyricsLookup.h"
#include "nowplaying/LyricsManager.h"

#include "ServiceStubs.h"
#include "ScratchDir.h"
#include "http/Http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::LrclibStub;
using test::stubRecord;

// Wall-clock seconds since the epoch with a fraction. The marker test casts it to whole seconds,
// the form in which a ".none" file stores its time.
double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each test's own folder, deleted with everything in it when the test's scope ends, also when an
// ASSERT returns early. The cache folder below it is not created here, so a test can tell whether
// a lookup made it.
struct Scratch {
  fs::path dir = test::makeScratchDir("lyrics");
  ~Scratch() { fs::remove_all(dir); }
  fs::path cache() const { return dir / "data" / "lyrics"; }
  // Names in the cache folder other than final ".lrc" / ".none" files.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    // With an error code a missing cache folder gives an end iterator instead of an exception, so
    // the list is simply empty when nothing was ever written.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cache(), ec)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".lrc" && ext != ".none") out.push_back(e.path().filename().string());
    }
    return out;
  }
};

// For lookups that run to their end: being const, this flag can never turn true midway.
const std::atomic<bool> kNoCancel{false};

TEST(LyricsCacheKey, TrimsAndFoldsAsciiOnly) {
  // The literal pins the key itself, not just its equality with another one. Keys are file names
  // in the cache, so a changed function would no longer find entries already on disk.
  EXPECT_EQ(lyricsCacheKey(" Abc ", "abc"), "b9069d54d5eca4bb");
  EXPECT_EQ(lyricsCacheKey("abc", "abc"), "b9069d54d5eca4bb");
  EXPECT_EQ(lyricsCacheKey("ABC", "abc"), lyricsCacheKey("abc", "ABC"));
  // Capital and small a-umlaut differ in their second byte and must stay different, since only
  // ASCII letters are folded. The literals are split because "b" and "c" are hex digits and would
  // otherwise be read as part of the escape.
  EXPECT_NE(lyricsCacheKey("\xc3\x84" "bc", "x"), lyricsCacheKey("\xc3\xa4" "bc", "x"));
  EXPECT_EQ(lyricsCacheKey("\t a\r\n", "b "), lyricsCacheKey("a", "b"));
}

TEST(LyricsServiceBase, EnvironmentReplacesThePublicService) {
  {
    test::ScopedEnv env("QUORVANT_LRCLIB_API", nullptr);
    EXPECT_EQ(lyricsServiceBase(), "https://lrclib.net");
  }
  {
    // A variable that is set but empty counts as not set; otherwise requests would go to a base
    // without a host.
    test::ScopedEnv env("QUORVANT_LRCLIB_API", "");
    EXPECT_EQ(lyricsServiceBase(), "https://lrclib.net");
  }
  test::ScopedEnv env("QUORVANT_LRCLIB_API", "http://127.0.0.1:9");
  EXPECT_EQ(lyricsServiceBase(), "http://127.0.0.1:9");
}

TEST(LyricsLookup, LocalSourcesComeFirst) {
  LrclibStub stub("[" + stubRecord("Band", "Song", "A", 200, "[00:01.00]online") + "]");
  ASSERT_TRUE(stub.ok());
  Scratch s;
  const fs::path music = s.dir / "Song.mp3";
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // lookup below runs. The same holds for the other one-line writes in these tests.
  std::ofstream(music) << "x";

  // A valid sidecar wins even with the service allowed and the cache filled.
  std::ofstream(s.dir / "Song.lrc", std::ios::binary) << "\xEF\xBB\xBF[00:02.00]sidecar";
  fs::create_directories(s.cache());
  // Stored under the key the lookup computes from the same artist and title, so this entry would
  // answer if the sidecar did not.
  std::ofstream(s.cache() / (lyricsCacheKey("Band", "Song") + ".lrc")) << "[00:03.00]cached\n";
  LyricsLookup r = findLyrics(s.cache(), kNoCancel, "Band", "Song", "A", 200, music, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.askedOnline);
  ASSERT_EQ(r.lyrics.lines.size(), 1u);
  // The sidecar starts with a UTF-8 byte order mark; it must neither hide the first time stamp nor
  // show up in the text.
  EXPECT_EQ(r.lyrics.lines[0].text, "sidecar");

  // An empty sidecar counts as absent: the cache answers.
  std::ofstream(s.dir / "Song.lrc", std::ios::binary | std::ios::trunc) << "[ar:Band]\n";
  // The rewritten sidecar holds only a tag and no lyric line, so the search moves on to the next
  // source.
  r = findLyrics(s.cache(), kNoCancel, "Band", "Song", "A", 200, music, true);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.lyrics.lines.size(), 1u);
  EXPECT_EQ(r.lyrics.lines[0].text, "cached");

  // A track without extension gets ".lrc" appended.
  std::ofstream(s.dir / "Bare.lrc") << "plain words";
  // The different artist and title give another cache key, so only "Bare.lrc" can answer here. Its
  // text has no time stamps and therefore comes back unsynced.
  r = findLyrics(s.cache(), kNoCancel, "Other", "Bare", "", 0, s.dir / "Bare", true);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.lyrics.synced);
  // Covers all three lookups above: none reached the service, although each was allowed to.
  EXPECT_TRUE(stub.requests().empty());
}

TEST(LyricsLookup, NegativeMarkerCountsAWeek) {
  LrclibStub stub("[]");
  ASSERT_TRUE(stub.ok());
  Scratch s;
  fs::create_directories(s.cache());
  const fs::path marker = s.cache() / (lyricsCacheKey("Band", "Song") + ".none");

  // Six days are 518400 s, less than the 604800 s of a week, so the marker still answers "nothing"
  // without a request.
  std::ofstream(marker) << static_cast<long long>(unixNow() - 6 * 86400);
  LyricsLookup r = findLyrics(s.cache(), kNoCancel, "Band", "Song", "", 0, {}, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.askedOnline);
  EXPECT_TRUE(stub.requests().empty());

  // Eight days are 691200 s, past the week, so the same lookup has to ask the service again.
  std::ofstream(marker, std::ios::trunc) << " " << static_cast<long long>(unixNow() - 8 * 86400) << "\n";
  const double before = unixNow();
  r = findLyrics(s.cache(), kNoCancel, "Band", "Song", "", 0, {}, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.askedOnline);
  const std::vector<test::StubRequest> seen = stub.requests();
  ASSERT_EQ(seen.size(), 2u);  // the exact query, then the search
  EXPECT_EQ(seen[0].path, "/api/get");
  EXPECT_EQ(seen[1].path, "/api/search");
  const std::string rewritten = test::readWholeFile(marker);
  // The old marker ended in a newline, so its absence shows that the file was written anew and not
  // just left in place.
  EXPECT_EQ(rewritten.find('\n'), std::string::npos);
  // The new time must not be older than the start of the lookup; one second of slack covers the
  // cut to whole seconds.
  EXPECT_GE(std::stoll(rewritten), static_cast<long long>(before) - 1);

  // Not a number: written at time 0, long expired.
  std::ofstream(marker, std::ios::trunc) << "soon";
  // The lookup before left a fresh marker that would have answered. Asking online again shows that
  // unreadable text is taken as expired and not as valid.
  r = findLyrics(s.cache(), kNoCancel, "Band", "Song", "", 0, {}, true);
  EXPECT_TRUE(r.askedOnline);
  EXPECT_TRUE(s.leftovers().empty());
}

TEST(LyricsLookup, OfflineAsksNobodyAndWritesNothing) {
  LrclibStub stub("[]");
  ASSERT_TRUE(stub.ok());
  Scratch s;
  const LyricsLookup r = findLyrics(s.cache(), kNoCancel, "Band", "Song", "", 0, {}, false);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.askedOnline);
  // Not even the folder appears. A marker written while offline would keep later online lookups
  // from asking for a week.
  EXPECT_FALSE(fs::exists(s.cache()));
  EXPECT_TRUE(stub.requests().empty());
}

TEST(LyricsLookup, QueryKeysAndEncoding) {
  LrclibStub stub("[]");
  ASSERT_TRUE(stub.ok());
  Scratch s;
  // Each of the three lookups finds nothing and so sends two requests, the exact query and then
  // the search. Even indexes below are exact queries, odd ones searches.
  findLyrics(s.cache(), kNoCancel, "AC/DC & Co", " T\xc3\xbcr ", "Best Of", 215.5, {}, true);
  findLyrics(s.cache(), kNoCancel, "Radio", "Live", "", 0, {}, true);
  findLyrics(s.cache(), kNoCancel, "Half", "Down", "", 214.49, {}, true);
  const std::vector<test::StubRequest> seen = stub.requests();
  ASSERT_EQ(seen.size(), 6u);
  // Spaces become %20, not "+", and 215.5 s is rounded to 216. The title keeps its outer spaces:
  // trimming belongs to the cache key, not to the query.
  EXPECT_EQ(seen[0].query, "artist_name=AC%2FDC%20%26%20Co&track_name=%20T%C3%BCr%20&album_name=Best%20Of&duration=216");
  // The search carries title and artist only, without album or duration, so it can match records
  // the exact query misses.
  EXPECT_EQ(seen[1].query, "track_name=%20T%C3%BCr%20&artist_name=AC%2FDC%20%26%20Co");
  EXPECT_EQ(seen[2].query, "artist_name=Radio&track_name=Live");  // no album, no duration
  // 214.49 s rounds down to 214; together with 216 above this pins rounding to the nearest second.
  EXPECT_EQ(seen[4].query, "artist_name=Half&track_name=Down&duration=214");
  EXPECT_EQ(seen[0].agent, http::kUserAgent);
}

// One search answer and the record that must win. The elements are raw JSON text, so a case can
// also hold values that are not objects.
struct ScoreCase {
  const char* name;
  double wanted;
  std::vector<std::string> elements;  // the search answer's array
  // 0 means found and leaves a ".lrc" file, 1 means nothing found and leaves a ".none" file.
  int status;
  std::string firstText;  // of the chosen record
  bool synced;
  bool instrumental;
};

// The lowest score wins, and the distance in seconds is part of it. With 210 s wanted, the synced
// record without a length counts 4 and still beats the plain one at distance 0, so having synced
// text outweighs those 4. Records at 208 and 212 are both 2 off, and the earlier one stays.
TEST(LyricsLookup, SearchScoresPickTheNearestSyncedElement) {
  // In these names "s" stands for synced and "p" for plain text, followed by the length in
  // seconds.
  const std::string s200 = stubRecord("B", "T", "", 200, "[00:01.00]two hundred");
  const std::string s212 = stubRecord("B", "T", "", 212, "[00:01.00]two twelve");
  const std::string p210 = stubRecord("B", "T", "", 210, "", "plain ten");
  const std::string s0 = stubRecord("B", "T", "", 0, "[00:01.00]no length");
  const std::string inst = stubRecord("B", "T", "", 210, "", "", true);
  // Its synced text is a tag without any line, so the lookup has to fall back to the plain words.
  const std::string emptySynced = stubRecord("B", "T", "", 210, "[ar:x]", "fallback words");
  const ScoreCase cases[] = {
      {"10 s off is skipped, 2 s synced beats 0 s plain", 210, {s200, s212, p210}, 0, "two twelve", true, false},
      {"only a far element: nothing", 210, {s200}, 1, "", false, false},
      {"unknown length scores 4, synced first", 0, {p210, s212, s200}, 0, "two twelve", true, false},
      {"element length unknown scores 4", 210, {s0, p210}, 0, "no length", true, false},
      {"equal scores: the first", 210, {stubRecord("B", "T", "", 208, "[00:01.00]first"), s212}, 0, "first", true, false},
      {"instrumental winner", 210, {inst}, 0, "", false, true},
      {"synced text without lines: plain text", 210, {emptySynced}, 0, "fallback words", false, false},
      {"non-objects have no members", 0, {"3", "\"x\"", s212}, 0, "two twelve", true, false},
      {"empty array", 210, {}, 1, "", false, false},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string array = "[";
    for (size_t i = 0; i < c.elements.size(); ++i) array += (i ? "," : "") + c.elements[i];
    array += "]";
    // The exact query fails (500), so the search decides.
    LrclibStub stub(array, {"--get-status", "500"});
    ASSERT_TRUE(stub.ok());
    // All cases ask for the same artist and title. A fresh folder each time keeps the file cached
    // by one case from answering the next.
    Scratch s;
    const LyricsLookup r = findLyrics(s.cache(), kNoCancel, "B", "T", "", c.wanted, {}, true);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.lyrics.synced, c.synced);
    EXPECT_EQ(r.lyrics.instrumental, c.instrumental);
    if (!c.firstText.empty()) {
      ASSERT_FALSE(r.lyrics.lines.empty());
      EXPECT_EQ(r.lyrics.lines[0].text, c.firstText);
    }
    const fs::path base = s.cache() / lyricsCacheKey("B", "T");
    // Found and not found exclude each other on disk: with status 0 only the ".lrc" file exists,
    // with status 1 only the ".none" file.
    EXPECT_EQ(fs::exists(base.string() + ".lrc"), c.status == 0);
    EXPECT_EQ(fs::exists(base.string() + ".none"), c.status == 1);
    EXPECT_TRUE(s.leftovers().empty());
  }
}

TEST(LyricsLookup, ExactAnswerIsCachedAndNeverAskedAgain) {
  LrclibStub stub("[" + stubRecord("Band", "Song", "Album", 180, "[00:01.00]<00:01.00>Hi <00:01.50>there\n[00:04.00]bye") +
                  "," + stubRecord("Quiet", "Piece", "", 100, "", "", true) + "]");
  ASSERT_TRUE(stub.ok());
  Scratch s;
  // 180.4 s is asked for as 180, the length of the stored record, and the exact query alone
  // settles it.
  LyricsLookup r = findLyrics(s.cache(), kNoCancel, "Band", "Song", "Album", 180.4, {}, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.askedOnline);
  EXPECT_TRUE(r.lyrics.synced);
  // The cached text keeps the word stamps and ends in a newline, so a later hit can still show
  // word timing.
  EXPECT_EQ(test::readWholeFile(s.cache() / (lyricsCacheKey("Band", "Song") + ".lrc")),
            "[00:01.00]<00:01.00>Hi <00:01.50>there\n[00:04.00]bye\n");
  // Other letter case, no album and no length still hit the entry, because the key is made from
  // the folded artist and title alone.
  r = findLyrics(s.cache(), kNoCancel, "band", "SONG", "", 0, {}, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.askedOnline);
  EXPECT_EQ(stub.requests().size(), 1u);

  // Instrumental with null lyrics: found, cached as the instrumental mark.
  r = findLyrics(s.cache(), kNoCancel, "Quiet", "Piece", "", 100, {}, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.lyrics.instrumental);
  EXPECT_EQ(test::readWholeFile(s.cache() / (lyricsCacheKey("Quiet", "Piece") + ".lrc")), "[instrumental]\n");
  EXPECT_EQ(stub.requests().size(), 2u);
  EXPECT_TRUE(s.leftovers().empty());
}

TEST(LyricsLookup, FailedSearchIsNoAnswer) {
  Scratch s;
  {
    LrclibStub stub("[]", {"--search-status", "500"});
    ASSERT_TRUE(stub.ok());
    const LyricsLookup r = findLyrics(s.cache(), kNoCancel, "Band", "Song", "", 0, {}, true);
    // Status 2 is kept apart from 1: a service error says nothing about whether lyrics exist, so
    // no marker may be written and the next lookup can ask again.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.askedOnline);
    EXPECT_EQ(stub.requests().size(), 2u);
  }
  {
    // Nobody listens there any more.
    test::ScopedEnv env("QUORVANT_LRCLIB_API", "http://127.0.0.1:1");
    const LyricsLookup r = findLyrics(s.cache(), kNoCancel, "Band", "Song", "", 0, {}, true);
    EXPECT_EQ(r.status, 2);
  }
  std::error_code ec;
  // Either an empty folder or none at all is accepted. With an error code is_empty returns false
  // for a missing path, hence the second check.
  EXPECT_TRUE(fs::is_empty(s.cache(), ec) || !fs::exists(s.cache()));
  // A cancelled lookup ends as failed and writes nothing either.
  LrclibStub stub("[]");
  // The flag is already set when the lookup starts, so it must end as failed and not as "nothing
  // found", which would leave a marker.
  const std::atomic<bool> cancelled{true};
  const LyricsLookup r = findLyrics(s.cache(), cancelled, "Band", "Song", "", 0, {}, true);
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(fs::exists(s.cache() / (lyricsCacheKey("Band", "Song") + ".none")));
}

// The cache is bounded: past its limit the files written longest ago go
// first, down to nine tenths, and files that are no cache entries stay.
TEST(LyricsLookup, CacheDropsItsOldestFilesPastTheLimit) {
  const fs::path dir = test::makeScratchDir("lyrics-prune");
  // With an empty path the file names below would be relative to the working folder.
  ASSERT_FALSE(dir.empty());
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 30; ++i) {
    // Even numbers are ".none" and odd ones ".lrc", so the test sees that age decides and not the
    // kind of entry.
    const fs::path f = dir / (std::to_string(1000 + i) + (i % 2 ? ".lrc" : ".none"));
    std::ofstream(f) << "x";
    // The times are set by hand because files written in one quick loop could not be ordered
    // reliably: 1000 is 100 hours old, 1029 is 71.
    fs::last_write_time(f, now - std::chrono::hours(100 - i));  // 1000 is the oldest
  }
  std::ofstream(dir / "notes.txt") << "kept";
  // Older than every entry, so it would be the first to go if pruning did not look at the
  // extension.
  fs::last_write_time(dir / "notes.txt", now - std::chrono::hours(500));
  pruneLyricsCache(dir, 30);
  // If notes.txt were counted there would be 31 files, over the limit of 30, and this oldest entry
  // would be gone.
  EXPECT_TRUE(fs::exists(dir / "1000.none"));  // at the limit nothing goes
  std::ofstream(dir / "1030.lrc") << "x";
  pruneLyricsCache(dir, 30);
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(dir)) left += e.path().extension() != ".txt";
  // The 31st entry passes the limit of 30, and nine tenths of that are 27, so four go: 1000 to
  // 1003.
  EXPECT_EQ(left, 27u);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(fs::exists(dir / (std::to_string(1000 + i) + (i % 2 ? ".lrc" : ".none")))) << i;
  EXPECT_TRUE(fs::exists(dir / "1004.none"));
  EXPECT_TRUE(fs::exists(dir / "1030.lrc"));
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
  fs::remove_all(dir);
}

TEST(LrclibResponse, LinesLoseControlCharacters) {
  const Lyrics l = parseLrclibResponse(R"({"syncedLyrics":"[00:01.00]A\u001b[2Jb\u0007\n[00:02.00]<00:02.00>C\u001b"})");
  ASSERT_EQ(l.lines.size(), 2u);
  // Only the control characters go; the printable rest of the escape sequence stays as ordinary
  // text.
  EXPECT_EQ(l.lines[0].text, "A[2Jb");
  EXPECT_EQ(l.lines[1].text, "C");
  for (const LyricsLine& line : l.lines)
    for (const LyricsWord& w : line.words) EXPECT_EQ(w.text.find('\x1b'), std::string::npos);
}

TEST(LrclibResponse, ReadsTheExactAnswer) {
  // An array, broken JSON and null members all give empty lyrics, so a caller needs just the one
  // isEmpty check.
  EXPECT_TRUE(parseLrclibResponse("[]").isEmpty());
  EXPECT_TRUE(parseLrclibResponse("not json").isEmpty());
  EXPECT_TRUE(parseLrclibResponse("{\"syncedLyrics\":null,\"plainLyrics\":null}").isEmpty());
  // An empty synced string counts like a missing one, and the plain text is split into its two
  // lines.
  Lyrics l = parseLrclibResponse("{\"syncedLyrics\":\"\",\"plainLyrics\":\"a\\nb\"}");
  EXPECT_FALSE(l.synced);
  EXPECT_EQ(l.lines.size(), 2u);
  l = parseLrclibResponse("{\"syncedLyrics\":\"[00:01.00]x\",\"plainLyrics\":\"a\",\"instrumental\":false}");
  EXPECT_TRUE(l.synced);
  l = parseLrclibResponse("{\"instrumental\":true,\"syncedLyrics\":null}");
  EXPECT_TRUE(l.instrumental);
  // Instrumental counts as an answer although it has no lines; if it were empty, it could not be
  // told from "nothing found".
  EXPECT_FALSE(l.isEmpty());
}

// The stand-in answers in the shape the public API's published client types
// describe: the same members, of the same kinds.
TEST(LrclibStubShape, MatchesThePublishedTypes) {
  const fs::path types = fs::path(QUOR_SOURCE_DIR) / "tests/tools/node_modules/lrclib-api/dist/index.d.ts";
  if (!fs::exists(types)) GTEST_SKIP() << "scripts/setup.sh installs the reference types";
  const std::string text = test::readWholeFile(types);
  const size_t start = text.find("type FindLyricsResponse = {");
  ASSERT_NE(start, std::string::npos);
  const size_t end = text.find("};", start);
  std::map<std::string, std::string> declared;  // member -> TypeScript type
  std::istringstream body(text.substr(start, end - start));
  std::string line;
  // Drops the line with the opening brace, so that only member lines are left for the loop.
  std::getline(body, line);
  while (std::getline(body, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    std::string type = line.substr(colon + 1);
    type = type.substr(type.find_first_not_of(' '));
    if (!type.empty() && type.back() == ';') type.pop_back();
    declared[name] = type;
  }
  // Guards the simple text scan above: if the layout of the type file changes, this fails instead
  // of comparing too few members.
  ASSERT_EQ(declared.size(), 9u);

  LrclibStub stub("[" + stubRecord("Band", "Song", "A", 200, "[00:01.00]x", "x") + "]");
  ASSERT_TRUE(stub.ok());
  std::string answer;
  ASSERT_EQ(http::fetch(stub.base() + "/api/get?artist_name=Band&track_name=Song", answer, 1 << 20, kNoCancel), "");
  const std::optional<JsonValue> v = json::parse(answer);
  ASSERT_TRUE(v && v->type == JsonValue::Type::Object);
  // Together with the loop over the declared names, an equal count shows that the answer has no
  // extra members either.
  EXPECT_EQ(v->members.size(), declared.size());
  for (const auto& [name, type] : declared) {
    SCOPED_TRACE(name);
    const JsonValue* m = v->find(name);
    ASSERT_NE(m, nullptr);
    if (type == "number") EXPECT_EQ(m->type, JsonValue::Type::Number);
    else if (type == "boolean") EXPECT_EQ(m->type, JsonValue::Type::Bool);
    else if (type == "string") EXPECT_EQ(m->type, JsonValue::Type::String);
    else if (type == "string | null")
      EXPECT_TRUE(m->type == JsonValue::Type::String || m->type == JsonValue::Type::Null);
    else ADD_FAILURE() << "unknown type " << type;
  }
}

// Polls until the manager has left the searching state, within a bound.
bool pollUntilSettled(LyricsManager& m) {
  // At most 1000 rounds of 10 ms, about ten seconds, so a lookup that never ends fails the test
  // instead of hanging it. State 1 means searching, 0 idle, 2 found and 3 nothing found.
  for (int i = 0; i < 1000 && m.state == 1; ++i) {
    m.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return m.state != 1;
}

TEST(LyricsManagerTest, FindsCachesAndForgets) {
  LrclibStub stub("[" + stubRecord("Band", "Song", "", 200, "[00:01.00]hello") + "]");
  ASSERT_TRUE(stub.ok());
  Scratch s;
  LyricsManager m(s.dir / "data");
  EXPECT_EQ(m.cacheDir, s.cache());
  EXPECT_EQ(m.state, 0);
  m.request("k1", "Band", "Song", "", 200, {});
  EXPECT_EQ(m.state, 1);
  ASSERT_TRUE(pollUntilSettled(m));
  EXPECT_EQ(m.state, 2);
  ASSERT_EQ(m.lyrics.lines.size(), 1u);
  EXPECT_EQ(m.lyrics.lines[0].text, "hello");

  m.request("k1", "Band", "Song", "", 200, {});  // same key: nothing new
  // Checked without polling: a restarted search would show state 1 here.
  EXPECT_EQ(m.state, 2);

  m.online = false;
  m.request("k2", "Nobody", "Knows", "", 0, {});
  ASSERT_TRUE(pollUntilSettled(m));
  EXPECT_EQ(m.state, 3);
  EXPECT_TRUE(m.lyrics.isEmpty());
  // Still the one request from the first track: with online off, the second lookup ended without
  // asking the service.
  EXPECT_EQ(stub.requests().size(), 1u);

  m.reset();
  EXPECT_EQ(m.state, 0);
  EXPECT_TRUE(m.key.empty());
  EXPECT_FALSE(m.poll());
}

TEST(LyricsManagerTest, LateResultNeverReplacesTheNewTrack) {
  LrclibStub stub("[" + stubRecord("Band", "Slow", "", 200, "[00:01.00]slow words") + "," +
                      stubRecord("Band", "Fast", "", 200, "[00:01.00]fast words") + "]",
                  {"--delay", "Slow=1.5"});
  ASSERT_TRUE(stub.ok());
  Scratch s;
  LyricsManager m(s.dir / "data");
  // The answer for this track is held back for 1.5 s, so the next request arrives while this
  // lookup is still running.
  m.request("slow", "Band", "Slow", "", 200, {});
  m.request("fast", "Band", "Fast", "", 200, {});
  ASSERT_TRUE(pollUntilSettled(m));
  EXPECT_EQ(m.state, 2);
  ASSERT_EQ(m.lyrics.lines.size(), 1u);
  EXPECT_EQ(m.lyrics.lines[0].text, "fast words");
  // Keep polling past the slow answer: nothing replaces the current state.
  for (int i = 0; i < 250; ++i) {
    // 250 rounds of 10 ms take at least 2.5 s, well past the 1.5 s delay. A poll that returned
    // true would mean the outdated result was taken over.
    EXPECT_FALSE(m.poll());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(m.key, "fast");
  EXPECT_EQ(m.lyrics.lines[0].text, "fast words");
  // The cancelled lookup never wrote the slow track's cache.
  EXPECT_FALSE(fs::exists(s.cache() / (lyricsCacheKey("Band", "Slow") + ".lrc")));
}

}  // namespace
}  // namespace quor
