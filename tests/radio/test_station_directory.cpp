// The station directory client against directory stubs on 127.0.0.1
// (answers shaped like the Radio Browser API): search paths, result and list
// parsing, mirror fallback, the address variable, play reports, and the
// reachability check of favourite stations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LocalHttpServer.h"
#include "RadioTestKit.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "audio/MediaController.h"
#include "radio/StationDirectory.h"

using namespace quor;
using test::HttpConnection;
using test::HttpRequestSeen;
using test::LocalHttpServer;
using test::ScopedEnv;
using test::waitUntil;

namespace {

// `bitrate` is inserted without quotes, so a caller can pass any JSON number, even 1e300. The name
// also forms the id: "Eins" gives "id-Eins". Nothing is escaped, so the arguments must not contain
// quotes or backslashes.
std::string stationJson(const std::string& name, const std::string& url, const std::string& resolved,
                        const std::string& codec, const std::string& bitrate = "128") {
  return R"({"changeuuid":"c","stationuuid":"id-)" + name + R"(","name":")" + name + R"(","url":")" + url +
         R"(","url_resolved":")" + resolved + R"(","homepage":"https://home.example/","favicon":"https://home.example/i.png",)"
         R"("tags":"jazz,news","country":"Germany","countrycode":"DE","codec":")" + codec + R"(","bitrate":)" + bitrate +
         R"(,"lastcheckok":1})";
}

// A search ends in state 2 when an answer was taken and in 3 when it failed; 0 is the state before
// the first start and 1 while it runs.
bool finished(const StationSearch& s) { return s.state.load() == 2 || s.state.load() == 3; }

}  // namespace

TEST(StationDirectory, SearchPaths) {
  // The second case shows trimming and encoding: " Jazz FM " becomes Jazz%20FM. The third drops a
  // blank tag and a negative bitrate. The last value selects the order: 0 by clicks and 2 by
  // bitrate, both reversed, 1 by name; the unknown 7 leaves the order out altogether. In the
  // fourth, Ö is encoded as its two UTF-8 bytes, C3 and 96.
  const struct {
    StationSearchQuery q;
    std::string path;
  } cases[] = {
      {{}, "/json/stations/search?codec=MP3&hidebroken=true&limit=120&order=clickcount&reverse=true"},
      {{" Jazz FM ", "DE", "jazz", 128, 1},
       "/json/stations/search?codec=MP3&hidebroken=true&limit=120&order=name&name=Jazz%20FM&countrycode=DE&tag=jazz&"
       "bitrateMin=128"},
      {{"", "", "  \t", -5, 2}, "/json/stations/search?codec=MP3&hidebroken=true&limit=120&order=bitrate&reverse=true"},
      {{"Ö/+&", "", "", 0, 7}, "/json/stations/search?codec=MP3&hidebroken=true&limit=120&name=%C3%96%2F%2B%26"},
  };
  for (const auto& c : cases) EXPECT_EQ(buildStationSearchPath(c.q), c.path);
  // The four marks - . _ ~ stay as they are and a space becomes %20, not a plus sign.
  EXPECT_EQ(urlEncode("a-b.c_d~e f"), "a-b.c_d~e%20f");
}

TEST(StationDirectory, SearchResults) {
  // Only Eins, Zwei and Acht get through. The others fail for one reason each: a codec other than
  // plain MP3 (Drei, Vier), an upper-case or foreign scheme (Fuenf, Sechs), an address already
  // taken (Sieben), an empty name, or an entry that is no object. The codec's own case does not
  // matter, as "mp3" in Eins shows.
  const std::string answer =
      "[" + stationJson("Eins", "http://x/1", "http://one.example/live", "mp3") + "," +
      stationJson("Zwei", "http://two.example/live", "", "MP3", "1e300") + "," +
      stationJson("Drei", "http://three.example/", "http://three.example/", "MP3,AAC") + "," +
      stationJson("Vier", "http://four.example/", "", "AAC") + "," +
      stationJson("Fuenf", "HTTP://five.example/", "", "MP3") + "," +
      stationJson("Sechs", "ftp://six.example/", "", "MP3") + "," +
      stationJson("Sieben", "http://x/7", "http://one.example/live", "MP3") + "," +  // same URL as Eins
      stationJson("", "http://nameless.example/", "", "MP3") + ",42,\"text\"," +
      R"({"name":" Acht ","url":"https://eight.example/","codec":"MP3","bitrate":"96"}])";
  const std::vector<Station> got = parseStationSearchResults(answer);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, "Eins");
  EXPECT_EQ(got[0].url, "http://one.example/live");
  EXPECT_EQ(got[0].countrycode, "DE");
  EXPECT_EQ(got[0].tags, "jazz,news");
  EXPECT_EQ(got[0].bitrate, 128);
  EXPECT_EQ(got[0].stationuuid, "id-Eins");
  EXPECT_EQ(got[0].favicon, "https://home.example/i.png");
  EXPECT_EQ(got[0].homepage, "https://home.example/");
  EXPECT_EQ(got[1].url, "http://two.example/live");  // url_resolved empty
  EXPECT_EQ(got[1].bitrate, INT32_MAX);                // clamped, never undefined
  // The blanks around the name are gone.
  EXPECT_EQ(got[2].name, "Acht");
  EXPECT_EQ(got[2].bitrate, 0);  // a text is no number
  // Broken JSON and valid JSON that is no array both give an empty list.
  for (const std::string bad : {"", "{", "{\"name\":\"x\"}", "null", "[1,2"})
    EXPECT_TRUE(parseStationSearchResults(bad).empty()) << bad;
}

TEST(StationDirectory, CountryAndGenreLists) {
  // Ten entries become six countries. The two German ones are merged although one code is in lower
  // case, Tiny has too few stations with 4, "THR" is no two-letter code, and a blank name is
  // dropped.
  const std::string countries = R"([{"name":"Germany","iso_3166_1":"DE","stationcount":10},
    {"name":"Switzerland","iso_3166_1":"CH","stationcount":50},{"name":"Austria","iso_3166_1":"at","stationcount":20},
    {"name":"Germany again","iso_3166_1":"de","stationcount":7},{"name":"albania","iso_3166_1":"AL","stationcount":9},
    {"name":"Tiny","iso_3166_1":"TY","stationcount":4},{"name":"Three","iso_3166_1":"THR","stationcount":90},
    {"name":" ","iso_3166_1":"XX","stationcount":90},{"name":"Zambia","iso_3166_1":"ZM","stationcount":1e300},
    {"name":"Belgium","iso_3166_1":"BE","stationcount":12}])";
  const std::vector<FilterOption> german = parseCountryList(countries, true);
  ASSERT_EQ(german.size(), 6u);
  // Germany, Austria and Switzerland lead; the rest follow by label without regard to case, so
  // "albania" comes before "Belgien". Where no German name is known for a code, the directory's
  // own name stays.
  const std::vector<std::pair<std::string, std::string>> wantGerman = {
      {"DE", "Deutschland"}, {"AT", "Österreich"}, {"CH", "Schweiz"}, {"AL", "albania"}, {"BE", "Belgien"}, {"ZM", "Zambia"}};
  for (size_t i = 0; i < german.size(); ++i) {
    EXPECT_EQ(german[i].key, wantGerman[i].first);
    EXPECT_EQ(german[i].label, wantGerman[i].second);
  }
  // 10 and 7 from the two entries for Germany.
  EXPECT_EQ(german[0].stationCount, 17);
  // 1e300 does not fit into the count and is held at the largest value.
  EXPECT_EQ(german[5].stationCount, INT32_MAX);
  const std::vector<FilterOption> english = parseCountryList(countries, false);
  // For an English interface the merged entry keeps the name that came first, not "Germany again".
  EXPECT_EQ(english[0].label, "Germany");
  EXPECT_EQ(english[3].label, "albania");
  EXPECT_EQ(english[4].label, "Belgium");
  EXPECT_TRUE(parseCountryList("{}", true).empty());

  // These entries surround the limits: 29 stations are too few and 30 enough, 25 letters are too
  // long and 24 allowed, and "ab" is too short. "Radio" is left out despite its 900 stations.
  std::string tags = R"([{"name":"Radio","stationcount":900},{"name":"Synthwave","stationcount":29},)"
                     R"({"name":" Chillwave ","stationcount":30},{"name":"abcdefghijklmnopqrstuvwxy","stationcount":99},)"
                     R"({"name":"ab","stationcount":99},{"name":"abcdefghijklmnopqrstuvwx","stationcount":99})";
  // The 200 generated tags have 5000 down to 4801 stations, more than any entry above. The 150
  // places therefore go to tag1000 through tag1149, and even the valid small ones fall out.
  for (int i = 0; i < 200; ++i) tags += R"(,{"name":"tag)" + std::to_string(1000 + i) + R"(","stationcount":)" + std::to_string(5000 - i) + "}";
  tags += "]";
  const std::vector<FilterOption> genres = parseGenreList(tags);
  ASSERT_EQ(genres.size(), 150u);  // the most used 150, by key
  // Strictly rising keys show both the sorting and that no key occurs twice.
  for (size_t i = 1; i < genres.size(); ++i) EXPECT_LT(genres[i - 1].key, genres[i].key);
  EXPECT_EQ(genres.front().key, "tag1000");
  EXPECT_EQ(genres.back().key, "tag1149");
  // A short list without the crowding, so the entries at the limits themselves can be seen.
  const std::vector<FilterOption> few = parseGenreList(
      R"([{"name":"Radio","stationcount":900},{"name":"Synthwave","stationcount":29},{"name":"Synthwave","stationcount":30},)"
      R"({"name":"abcdefghijklmnopqrstuvwxy","stationcount":99},{"name":"abcdefghijklmnopqrstuvwx","stationcount":99}])");
  ASSERT_EQ(few.size(), 2u);
  EXPECT_EQ(few[0].key, "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(few[1].key, "synthwave");
  EXPECT_EQ(few[1].label, "Synthwave");
  // 30 and not 59: the entry with 29 was dropped before it could be added to its namesake.
  EXPECT_EQ(few[1].stationCount, 30);

  // Without an argument the built-in list comes with German names.
  const std::vector<FilterOption> builtIn = defaultCountryList();
  ASSERT_EQ(builtIn.size(), 50u);
  EXPECT_EQ(builtIn[0].label, "Deutschland");
  EXPECT_EQ(builtIn[1].label, "Österreich");
  EXPECT_EQ(builtIn[2].label, "Schweiz");
  EXPECT_EQ(builtIn[3].label, "Argentinien");
  // An English interface gets the same countries in English, in the same order
  // rule (DE, AT, CH first, then by name).
  const std::vector<FilterOption> inEnglish = defaultCountryList(false);
  ASSERT_EQ(inEnglish.size(), 50u);
  EXPECT_EQ(inEnglish[0].label, "Germany");
  EXPECT_EQ(inEnglish[1].label, "Austria");
  EXPECT_EQ(inEnglish[2].label, "Switzerland");
  EXPECT_EQ(inEnglish[3].label, "Argentina");
  // The two name tables must list the same codes at the same index; a country added to one has to
  // go into the other at the same place.
  for (size_t i = 0; i < 50; ++i) EXPECT_EQ(englishCountryNames[i].first, germanCountryNames[i].first) << i;
  // A set top bit would mean a letter outside ASCII, a sign of a German name left among the
  // English ones.
  for (const FilterOption& o : inEnglish)
    EXPECT_TRUE(std::all_of(o.label.begin(), o.label.end(), [](char c) { return (c & 0x80) == 0; })) << o.label;
  const std::vector<FilterOption> builtInGenreList = defaultGenreList();
  ASSERT_EQ(builtInGenreList.size(), 29u);
  // Only the first letter of a label is raised, while the key stays in lower case.
  EXPECT_EQ(builtInGenreList[10].label, "Hip-hop");
  EXPECT_EQ(builtInGenreList[28].label, "World music");
  EXPECT_EQ(builtInGenreList[28].key, "world music");
}

TEST(StationDirectory, SearchThroughTheAddressVariable) {
  std::string answer;
  // The test replaces `answer` while the stub's handler reads it from another thread, so both
  // sides take this lock.
  std::mutex m;
  LocalHttpServer stub([&](const HttpRequestSeen&, HttpConnection& c) {
    std::lock_guard lock(m);
    c.respond(200, answer, {{"Content-Type", "application/json"}});
  });
  ScopedEnv api("QUORVANT_RADIO_API", stub.url(""));
  // The injected bases are not used while the variable names a server.
  StationSearch search({"http://127.0.0.1:9"});
  // Making the object sends nothing; only start() does.
  EXPECT_EQ(search.state.load(), 0);

  // An answer that cannot be parsed still counts as a finished search with no stations. The last
  // body is one byte over 4 MiB (4194304) and is the only case that ends as a failure.
  const struct {
    std::string body;
    StationSearchState state;
    size_t stations;
    std::string error;
  } cases[] = {
      {"[" + stationJson("Eins", "http://one.example/", "", "MP3") + "]", 2, 1, ""},
      {"[{\"name\":", 2, 0, ""},  // malformed: done, no stations
      {"{\"stations\":[]}", 2, 0, ""},
      {std::string(4194305, ' '), 3, 0, "Antwort zu groß"},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(m);
      answer = c.body;
    }
    // The same object is started again for each case, so results and error text of the case before
    // must be gone by the time it finishes.
    search.start({" Jazz FM ", "DE", "jazz", 128, 1});
    ASSERT_TRUE(waitUntil([&] { return finished(search); }));
    EXPECT_EQ(search.state.load(), c.state);
    EXPECT_EQ(search.results().size(), c.stations);
    EXPECT_EQ(search.error(), c.error);
  }
  const auto seen = stub.requests();
  // One request per case: neither the malformed nor the oversized answer is asked for a second
  // time.
  ASSERT_EQ(seen.size(), std::size(cases));
  EXPECT_EQ(seen[0].target,
            "/json/stations/search?codec=MP3&hidebroken=true&limit=120&order=name&name=Jazz%20FM&countrycode=DE&tag=jazz&"
            "bitrateMin=128");

  // The lists come from there too, with German names and the directory's genres.
  // The answers wait until the built-in genres were seen.
  std::atomic<bool> listsMayAnswer{false};
  // Holding back the answers makes the built-in genres observable; otherwise a fast reply could
  // replace them before they are checked.
  LocalHttpServer lists([&](const HttpRequestSeen& r, HttpConnection& c) {
    while (!listsMayAnswer.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (r.target == "/json/countries?hidebroken=true")
      c.respond(200, R"([{"name":"Austria","iso_3166_1":"AT","stationcount":70},{"name":"Peru","iso_3166_1":"PE","stationcount":9}])");
    else if (r.target == "/json/tags?order=stationcount&reverse=true&limit=400&hidebroken=true")
      c.respond(200, R"([{"name":"synthwave","stationcount":31}])");
    else
      c.respond(404, "");
  });
  // Replaces the first stub's address for the rest of the test, so the lists are fetched from the
  // second server.
  ScopedEnv listApi("QUORVANT_RADIO_API", lists.url(""));
  StationFilterLists filters;
  EXPECT_TRUE(filters.countries().empty());
  // Returns before the answers are there, which is why the stub can still be holding them.
  filters.load(true);
  EXPECT_EQ(filters.genres().size(), 29u);  // built in until the answers came
  listsMayAnswer = true;
  // The answer has one tag where the built-in list has 29, so a size of 1 proves that the list was
  // replaced.
  ASSERT_TRUE(waitUntil([&] { return filters.genres().size() == 1; }));
  for (int i = 0; i < 3; ++i) filters.load(true);  // every frame: nothing more happens
  ASSERT_TRUE(lists.waitForRequests(2));
  // One request for the countries and one for the tags, in spite of four calls to load().
  EXPECT_EQ(lists.requests().size(), 2u);
  ASSERT_EQ(filters.countries().size(), 2u);
  EXPECT_EQ(filters.countries()[0].label, "Österreich");
  EXPECT_EQ(filters.countries()[1].label, "Peru");
  EXPECT_EQ(filters.genres()[0].label, "Synthwave");
}

TEST(StationDirectory, MirrorFallbackAndFailure) {
  // With the variable removed, the searches below use the addresses given to their constructor.
  ScopedEnv api("QUORVANT_RADIO_API", std::nullopt);
  const auto dir = test::makeScratchDir("directory-log");
  openLogFile(dir / "log.txt");
  LocalHttpServer busy([](const HttpRequestSeen&, HttpConnection& c) { c.respond(503, "busy"); });
  LocalHttpServer good([](const HttpRequestSeen&, HttpConnection& c) {
    c.respond(200, "[" + stationJson("Eins", "http://one.example/", "", "MP3") + "]");
  });
  // The server below is destroyed at the end of its block, which leaves a port number that nothing
  // listens on any more.
  uint16_t closedPort = 0;
  {
    LocalHttpServer gone([](const HttpRequestSeen&, HttpConnection&) {});
    closedPort = gone.port();
  }
  const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort);
  {
    // The 503 makes the search go on to the next address, whose answer ends it; one failing mirror
    // does not make the search fail.
    StationSearch search({busy.url(""), good.url(""), closed});
    search.start({});
    ASSERT_TRUE(waitUntil([&] { return finished(search); }));
    EXPECT_EQ(search.state.load(), 2);
    EXPECT_EQ(search.results().size(), 1u);
  }
  {
    // With every address failing, the search itself fails and has no results.
    StationSearch search({busy.url(""), closed, busy.url("")});
    search.start({});
    ASSERT_TRUE(waitUntil([&] { return finished(search); }));
    EXPECT_EQ(search.state.load(), 3);
    EXPECT_TRUE(search.results().empty());
    // The closed port's text stays the last error: the later 503 gives none.
    EXPECT_EQ(search.error().rfind("Server nicht erreichbar", 0), 0u) << search.error();
  }
  // The log is closed before it is read, so that its last lines are in the file.
  closeLogFile();
  std::ifstream in(dir / "log.txt");
  const std::string log{std::istreambuf_iterator<char>(in), {}};
  // A 503 comes without an error text of its own, so the log gives the general one here; the
  // closed port is logged with the text of its connection error.
  const std::string first = "[warn] Sendersuche über " + busy.url("") + " fehlgeschlagen: Keine Verbindung zur Senderdatenbank";
  EXPECT_NE(log.find(first), std::string::npos) << log;
  // A mirror that answered leaves no line about a failure.
  EXPECT_EQ(log.find("Sendersuche über " + good.url("")), std::string::npos);
  EXPECT_NE(log.find("Sendersuche über " + closed + " fehlgeschlagen: Server nicht erreichbar"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(StationDirectory, NewSearchEndsAHangingOne) {
  // A server that accepts and never answers: the first search waits in the
  // head; the next start cancels it and must not wait for the 15 s limit.
  LocalHttpServer silent([](const HttpRequestSeen&, HttpConnection& c) { c.waitForClose(); });
  LocalHttpServer good([](const HttpRequestSeen&, HttpConnection& c) { c.respond(200, "[]"); });
  ScopedEnv api("QUORVANT_RADIO_API", std::nullopt);
  {
    StationSearch search({silent.url(""), good.url("")});
    search.start({});
    // The second start must find a request under way, or there would be nothing to cancel.
    ASSERT_TRUE(silent.waitForRequests(1));
    const auto t0 = std::chrono::steady_clock::now();
    search.start({"zwei"});
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(took, 5.0);  // far below the request's own time-out
    // The second search is running and has not ended, since it too asks the silent server first.
    EXPECT_EQ(search.state.load(), 1);
  }  // the destructor ends the second one the same way

  // The check's destructor likewise, while its request waits for a head.
  const size_t before = silent.requests().size();
  // The clock starts before the check does; the 5 s therefore cover connecting as well as the
  // destructor's cancelling and waiting.
  const auto t0 = std::chrono::steady_clock::now();
  {
    StationCheck check;
    check.start({silent.url("/a"), silent.url("/b")});
    ASSERT_TRUE(silent.waitForRequests(before + 1));
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
}

// A directory server that sends its answer a byte a second: the search
// ends with a failure within its deadline instead of searching for ever.
TEST(StationDirectory, ATricklingServerEndsTheSearch) {
  const std::string answer = "[" + stationJson("Eins", "http://one.example/", "", "MP3") + "]";
  LocalHttpServer slow([&](const HttpRequestSeen&, HttpConnection& c) {
    // The head arrives at once and is correct, so the request looks healthy and only the body is
    // slow.
    c.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(answer.size()) + "\r\n\r\n");
    // The answer is over 200 bytes long, so sending all of it would take more than three minutes,
    // well past the 90 s waited below. The loop ends early when the client closes the connection
    // and a write or pause reports it.
    for (char ch : answer)
      if (!c.write(std::string(1, ch)) || !c.pause(1000)) break;
    c.close();
  });
  ScopedEnv api("QUORVANT_RADIO_API", std::nullopt);
  StationSearch search({slow.url("")});
  search.start({});
  ASSERT_TRUE(waitUntil([&] { return finished(search); }, 90.0));
  EXPECT_EQ(search.state.load(), 3);
  // Only the beginning of the message is compared, as more may follow it.
  EXPECT_EQ(search.error().rfind("Verbindung abgebrochen", 0), 0u) << search.error();
}

// A play report runs detached; the controller's end cancels one whose
// server never answers and waits for it, so none is left inside the HTTP
// library while the process ends. Later reports run again.
TEST(StationDirectory, StoppingPlayReportsCancelsTheRunningOnes) {
  LocalHttpServer silent([](const HttpRequestSeen&, HttpConnection& c) { c.waitForClose(); });
  // reportStationClick() returns only when its request is over, so the held one needs its own
  // thread. The address is moved into the lambda as a copy, because the thread is detached.
  std::thread([url = silent.url("")] { reportStationClick("held", url); }).detach();
  ASSERT_TRUE(silent.waitForRequests(1));
  // The return value is the number of reports still running after at most 10000 ms.
  EXPECT_EQ(stopStationClickReports(10000), 0);

  LocalHttpServer stub([](const HttpRequestSeen&, HttpConnection& c) { c.respond(200, "{}"); });
  // Called directly this time, so the request has reached the stub by the next line. It also shows
  // that a stop does not bar later reports.
  reportStationClick("again", stub.url(""));
  EXPECT_EQ(stub.requests().size(), 1u);

  // A report started just before the stop, whose thread has not run yet, is
  // counted already: the stop waits for it instead of leaving it behind.
  for (int i = 0; i < 20; ++i) {
    // Twenty rounds catch the new thread at different stages. A stop with no waiting time must
    // return 1 each time; were the report counted only once its thread runs, some rounds would
    // give 0. The second stop then waits until it has ended.
    startStationClickReport("started", silent.url(""));
    EXPECT_EQ(stopStationClickReports(0), 1) << i;
    EXPECT_EQ(stopStationClickReports(10000), 0) << i;
  }
}

TEST(StationDirectory, PlayReportsOnlyWithoutTheVariable) {
  LocalHttpServer stub([](const HttpRequestSeen&, HttpConnection& c) { c.respond(200, "{\"ok\":true}"); });
  // The id is encoded as a single path segment: the space becomes %20 and the slash %2F, so it
  // cannot change the path.
  reportStationClick("9617a958-0601 11e8/x", stub.url(""));
  ASSERT_EQ(stub.requests().size(), 1u);
  EXPECT_EQ(stub.requests()[0].target, "/json/url/9617a958-0601%2011e8%2Fx");

  // Reports go to the public mirror: the tunnel a proxy would be asked for
  // shows whether one was attempted, without anything leaving the machine.
  LocalHttpServer proxy([](const HttpRequestSeen&, HttpConnection& c) { c.respond(403, ""); });
  // Both spellings are set because curl looks at either one, and a value from the surroundings
  // must not take over.
  ScopedEnv https("https_proxy", proxy.url(""));
  ScopedEnv httpsUpper("HTTPS_PROXY", proxy.url(""));
  const auto dir = test::makeScratchDir("directory-click");
  Station station;
  station.name = "Eins";
  station.url = "http://127.0.0.1:9/eins";
  station.stationuuid = "id-1";
  // Each controller lives on while the test looks: its end cancels a report
  // that is still under way.
  auto play = [&](const std::optional<std::string>& variable) {
    // The variable holds only while the controller is made and the station started; it is restored
    // when the lambda returns.
    ScopedEnv api("QUORVANT_RADIO_API", variable);
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    auto media = std::make_unique<MediaController>(dir, std::move(o));
    media->playStation(station);
    return media;
  };
  {
    const auto withStub = play(stub.url(""));
    // A variable that is set but empty suppresses the report just like one that names a server.
    const auto withEmpty = play(std::string());
    // The condition is never true, so this always waits the full half second; that nothing arrives
    // can only be seen by giving it time.
    waitUntil([] { return false; }, 0.5);  // a report would have reached the proxy by now
    EXPECT_TRUE(proxy.requests().empty());
  }
  {
    const auto without = play(std::nullopt);
    ASSERT_TRUE(proxy.waitForRequests(1));
  }
  // CONNECT is how a client asks a proxy for a tunnel to an HTTPS server, and its target is host
  // and port instead of a path.
  EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
  EXPECT_EQ(proxy.requests()[0].target, "all.api.radio-browser.info:443");
  std::filesystem::remove_all(dir);
}

TEST(StationCheck, VerdictsPerUrl) {
  LocalHttpServer server([](const HttpRequestSeen& r, HttpConnection& c) {
    if (r.target == "/live") {
      // 200 and then a stream that never ends.
      c.write("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
      // Each write or pause fails once the client has closed, which is the only way out of this
      // loop.
      while (c.write(std::string(4096, 'x')) && c.pause(10)) {
      }
      c.close();
    } else if (r.target == "/error") {
      c.respond(500, "");
    } else if (r.target == "/list.m3u") {
      // The playlist points to an address that need not answer; its own 200 is enough for a good
      // verdict.
      c.respond(200, "http://127.0.0.1:9/\n", {{"Content-Type", "audio/x-mpegurl"}});
    } else {
      c.respond(404, "");
    }
  });
  uint16_t closedPort = 0;
  {
    LocalHttpServer gone([](const HttpRequestSeen&, HttpConnection&) {});
    closedPort = gone.port();
  }
  // The list holds /live twice and one text that is no address, because results are kept by
  // position and must match the input in number and order.
  const std::vector<std::string> urls = {server.url("/live"), server.url("/missing"), server.url("/error"),
                                         "http://127.0.0.1:" + std::to_string(closedPort) + "/", server.url("/live"),
                                         server.url("/list.m3u"), "not a url"};
  StationCheck check;
  // An address that was never checked has state 0.
  EXPECT_EQ(check.stateOf(urls[0]), 0);
  check.start(urls);
  EXPECT_TRUE(check.running.load());
  check.start({server.url("/other")});  // ignored while running
  ASSERT_TRUE(waitUntil([&] { return !check.running.load(); }));
  {
    // The check's thread fills `results`, so reading it directly needs the mutex; stateOf() is
    // called outside this block.
    std::lock_guard lock(check.mutex);
    ASSERT_EQ(check.results.size(), urls.size());
    // In the order of `urls`: the stream is good, the 404, the 500 and the closed port are bad,
    // the repeated stream and the playlist are good, and the text that is no address is bad.
    const int32_t want[] = {2, 3, 3, 3, 2, 2, 3};
    for (size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(check.results[i].state, want[i]) << urls[i];
  }
  // The second start left no entry behind, and the requests below show that nothing was sent for
  // it either.
  EXPECT_EQ(check.stateOf(server.url("/other")), 0);
  // The endless stream was closed right after its head.
  EXPECT_TRUE(server.waitForAllClosed());
  for (const auto& r : server.requests()) EXPECT_NE(r.target, "/other");

  // An empty list is a valid start: it finishes and clears the verdicts of the run before.
  check.start({});
  ASSERT_TRUE(waitUntil([&] { return !check.running.load(); }));
  std::lock_guard lock(check.mutex);
  EXPECT_TRUE(check.results.empty());
}
