// The remote control's handler in process: the key check, the routes, the
// command table, wishes and their limit, recent phones, the state object and
// the library lists. Every JSON answer also goes through jq.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "RemoteTestUtil.h"
#include "ScratchDir.h"
#include "http/Json.h"
#include "library/Library.h"
#include "remote/RemoteControl.h"
#include "app/base/TextUtil.h"

using quor::LibraryTrack;
using quor::RemoteCommandType;
using quor::RemoteControl;
using quor::RemoteStatus;
using quor::net::HttpServer;
using namespace quor::test;
namespace fs = std::filesystem;

namespace {

// Sixteen characters, the length of a key the remote makes itself. The key test derives its near
// misses from this value, so a new one needs the short, long and last-byte cases looked at again.
constexpr const char* kKey = "abcdefghjkmnpq23";
// Compared byte for byte with the body of each refusal, so a change to the wording in the handler
// has to be made here as well.
constexpr const char* kDenied = "Quorvant: Bitte den QR-Code in Quorvant scannen. / Please scan the QR code in Quorvant.";

// Tags that have no parameter here keep their defaults. A test that needs one, such as the year,
// sets it on the returned track before handing it to the library.
LibraryTrack track(const std::string& path, const std::string& title, const std::string& artist,
                   const std::string& album = "", bool cover = false, double duration = 0) {
  LibraryTrack t;
  t.path = path;
  t.tags.title = title;
  t.tags.artist = artist;
  t.tags.album = album;
  t.tags.hasCover = cover;
  t.tags.duration = duration;
  return t;
}

// GoogleTest builds a new fixture for each test, so the command queue, the wishes and the list of
// phones start empty. Requests go straight into handleRequest without a socket, and what the
// handler accepted is read back through takeCommands, wishedBy or the state object.
class Remote : public ::testing::Test {
 protected:
  // Party mode starts off, so a test of guest functions has to call configure(true) first. A
  // failed ASSERT here also keeps the test body from running.
  void SetUp() override {
    scratch = makeScratchDir("remote");
    ASSERT_FALSE(scratch.empty());
    configure(false);
  }
  // The error_code overload reports a failed removal through ec instead of throwing, so leftovers
  // in the directory do not fail the test.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }

  // The defaults grant guests every right and accept tracks without synced lyrics. Tests call this
  // again midway to change the rules, and the same key is passed each time, so later requests
  // still get through.
  void configure(bool party, bool karaokeOnly = false, bool skip = true, bool volume = true, bool visuals = true) {
    remote.configure(false, party, 8765, kKey, karaokeOnly, skip, volume, visuals);
  }

  // Sends one request as a phone would. The client argument is the address under which the phone
  // is counted and, where no usable guest id is given, under which its wishes count.
  HttpServer::Response get(const std::string& path, std::map<std::string, std::string> query = {},
                           const std::string& method = "GET", const std::string& client = "10.0.0.9") {
    HttpServer::Request r;
    r.method = method;
    r.path = path;
    r.query = std::move(query);
    // The key is added just where the test gave no "k" of its own, so a deliberately empty or
    // wrong one reaches the handler unchanged.
    if (!r.query.count("k")) r.query["k"] = kKey;
    r.client = client;
    return remote.handleRequest(r);
  }
  // Uses POST because the command route answers a GET with 404.
  HttpServer::Response cmd(std::map<std::string, std::string> query, const std::string& client = "10.0.0.9") {
    return get("/api/cmd", std::move(query), "POST", client);
  }
  // Parsed by our reader and accepted by jq.
  quor::JsonValue json(const std::string& text) {
    // EXPECT rather than ASSERT, as this function returns a value and a fatal assertion needs a
    // void one. After a failed parse the caller goes on with a default value.
    EXPECT_TRUE(jqAccepts(text, scratch)) << text;
    auto v = quor::json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(quor::JsonValue{});
  }

  fs::path scratch;
  // The path is one that should not exist. Tests put their tracks in with replaceTracks, so no
  // music folder is needed.
  quor::Library library{"/nonexistent"};
  // Stands in for the check for synced lyrics. The callback below looks into this set at each
  // call, so a test can add paths after the remote has been built.
  std::set<fs::path> karaoke;
  // Declared last because it is built from the library and its callback reads the karaoke set:
  // members are constructed in this order and destroyed in reverse.
  RemoteControl remote{library, [this](const fs::path& p) { return karaoke.count(p) > 0; }};
};

// [SECTION] Key

TEST_F(Remote, EveryRouteNeedsTheExactKeyAndRefusalsAreNotRecorded) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> query;
  };
  // The first 15 characters match and the 16th is "x" instead of "3", so a comparison that stops
  // before the end would let it through.
  const std::string lastWrong = std::string(kKey).substr(0, 15) + "x";
  const std::vector<Case> cases = {
      {"none", {{"x", "1"}}},
      {"empty", {{"k", ""}}},
      {"short", {{"k", "abcdefghjkmnpq2"}}},
      {"long", {{"k", std::string(kKey) + "3"}}},
      {"last byte wrong", {{"k", lastWrong}}},
  };
  // The list includes a path that has no route. It gets 403 like the others, which shows that the
  // key is checked before the path is looked up.
  for (const char* path : {"/", "/index.html", "/api/state", "/api/cmd", "/api/art", "/nothing"}) {
    for (const Case& c : cases) {
      // Built by hand because get() would add the right key to the case that has none.
      HttpServer::Request r;
      r.method = "POST";
      r.path = path;
      r.query = c.query;
      r.client = "10.0.0.7";
      r.body = std::string("k=") + kKey;  // a key in the body counts for nothing
      const auto a = remote.handleRequest(r);
      EXPECT_EQ(a.status, 403) << path << " " << c.name;
      EXPECT_EQ(a.contentType, "text/plain; charset=utf-8");
      EXPECT_EQ(a.body, kDenied);
      EXPECT_TRUE(a.headers.empty());
    }
  }
  // The 30 refused requests, six paths with five keys each, came from one address and left no
  // phone and no command behind.
  EXPECT_EQ(remote.connectedPhones(), 0);
  EXPECT_TRUE(remote.takeCommands().empty());

  EXPECT_EQ(get("/api/state").status, 200);
  // The first request with the right key is also the first to be counted.
  EXPECT_EQ(remote.connectedPhones(), 1);
  EXPECT_EQ(remote.pairingKey(), kKey);
}

TEST_F(Remote, AKeyIsMadeWhenNoneIsGivenAndKeptAfterwards) {
  quor::Library lib{"/nonexistent"};
  RemoteControl fresh(lib, quor::KaraokeCheck{});
  // An empty key asks the remote to make one.
  fresh.configure(false, false, 8765, "", false, true, true, true);
  const std::string key = fresh.pairingKey();
  ASSERT_EQ(key.size(), 16u);
  // The alphabet leaves out i, l, o, 0 and 1, which are easily confused when read from a screen.
  EXPECT_EQ(key.find_first_not_of("abcdefghjkmnpqrstuvwxyz23456789"), std::string::npos);
  // A second configure with an empty key must keep the first one, otherwise a change of settings
  // would lock out phones that are already paired.
  fresh.configure(false, false, 8765, "", false, true, true, true);
  EXPECT_EQ(fresh.pairingKey(), key);
  // A given key replaces the made one as it stands: "given!" has 6 characters and one from outside
  // the alphabet.
  fresh.configure(false, false, 8765, "given!", false, true, true, true);
  EXPECT_EQ(fresh.pairingKey(), "given!");
}

// [SECTION] Routes

TEST_F(Remote, RoutesAndTheirRefusals) {
  const auto page = get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  // ASSERT, because the lines below index both headers.
  ASSERT_EQ(page.headers.size(), 2u);
  EXPECT_EQ(page.headers[0].first, "Content-Security-Policy");
  EXPECT_EQ(page.headers[0].second,
            "default-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src 'self'");
  // The page is opened with the key in its query. With no-referrer the browser does not pass that
  // address on in the requests the page makes.
  EXPECT_EQ(page.headers[1], (std::pair<std::string, std::string>{"Referrer-Policy", "no-referrer"}));
  EXPECT_EQ(get("/index.html").body, page.body);

  struct Case {
    std::string path;
    std::string method;
    int status;
    std::string body;
  };
  // Party mode is off here, so the three guest lists are refused with 403 and an empty array,
  // while the other refusals are 404 with an empty object. The cover is 404 because nothing has
  // been published, the artwork because no track is named. The path with length 11 is "/api/state"
  // plus a NUL byte, which must not be cut off and taken for the real route.
  const std::vector<Case> cases = {
      {"/api/cmd", "GET", 404, "{}"},
      {"/api/search", "GET", 403, "[]"},
      {"/api/artists", "GET", 403, "[]"},
      {"/api/albums", "GET", 403, "[]"},
      {"/api/cover", "GET", 404, "{}"},
      {"/api/art", "GET", 404, "{}"},
      {std::string("/api/state\0", 11), "GET", 404, "{}"},
      {"/API/STATE", "GET", 404, "{}"},
      {"/api/state/", "GET", 404, "{}"},
  };
  for (const Case& c : cases) {
    const auto a = get(c.path, {}, c.method);
    EXPECT_EQ(a.status, c.status) << c.path;
    EXPECT_EQ(a.body, c.body) << c.path;
    EXPECT_EQ(a.contentType, "application/json; charset=utf-8");
  }
  // Only a library track's cover is ever read.
  EXPECT_EQ(get("/api/art", {{"f", "/etc/passwd"}}).status, 404);
}

TEST_F(Remote, CoversAndArtworkComeFromTheLibraryOnly) {
  const fs::path dir = scratch / "album";
  fs::create_directories(dir);
  // The eight bytes of the PNG signature and some filler. The body is compared whole but not
  // decoded as an image.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
  std::ofstream(dir / "cover.png", std::ios::binary) << png;
  std::ofstream(scratch / "secret.jpg", std::ios::binary) << "secret";
  const fs::path song = dir / "song.mp3";
  // The song is the one track in the library. Its cover flag is set, while the image itself lies
  // beside it as cover.png.
  library.replaceTracks({track(song.string(), "Song", "A", "", true)});

  const auto art = get("/api/art", {{"f", song.string()}});
  EXPECT_EQ(art.status, 200);
  EXPECT_EQ(art.contentType, "image/png");
  EXPECT_EQ(art.body, png);
  ASSERT_EQ(art.headers.size(), 1u);
  EXPECT_EQ(art.headers[0].second, "max-age=86400");
  // Two files that exist but are no tracks, the first of them again by way of "..", and the song's
  // own path with a NUL byte at the end. A lookup that normalised the path or stopped at the NUL
  // would answer some of these.
  for (const std::string& f : {(scratch / "secret.jpg").string(), (dir / "cover.png").string(),
                              (dir / ".." / "secret.jpg").string(), song.string() + std::string(1, '\0')}) {
    EXPECT_EQ(get("/api/art", {{"f", f}}).status, 404) << f;
  }

  RemoteStatus s;
  // The status names the song, not the image, and the answer is the cover.png found beside it. The
  // "v" value plays no part in what is sent.
  s.coverPath = song;
  remote.publish(s);
  const auto cover = get("/api/cover", {{"v", "anything"}});
  EXPECT_EQ(cover.status, 200);
  EXPECT_EQ(cover.body, png);
  // One hour, against one day for the artwork of a track: this address stays the same while the
  // playing track changes.
  EXPECT_EQ(cover.headers[0].second, "max-age=3600");

  RemoteStatus other;
  // This status has no cover path, so the published bytes are sent. There is no file name to go
  // by, and FF D8 FF, the start of a JPEG, gives the content type.
  other.coverBytes = {0xFF, 0xD8, 0xFF, 0xE0, 1};
  remote.publish(other);
  const auto thumb = get("/api/cover");
  EXPECT_EQ(thumb.contentType, "image/jpeg");
  EXPECT_EQ(thumb.body.size(), 5u);
}

// [SECTION] Commands

TEST_F(Remote, CommandTableAndGuestRights) {
  struct Case {
    const char* action;
    RemoteCommandType type;
    bool skip, volume, visuals;  // the right it needs in party mode
  };
  const Case cases[] = {
      {"play", RemoteCommandType::PlayPause, false, false, false},
      {"next", RemoteCommandType::Next, true, false, false},
      {"prev", RemoteCommandType::Previous, true, false, false},
      {"vol", RemoteCommandType::Volume, false, true, false},
      {"modenext", RemoteCommandType::NextMode, false, false, true},
      {"modeprev", RemoteCommandType::PreviousMode, false, false, true},
      {"seek", RemoteCommandType::Seek, true, false, false},
      {"live", RemoteCommandType::GoLive, true, false, false},
  };
  // Each action runs twice: first outside party mode with all rights withdrawn, then in party mode
  // with just the right it needs withdrawn.
  for (const Case& c : cases) {
    configure(false, false, false, false, false);  // locks mean nothing outside party mode
    const auto a = cmd({{"a", c.action}, {"v", "1.7"}});
    EXPECT_EQ(a.status, 204) << c.action;
    EXPECT_EQ(a.body, "");
    // Taking the commands also empties the queue, which is why each round finds exactly one.
    auto taken = remote.takeCommands();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].type, c.type);
    EXPECT_DOUBLE_EQ(taken[0].value, 1.7);  // the bridge clamps, not the handler

    // For "next" this gives skip=false, volume=true and visuals=true, so a 403 can come from the
    // skip right alone. "play" needs no right, so nothing is withdrawn and it must pass.
    configure(true, false, !c.skip, !c.volume, !c.visuals);
    const auto locked = cmd({{"a", c.action}});
    const bool needsRight = c.skip || c.volume || c.visuals;
    EXPECT_EQ(locked.status, needsRight ? 403 : 204) << c.action;
    EXPECT_EQ(locked.body, needsRight ? "{}" : "");
    // The play command was accepted in this second half and has to go, or the next round would
    // find two.
    remote.takeCommands();
  }
  configure(false);
  // Actions are matched with their case. The two wish actions count as unknown outside party mode,
  // even with a file given.
  for (const char* bad : {"", "PLAY", "stop", "enqueue", "playnext"}) {
    const auto a = cmd({{"a", bad}, {"f", "/x.mp3"}});
    EXPECT_EQ(a.status, 400) << bad;
    EXPECT_EQ(a.body, "{}");
  }
  EXPECT_EQ(cmd({}).status, 400);
  EXPECT_TRUE(remote.takeCommands().empty());
}

TEST_F(Remote, VolumeValuesThatAreNoFiniteNumberCountAsZero) {
  // Finite numbers pass through unclamped, so -2 stays -2 and 1e2 becomes 100. 1e309 is beyond the
  // range of a double and counts as 0, as do texts that are not a number from start to end: "0.5x"
  // gives 0, not 0.5.
  const std::pair<const char*, double> cases[] = {
      {"0.3", 0.3}, {"-2", -2}, {"1e2", 100}, {"nan", 0}, {"NaN", 0}, {"inf", 0},
      {"1e309", 0}, {"-1e309", 0}, {"abc", 0}, {"0.5x", 0}, {"", 0},
  };
  for (const auto& [text, expected] : cases) {
    ASSERT_EQ(cmd({{"a", "vol"}, {"v", text}}).status, 204);
    const auto taken = remote.takeCommands();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_DOUBLE_EQ(taken[0].value, expected) << text;
  }
}

TEST_F(Remote, AFullCommandQueueDropsTheCommandWith204AndRecordsNoWish) {
  configure(true);
  // Fills the queue to its last place without taking anything out, so the wish below is the first
  // command too many.
  for (size_t i = 0; i < RemoteControl::kMaxCommands; ++i) ASSERT_EQ(cmd({{"a", "play"}}).status, 204);
  const auto full = cmd({{"a", "enqueue"}, {"f", "/m/a.mp3"}, {"n", "Ann"}});
  EXPECT_EQ(full.status, 204);
  EXPECT_EQ(full.body, "");
  // A name recorded for a dropped command would show a wish that is never played.
  EXPECT_EQ(remote.wishedBy("/m/a.mp3"), "");
  EXPECT_EQ(remote.takeCommands().size(), RemoteControl::kMaxCommands);
  EXPECT_EQ(cmd({{"a", "play"}}).status, 204);
}

TEST_F(Remote, WishesTheirLimitAndGuestIds) {
  configure(true);
  // The three accepted wishes below use this up. A "playnext" counts just like an "enqueue", so
  // the fourth request gets 429.
  remote.setWishLimit(3);
  const auto wish = [&](const std::string& f, const std::string& g, const std::string& client = "10.0.0.9") {
    return cmd({{"a", "enqueue"}, {"f", f}, {"g", g}, {"n", "  Ann  "}}, client);
  };
  EXPECT_EQ(wish("/m/1.mp3", "guest0001").status, 204);
  EXPECT_EQ(wish("/m/2.mp3", "guest0001").status, 204);
  EXPECT_EQ(cmd({{"a", "playnext"}, {"f", "/m/3.mp3"}, {"g", "guest0001"}}).status, 204);
  const auto limited = wish("/m/4.mp3", "guest0001");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.body, "{\"error\":\"limit\",\"max\":3}");
  json(limited.body);
  // A track someone already wished: accepted, no second wish, no count.
  EXPECT_EQ(wish("/m/1.mp3", "guest0002").status, 204);
  // The blanks around the name are gone, and the second guest's request has not replaced the first
  // wisher.
  EXPECT_EQ(remote.wishedBy("/m/1.mp3"), "Ann");
  // Once one of them plays, it no longer counts.
  RemoteStatus s;
  s.path = "/m/1.mp3";
  // With the first track playing, two of the guest's wishes still wait. Two is below the limit of
  // 3, so the next one is accepted.
  s.queuedPaths = {"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"};
  remote.publish(s);
  EXPECT_EQ(wish("/m/4.mp3", "guest0001").status, 204);

  // Ids of 7 characters or with a "-" are ignored: the client address counts.
  remote.setWishLimit(1);
  EXPECT_EQ(wish("/m/5.mp3", "short77", "10.0.0.50").status, 204);
  EXPECT_EQ(wish("/m/6.mp3", "with-dash1", "10.0.0.50").status, 429);
  EXPECT_EQ(wish("/m/6.mp3", std::string(33, 'a'), "10.0.0.50").status, 429);
  EXPECT_EQ(wish("/m/6.mp3", std::string(32, 'a'), "10.0.0.50").status, 204);

  const auto taken = remote.takeCommands();
  // Tracks 1, 2 and 3, then 1 again from the second guest, then 4, 5 and 6. The repeated wish is
  // passed on as a command although it is not counted, and the three refused ones are missing.
  ASSERT_EQ(taken.size(), 7u);
  EXPECT_EQ(taken[2].type, RemoteCommandType::PlayNext);
  EXPECT_EQ(taken[0].guestId, "guest0001");
  EXPECT_EQ(taken[0].guestName, "Ann");
  EXPECT_EQ(taken[0].path, fs::path("/m/1.mp3"));
  EXPECT_EQ(taken[5].guestId, "10.0.0.50");

  // Karaoke only: a track without synced lyrics is refused with an empty body.
  configure(true, true);
  const auto refused = wish("/m/9.mp3", "guest0009");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "");
  // The same request passes once the check knows the track, so the refusal left nothing behind.
  karaoke.insert("/m/9.mp3");
  EXPECT_EQ(wish("/m/9.mp3", "guest0009").status, 204);
}

TEST_F(Remote, GuestNamesAreCleaned) {
  const std::string twoHundred = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\xc3\xa4";  // ä
    return s;
  }();
  // 24 characters are 48 bytes here: the limit counts characters, so no letter is cut in half.
  std::string first24;
  for (int i = 0; i < 24; ++i) first24 += "\xc3\xa4";
  // Control characters vanish, while tabs, line feeds and U+2028 become a blank, and a run of them
  // becomes a single one. Of an escape sequence just the ESC byte goes, so "[31m" stays as plain
  // text. Some literals are split because a following letter such as "b" would otherwise be read
  // as part of the hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"  Ann\x07   Bee  ", "Ann Bee"},
      {std::string(30, 'x'), std::string(24, 'x')},
      {twoHundred, first24},
      {"a\x7f" "b\tc", "ab c"},
      // What steers the lines of the screen: reversing and isolating
      // controls, C1 controls, separators and line feeds.
      {"\xe2\x80\xae" "Ann\xe2\x80\xa8" "Bee\xc2\x9b" "\xe2\x81\xa6" "x\xef\xbb\xbf", "Ann Beex"},
      {"Ann\n\r\nBee\xc2\x85" "C\x1b[31m", "Ann BeeC[31m"},
      {"\xc0\xaf", "\xc0\xaf"},              // a two-byte form by its bits
      {"\xed\xa0\x80z", "\xed\xa0\x80z"},     // a three-byte form by its bits
      {"\x80\xff" "a\xc3", "a"},              // stray and cut-off bytes are skipped
      {"\xe2\x82x", "x"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quor::sanitizeGuestName(in), out) << in;

  // Such names still give valid JSON to the phones.
  configure(true);
  RemoteStatus s;
  s.path = "/m/n.mp3";
  // The playing track is listed as queued too, and its wish is then shown as "by" in the state.
  s.queuedPaths = {s.path};
  remote.publish(s);
  ASSERT_EQ(cmd({{"a", "enqueue"}, {"f", "/m/n.mp3"}, {"n", "\xc0\xaf\xed\xa0\x80\x01\"\\"}}).status, 204);
  const std::string state = get("/api/state").body;
  EXPECT_TRUE(quor::isValidUtf8(state)) << state;
  const auto v = json(state);
  // Forms that are not well-formed UTF-8 reach the phone as U+FFFD, byte by byte.
  std::string shown;
  // Two bytes of the first form and three of the second make five. The control byte 01 was already
  // dropped when the name was cleaned.
  for (int i = 0; i < 5; ++i) shown += "\xef\xbf\xbd";
  EXPECT_EQ(v.getString("by"), shown + "\"\\");
}

TEST_F(Remote, The33rdPhonePushesOutTheEarliestAndRelayPhonesAdd) {
  for (int i = 0; i < 32; ++i) get("/api/state", {}, "GET", "10.0.1." + std::to_string(i));
  EXPECT_EQ(remote.connectedPhones(), 32);
  get("/api/state", {}, "GET", "10.0.1.0");  // seen again: stays where it was
  get("/api/state", {}, "GET", "10.0.2.1");
  // The new address took the place of the earliest one, so the count stays at 32.
  EXPECT_EQ(remote.connectedPhones(), 32);
  // A relayed phone takes a place in the list but is counted by the relay.
  get("/api/state", {}, "GET", "relay:phone1");
  // The list still has 32 entries, but one of them is the relayed phone, which is left out of this
  // count.
  EXPECT_EQ(remote.connectedPhones(), 31);
  remote.relayPhones = 2;
  // 31 direct phones and the 2 reported by the relay.
  EXPECT_EQ(remote.connectedPhones(), 33);
  remote.relayPhones = -5;
  // A negative number from the relay counts as zero instead of lowering the sum.
  EXPECT_EQ(remote.connectedPhones(), 31);
}

// [SECTION] JSON

TEST_F(Remote, StateOfAFreshRemote) {
  RemoteStatus s;
  s.mode = "Spektrum";
  remote.publish(s);
  const std::string state = get("/api/state").body;
  // Compared as text, so the order of the fields and the three decimals are fixed too. The
  // position is -1 while none is known, and "limit", "by" and "w" do not appear outside party
  // mode.
  EXPECT_EQ(state,
            "{\"title\":\"\",\"artist\":\"\",\"album\":\"\",\"app\":\"\",\"mode\":\"Spektrum\",\"lyric\":\"\","
            "\"coverKey\":\"\",\"playing\":false,\"radio\":false,\"party\":false,\"karaoke\":false,\"skip\":true,"
            "\"volCtl\":true,\"visCtl\":true,\"german\":true,\"position\":-1.000,\"duration\":0.000,"
            "\"radioDelay\":0.000,\"volume\":0.800,\"queue\":[]}");
  json(state);
  // Outside party mode the guest locks and karaoke-only show nothing.
  remote.configure(false, false, 8765, kKey, true, false, false, false);
  EXPECT_EQ(remote.stateJson(), state);
}

TEST_F(Remote, StateEscapesTextsAndNeverWritesNan) {
  RemoteStatus s;
  s.title = "a\"b\\c\td\x01";
  s.artist = "line\nfeed\r";
  // JSON has no NaN or infinity, so each number needs a fallback: -1 for the position and 0 for
  // the others. The volume becomes 0, not its default of 0.8.
  s.position = std::nan("");
  s.duration = std::numeric_limits<double>::infinity();
  s.radioDelay = -std::numeric_limits<double>::infinity();
  s.volume = std::nanf("");
  remote.publish(s);
  const std::string state = remote.stateJson();
  EXPECT_NE(state.find("\"title\":\"a\\\"b\\\\c\\td\\u0001\""), std::string::npos);
  EXPECT_NE(state.find("\"artist\":\"line\\nfeed\\r\""), std::string::npos);
  EXPECT_NE(state.find("\"position\":-1.000,\"duration\":0.000,\"radioDelay\":0.000,\"volume\":0.000"),
            std::string::npos);
  const auto v = json(state);
  // Reading the escaped title back must give the original, including the control byte.
  EXPECT_EQ(v.getString("title"), s.title);
}

TEST_F(Remote, StateInPartyModeNamesWishersAndCoveredQueueItems) {
  // The three queue items differ on purpose: A has a cover, B is in the library without one, and C
  // is not in the library.
  library.replaceTracks({track("/m/a.mp3", "A", "X", "", true), track("/m/b.mp3", "B", "Y", "", false)});
  configure(true, true, false, true, false);
  remote.setWishLimit(2);
  RemoteStatus s;
  s.path = "/m/now.mp3";
  s.queuedPaths = {"/m/now.mp3", "/m/a.mp3", "/m/b.mp3"};
  s.queue = {{"A", "X", "/m/a.mp3"}, {"B", "Y", "/m/b.mp3"}, {"C", "Z", "/m/c.mp3"}};
  remote.publish(s);
  // Must come before the wishes, since karaoke-only mode refuses tracks that are not in this set.
  karaoke = {"/m/now.mp3", "/m/a.mp3"};
  ASSERT_EQ(cmd({{"a", "enqueue"}, {"f", "/m/now.mp3"}, {"g", "guestAAAA"}, {"n", "Ann"}}).status, 204);
  ASSERT_EQ(cmd({{"a", "enqueue"}, {"f", "/m/a.mp3"}, {"g", "guestBBBB"}, {"n", "Bo"}}).status, 204);

  const std::string state = remote.stateJson();
  const auto v = json(state);
  EXPECT_TRUE(v.find("party")->boolean);
  EXPECT_TRUE(v.find("karaoke")->boolean);
  EXPECT_FALSE(v.find("skip")->boolean);
  EXPECT_TRUE(v.find("volCtl")->boolean);
  EXPECT_FALSE(v.find("visCtl")->boolean);
  EXPECT_EQ(v.getNumber("limit"), 2);
  // The top-level "by" and "w" belong to the playing track. The wish for A appears in its queue
  // item instead.
  EXPECT_EQ(v.getString("by"), "Ann");
  // The state carries the tag of a guest id, not the id itself, which would let other phones wish
  // in that guest's name.
  EXPECT_EQ(v.getString("w"), quor::guestTag("guestAAAA"));
  EXPECT_NE(state.find("\"limit\":2,\"by\":\"Ann\",\"w\":\"" + quor::guestTag("guestAAAA") + "\",\"queue\":["),
            std::string::npos);
  // Item A has an id for its artwork and the wisher's name and tag. B and C have neither a cover
  // nor a wish and are reduced to title and artist.
  EXPECT_EQ(state.substr(state.find("\"queue\":")),
            "\"queue\":[{\"title\":\"A\",\"artist\":\"X\",\"id\":\"/m/a.mp3\",\"by\":\"Bo\",\"w\":\"" +
                quor::guestTag("guestBBBB") + "\"},{\"title\":\"B\",\"artist\":\"Y\"},{\"title\":\"C\",\"artist\":\"Z\"}]}");
}

TEST_F(Remote, GuestTagIsFnv1a) {
  // The hash of no bytes is the 32-bit FNV-1a start value, written as eight hex digits. The page
  // may rely on the same tags, so the algorithm is pinned by known values.
  EXPECT_EQ(quor::guestTag(""), "811c9dc5");
  EXPECT_EQ(quor::guestTag("a"), "e40c292c");
  EXPECT_EQ(quor::guestTag("foobar"), "bf9cf968");
}

TEST_F(Remote, LibraryListsForGuests) {
  // The durations sit on both sides of the rounding edge: 59.5 becomes 60 and 59.49 becomes 59.
  // The first two artists differ in case alone and must end up as one.
  std::vector<LibraryTrack> tracks = {
      track("/m/1.mp3", "Müller", "Zuzadov", "Alpha", true, 59.5),
      track("/m/2.mp3", "", "zuzadov", "Alpha", false, 59.49),
      track("/m/3.mp3", "Other", "BEYONCE", "Beta", false, 200),
  };
  // Just one track of the album has a year, and the album list below takes it from there.
  tracks[0].tags.year = "1999";
  library.replaceTracks(tracks);
  configure(true);
  RemoteStatus s;
  s.queuedPaths = {"/m/3.mp3", "/m/1.mp3"};
  remote.publish(s);

  // "ue" in the query finds "ü" in the title.
  const std::string found = get("/api/search", {{"q", "mueller"}}).body;
  EXPECT_EQ(found,
            "[{\"title\":\"Müller\",\"artist\":\"Zuzadov\",\"album\":\"Alpha\",\"by\":\"Zuzadov\",\"id\":\"/m/1.mp3\","
            "\"dur\":60,\"cover\":true,\"queued\":true}]");
  json(found);
  const auto byArtist = json(get("/api/search", {{"artist", "ZUZADOV"}}).body);
  ASSERT_EQ(byArtist.items.size(), 2u);
  EXPECT_EQ(byArtist.items[0].getString("title"), "2");  // the file stem, sorted before "muller"
  EXPECT_EQ(byArtist.items[0].getNumber("dur"), 59);
  EXPECT_FALSE(byArtist.items[0].find("queued")->boolean);
  const auto byAlbum = json(get("/api/search", {{"album", "alpha"}, {"artist", "zuzadov"}}).body);
  EXPECT_EQ(byAlbum.items.size(), 2u);

  // Both spellings are counted together under the first one, and the cover is the id of the track
  // that has one. Without such a track the field is left out.
  EXPECT_EQ(get("/api/artists").body,
            "[{\"name\":\"BEYONCE\",\"count\":1},{\"name\":\"Zuzadov\",\"count\":2,\"cover\":\"/m/1.mp3\"}]");
  const std::string albums = get("/api/albums").body;
  EXPECT_EQ(albums,
            "[{\"name\":\"Alpha\",\"artist\":\"Zuzadov\",\"year\":\"1999\",\"count\":2,\"cover\":\"/m/1.mp3\"},"
            "{\"name\":\"Beta\",\"artist\":\"BEYONCE\",\"year\":\"\",\"count\":1}]");
  json(albums);
  json(get("/api/albums", {{"artist", "beyonce"}}).body);
  // Nothing searchable is left of this query. It must give an empty list, not match the whole
  // library.
  EXPECT_EQ(get("/api/search", {{"q", "'-! ’"}}).body, "[]");

  // Karaoke only narrows every list.
  configure(true, true);
  karaoke = {"/m/3.mp3"};
  EXPECT_EQ(get("/api/artists").body, "[{\"name\":\"BEYONCE\",\"count\":1}]");
}

// A guest types titles in lower case, whatever the script.
TEST_F(Remote, SearchIgnoresLetterCaseInEveryScript) {
  // Titles are written as UTF-8 bytes, each with a capital first letter, in Cyrillic, Greek and
  // Armenian.
  library.replaceTracks({
      track("/m/1.mp3", "\xd0\x9a\xd1\x83\xd0\xba\xd1\x83\xd1\x88\xd0\xba\xd0\xb0", "X"),   // Кукушка
      track("/m/2.mp3", "\xce\x98\xce\xac\xce\xbb\xce\xb1\xcf\x83\xcf\x83\xce\xb1", "X"),  // Θάλασσα
      track("/m/3.mp3", "\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0", "X"),                               // Ёлка
      track("/m/4.mp3", "\xd4\xb1\xd6\x80\xd5\xa1\xd6\x80\xd5\xa1\xd5\xbf", "X"),             // Արարատ
  });
  configure(true);
  // The second track is searched in lower case and in capitals. The capitals include an accented
  // letter, which has to fold to its accented small form.
  const std::pair<const char*, const char*> cases[] = {
      {"\xd0\xba\xd1\x83\xd0\xba\xd1\x83\xd1\x88\xd0\xba\xd0\xb0", "/m/1.mp3"},          // кукушка
      {"\xce\xb8\xce\xac\xce\xbb\xce\xb1\xcf\x83\xcf\x83\xce\xb1", "/m/2.mp3"},          // θάλασσα
      {"\xce\x98\xce\x86\xce\x9b\xce\x91\xce\xa3\xce\xa3\xce\x91", "/m/2.mp3"},          // ΘΆΛΑΣΣΑ
      {"\xd1\x91\xd0\xbb\xd0\xba\xd0\xb0", "/m/3.mp3"},                                       // ёлка
      {"\xd5\xa1\xd6\x80\xd5\xa1\xd6\x80\xd5\xa1\xd5\xbf", "/m/4.mp3"},                     // արարատ
  };
  for (const auto& [query, id] : cases) {
    const auto found = json(get("/api/search", {{"q", query}}).body);
    // Exactly one hit: a fold that lost the non-Latin letters could match other titles as well.
    ASSERT_EQ(found.items.size(), 1u) << query;
    EXPECT_EQ(found.items[0].getString("id"), id) << query;
  }
}

// File names from old archives (Latin-1 bytes) and odd tags: every answer is
// valid UTF-8 JSON, and the id a phone sends back names exactly that file,
// for artwork and for wishes.
TEST_F(Remote, FileNamesThatAreNotUtf8) {
  // The lone byte E4 is "ä" in Latin-1 but not valid UTF-8, so the directory name alone already
  // forces the escaped form of the id.
  const fs::path dir = scratch / "Alt\xe4";
  fs::create_directories(dir);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
  std::ofstream(dir / "cover.png", std::ios::binary) << png;
  const fs::path maerz = dir / "M\xe4rz.mp3";
  std::ofstream(maerz, std::ios::binary) << "x";
  // Paths and the id each must have; a valid one keeps its own text.
  struct Row { fs::path path; std::string id; };
  // An invalid path becomes "raw:" plus its text, with non-ASCII bytes, control characters and the
  // percent sign as %XX: "100%" turns into "100%25", while slashes and blanks stay. A valid path
  // keeps its percent sign. The first row takes the scratch path over unescaped, so that path must
  // hold nothing that needs escaping.
  const Row rows[] = {
      {maerz, "raw:" + scratch.string() + "/Alt%E4/M%E4rz.mp3"},
      {"/m/Gr\xfc\xdf" "e 100%.mp3", "raw:/m/Gr%FC%DFe 100%25.mp3"},
      {"/m/cut\xc3", "raw:/m/cut%C3"},
      {"/m/line\nfeed\x80.mp3", "raw:/m/line%0Afeed%80.mp3"},
      {"/m/Grüße 100%.mp3", "/m/Grüße 100%.mp3"},
      {"/m/raw:%E4.mp3", "/m/raw:%E4.mp3"},
      {"raw:%E4.mp3", "raw:%E4.mp3"},  // a library path that looks like an id is itself
  };
  std::vector<LibraryTrack> tracks;
  // The title is empty, so the lists have to show the file name. Artist and album are invalid
  // UTF-8 as well.
  for (const Row& r : rows) tracks.push_back(track(r.path.string(), "", "Bj\xf6rk", "Alb\xfcm \xff", true, 60));
  library.replaceTracks(tracks);
  const auto snap = library.snapshot();
  for (const Row& r : rows) {
    EXPECT_EQ(quor::remoteTrackId(r.path), r.id) << r.path;
    EXPECT_TRUE(quor::isValidUtf8(r.id)) << r.id;
    // Decoding takes the snapshot because a text starting with "raw:" may itself be a library
    // path, as in the last row.
    EXPECT_EQ(quor::pathOfRemoteId(*snap, r.id), r.path) << r.id;
  }
  // Ids no track has: broken escapes and decoded texts that are UTF-8 stay text.
  for (const std::string id : {"raw:/m/x%E", "raw:/m/x%zz", "raw:/m/%C3%A4", "raw:/m/%00"})
    EXPECT_EQ(quor::pathOfRemoteId(*snap, id), fs::path(id)) << id;

  configure(true);
  RemoteStatus s;
  s.title = "M\xe4rz";
  s.path = maerz;
  s.queue = {{"M\xe4rz", "Bj\xf6rk", maerz}};
  s.queuedPaths = {maerz};
  remote.publish(s);
  const std::string replacement = "\xef\xbf\xbd";
  // The checks below pick answers by index: 0 search, 1 artists, 2 albums, 3 state.
  const std::string answers[] = {get("/api/search", {{"q", "bj"}}).body, get("/api/artists").body,
                                 get("/api/albums").body, remote.stateJson()};
  for (const std::string& answer : answers) {
    EXPECT_TRUE(quor::isValidUtf8(answer)) << answer;
    // A further independent reader next to jq and our own.
    EXPECT_TRUE(pythonJsonAccepts(answer, scratch)) << answer;
    json(answer);
  }
  const auto found = json(answers[0]);
  // The query "bj" matches the artist that all rows share, so each file must appear.
  ASSERT_EQ(found.items.size(), std::size(rows));
  std::set<std::string> ids;
  for (const auto& item : found.items) {
    ids.insert(std::string(item.getString("id")));
    EXPECT_EQ(item.getString("artist"), "Bj" + replacement + "rk");
    EXPECT_EQ(item.getString("album"), "Alb" + replacement + "m " + replacement);
  }
  for (const Row& r : rows) EXPECT_EQ(ids.count(r.id), 1u) << r.id;
  // A title made from the file name is read as Latin-1, while the invalid bytes of tags and of the
  // published title become U+FFFD.
  EXPECT_NE(answers[0].find("\"title\":\"März\""), std::string::npos) << "the file name shown as Latin-1";
  EXPECT_NE(answers[3].find("\"title\":\"M" + replacement + "rz\""), std::string::npos);
  EXPECT_NE(answers[3].find("\"id\":\"" + rows[0].id + "\""), std::string::npos) << answers[3];
  EXPECT_NE(answers[1].find("\"cover\":\"raw:"), std::string::npos) << answers[1];

  // The phone sends the id back: the artwork beside that file, and a wish
  // for exactly its bytes.
  const auto art = get("/api/art", {{"f", rows[0].id}});
  EXPECT_EQ(art.status, 200);
  EXPECT_EQ(art.body, png);
  EXPECT_EQ(get("/api/art", {{"f", maerz.string()}}).status, 200) << "the raw bytes still name it";
  for (const Row& r : rows) EXPECT_EQ(cmd({{"a", "enqueue"}, {"f", r.id}, {"g", "guest0001"}}).status, 204) << r.id;
  const auto taken = remote.takeCommands();
  ASSERT_EQ(taken.size(), std::size(rows));
  // Compared as native bytes, in the order the wishes were sent, so an id decoded to a similar
  // name would be noticed.
  for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].path.native(), rows[i].path.native()) << rows[i].id;
  EXPECT_EQ(remote.wishedBy(maerz), "");  // no name given
  const auto state = json(remote.stateJson());
  // Without a name the wish is still tied to the guest by the tag, and the path with invalid bytes
  // has to match the playing one for that.
  EXPECT_EQ(state.getString("w"), quor::guestTag("guest0001")) << "the wish for the playing file is found";
}

}  // namespace
