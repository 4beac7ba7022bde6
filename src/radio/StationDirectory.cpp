// [SECTION] Tables
// [SECTION] Paths and parsing
// [SECTION] Station search
// [SECTION] Filter lists
// [SECTION] Play report
// [SECTION] Reachability check
#include "radio/StationDirectory.h"

#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "http/Http.h"
#include "http/Json.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace quor {

namespace {

// Each limit goes to http::fetch with its own kind of request: 4 MiB for a search or the tag list,
// 2 MiB for the countries, 64 KiB for a play report.
constexpr uint64_t kSearchMaxBytes = 4194304;
constexpr uint64_t kCountriesMaxBytes = 2097152;
constexpr uint64_t kTagsMaxBytes = 4194304;
constexpr uint64_t kClickMaxBytes = 65536;
constexpr size_t kMaxGenres = 150;
constexpr int32_t kCheckTimeout = 6;
// A directory server that trickles its answer must not keep a search
// running for ever: each mirror gets this long for its whole answer.
constexpr int32_t kSearchDeadlineSeconds = 20;
constexpr const char* kApiVariable = "QUORVANT_RADIO_API";

// Changes a to z only and ignores the locale, so the bytes of a UTF-8 letter such as "ö" pass
// through whole.
std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// Touches the first byte alone: "hip-hop" becomes "Hip-hop", "world music" becomes "World music",
// and "80s" stays as it is.
std::string capitalized(std::string_view s) {
  std::string out(s);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = char(out[0] - 'a' + 'A');
  return out;
}

// The directory's own address when the variable says so: set and not empty.
const char* apiOverride() {
  const char* v = std::getenv(kApiVariable);
  return v && *v ? v : nullptr;
}

// This string is built while the program initialises its globals, so initialisers in other source
// files must not rely on it through defaultStationMirrors().
const std::string kFirstMirror(kStationDirectoryBase);

}  // namespace

// [SECTION] Tables

const std::pair<std::string_view, std::string_view> germanCountryNames[50] = {
    {"DE", "Deutschland"}, {"AT", "Österreich"},   {"CH", "Schweiz"},     {"NL", "Niederlande"},
    {"BE", "Belgien"},     {"LU", "Luxemburg"},    {"FR", "Frankreich"},  {"GB", "Großbritannien"},
    {"IE", "Irland"},      {"US", "USA"},          {"CA", "Kanada"},      {"IT", "Italien"},
    {"ES", "Spanien"},     {"PT", "Portugal"},     {"PL", "Polen"},       {"CZ", "Tschechien"},
    {"SK", "Slowakei"},    {"HU", "Ungarn"},       {"DK", "Dänemark"},    {"SE", "Schweden"},
    {"NO", "Norwegen"},    {"FI", "Finnland"},     {"GR", "Griechenland"}, {"TR", "Türkei"},
    {"RU", "Russland"},    {"UA", "Ukraine"},      {"RO", "Rumänien"},    {"BG", "Bulgarien"},
    {"HR", "Kroatien"},    {"RS", "Serbien"},      {"SI", "Slowenien"},   {"BR", "Brasilien"},
    {"MX", "Mexiko"},      {"AR", "Argentinien"},  {"AU", "Australien"},  {"NZ", "Neuseeland"},
    {"JP", "Japan"},       {"CN", "China"},        {"IN", "Indien"},      {"ZA", "Südafrika"},
    {"EG", "Ägypten"},     {"IL", "Israel"},       {"IS", "Island"},      {"EE", "Estland"},
    {"LV", "Lettland"},    {"LT", "Litauen"},      {"CY", "Zypern"},      {"MT", "Malta"},
    {"KR", "Südkorea"},    {"TH", "Thailand"},
};

// The same countries in English, for the built-in list of an English
// interface (the directory's own list names them in English anyway).
const std::pair<std::string_view, std::string_view> englishCountryNames[50] = {
    {"DE", "Germany"},     {"AT", "Austria"},      {"CH", "Switzerland"},   {"NL", "Netherlands"},
    {"BE", "Belgium"},     {"LU", "Luxembourg"},   {"FR", "France"},        {"GB", "United Kingdom"},
    {"IE", "Ireland"},     {"US", "USA"},          {"CA", "Canada"},        {"IT", "Italy"},
    {"ES", "Spain"},       {"PT", "Portugal"},     {"PL", "Poland"},        {"CZ", "Czechia"},
    {"SK", "Slovakia"},    {"HU", "Hungary"},      {"DK", "Denmark"},       {"SE", "Sweden"},
    {"NO", "Norway"},      {"FI", "Finland"},      {"GR", "Greece"},        {"TR", "Turkey"},
    {"RU", "Russia"},      {"UA", "Ukraine"},      {"RO", "Romania"},       {"BG", "Bulgaria"},
    {"HR", "Croatia"},     {"RS", "Serbia"},       {"SI", "Slovenia"},      {"BR", "Brazil"},
    {"MX", "Mexico"},      {"AR", "Argentina"},    {"AU", "Australia"},     {"NZ", "New Zealand"},
    {"JP", "Japan"},       {"CN", "China"},        {"IN", "India"},         {"ZA", "South Africa"},
    {"EG", "Egypt"},       {"IL", "Israel"},       {"IS", "Iceland"},       {"EE", "Estonia"},
    {"LV", "Latvia"},      {"LT", "Lithuania"},    {"CY", "Cyprus"},        {"MT", "Malta"},
    {"KR", "South Korea"}, {"TH", "Thailand"},
};

// Keep these lower-case and in byte order: defaultGenreList() copies them without sorting, while
// the directory's list that may replace them is sorted by key.
const std::string_view builtInGenres[29] = {
    "80s",   "90s",    "ambient", "blues",  "chillout", "classical", "country", "dance",  "electronic", "folk",
    "hip-hop", "house", "indie",  "jazz",   "latin",    "lounge",    "metal",   "news",   "oldies",     "pop",
    "punk",  "reggae", "rock",    "schlager", "soul",   "talk",      "techno",  "trance", "world music",
};

// parseGenreList() compares these with lower-cased tags for full equality, so an entry with a
// capital would never match, and "radio" does not drop "radio drama".
const std::string_view genericTags[14] = {"radio", "fm",     "am",   "music", "online", "internet", "webradio",
                                          "local", "public", "station", "free", "live", "hits",     "variety"};

std::vector<std::string> defaultStationMirrors() {
  return {kFirstMirror, "https://de1.api.radio-browser.info", "https://de2.api.radio-browser.info",
          "https://fi1.api.radio-browser.info"};
}

// [SECTION] Paths and parsing

std::string buildStationSearchPath(const StationSearchQuery& q) {
  // Returns a path without a host, so run() can put each mirror in front of the same text. Empty
  // or blank-only texts add no parameter. With the name " swing ", order 2 and a minimum of 128,
  // the fixed part is followed by "&order=bitrate&reverse=true&name=swing&bitrateMin=128".
  std::string path = "/json/stations/search?codec=MP3&hidebroken=true&limit=120";
  // Counts and bit rates need the reversed order to put the largest first; names run forwards. A
  // value other than 0, 1 or 2 sends no order at all.
  if (q.order == 0) path += "&order=clickcount&reverse=true";
  else if (q.order == 1) path += "&order=name";
  else if (q.order == 2) path += "&order=bitrate&reverse=true";
  if (const std::string_view name = trimAsciiBlanks(q.name); !name.empty()) path += "&name=" + urlEncode(name);
  if (!q.countrycode.empty()) path += "&countrycode=" + urlEncode(q.countrycode);
  if (const std::string_view tag = trimAsciiBlanks(q.tag); !tag.empty()) path += "&tag=" + urlEncode(tag);
  if (q.minBitrate > 0) path += "&bitrateMin=" + std::to_string(q.minBitrate);
  return path;
}

std::vector<Station> parseStationSearchResults(std::string_view text) {
  std::vector<Station> out;
  const std::optional<JsonValue> doc = json::parse(text);
  // Broken JSON and an answer without usable stations both give an empty list; the caller cannot
  // tell them apart.
  if (!doc || doc->type != JsonValue::Type::Array) return out;
  std::unordered_set<std::string> seen;
  for (const JsonValue& item : doc->items) {
    if (item.type != JsonValue::Type::Object) continue;
    // The path already asks for MP3, but the answer is checked again, ignoring case, so that a
    // server which disregards the parameter cannot bring in other codecs.
    if (upperAscii(item.getString("codec")) != "MP3") continue;
    Station s;
    // Names and tags are shown and logged as one line each.
    s.name = std::string(trimAsciiBlanks(withoutControlChars(item.getString("name"))));
    s.url = std::string(item.getString("url_resolved"));
    // The resolved address is preferred; the address as entered is used only when that one is
    // missing or empty.
    if (s.url.empty()) s.url = std::string(item.getString("url"));
    s.countrycode = withoutControlChars(item.getString("countrycode"));
    s.tags = withoutControlChars(item.getString("tags"));
    s.bitrate = item.getInt("bitrate");  // clamped: a crafted 1e300 stays defined
    s.stationuuid = std::string(item.getString("stationuuid"));
    s.favicon = std::string(item.getString("favicon"));
    s.homepage = std::string(item.getString("homepage"));
    // Tested after cleaning, so a name made of nothing but blanks drops the station too.
    if (s.name.empty() || !isHttpUrl(s.url)) continue;
    // The first station with an address wins, which keeps the order the directory sent. The set
    // stores its own copy of the address, so moving the station out on the next line does not
    // disturb it.
    if (!seen.insert(s.url).second) continue;
    out.push_back(std::move(s));
  }
  return out;
}

// Ranks come first and labels decide only within one rank: "CH" (2) precedes "BE" (3) although
// "Belgien" sorts before "Schweiz". Labels that differ only in case count as equal, as std::sort
// needs from a strict ordering.
bool countryOrder(const FilterOption& a, const FilterOption& b) {
  auto rank = [](const std::string& key) { return key == "DE" ? 0 : key == "AT" ? 1 : key == "CH" ? 2 : 3; };
  const int ra = rank(a.key), rb = rank(b.key);
  if (ra != rb) return ra < rb;
  return asciiLower(a.label) < asciiLower(b.label);
}

// Turns the service's countries into options with one entry per code, sorted by countryOrder(). An
// empty result means that nothing usable came, and fetch() then keeps the built-in list.
std::vector<FilterOption> parseCountryList(std::string_view text, bool germanNames) {
  std::vector<FilterOption> out;
  const std::optional<JsonValue> doc = json::parse(text);
  if (!doc || doc->type != JsonValue::Type::Array) return out;
  for (const JsonValue& item : doc->items) {
    if (item.type != JsonValue::Type::Object) continue;
    FilterOption o;
    o.key = upperAscii(item.getString("iso_3166_1"));
    o.label = std::string(trimAsciiBlanks(item.getString("name")));
    o.stationCount = item.getInt("stationcount");
    // The minimum applies to each entry before equal codes are merged: two "DE" entries with 3
    // stations each are both dropped, while two with 5 each become one with 10.
    if (o.key.size() != 2 || o.label.empty() || o.stationCount < 5) continue;
    // Must happen before the sort, which orders by label. A code that the table lacks keeps the
    // service's own name.
    if (germanNames) {
      for (const auto& [code, german] : germanCountryNames)
        if (code == o.key) o.label = std::string(german);
    }
    // The service may send one code several times, also in different case, since the key is
    // upper-case by now. The first entry keeps its label and takes up the later counts.
    auto same = std::find_if(out.begin(), out.end(), [&](const FilterOption& e) { return e.key == o.key; });
    if (same != out.end()) {
      // Counts add up without overflow, whatever the service says.
      same->stationCount = json::toInt32(double(same->stationCount) + double(o.stationCount));
      continue;
    }
    out.push_back(std::move(o));
  }
  std::sort(out.begin(), out.end(), countryOrder);
  return out;
}

// Cleans the tags, keeps the ones with the most stations, and returns those in order of their key.
std::vector<FilterOption> parseGenreList(std::string_view text) {
  std::vector<FilterOption> out;
  const std::optional<JsonValue> doc = json::parse(text);
  if (!doc || doc->type != JsonValue::Type::Array) return out;
  for (const JsonValue& item : doc->items) {
    if (item.type != JsonValue::Type::Object) continue;
    FilterOption o;
    o.key = asciiLower(trimAsciiBlanks(item.getString("name")));
    o.stationCount = item.getInt("stationcount");
    // Lengths count bytes, not letters, so an umlaut in UTF-8 counts as two. A tag of 3 to 24
    // bytes with at least 30 stations stays.
    if (o.key.size() < 3 || o.key.size() > 24 || o.stationCount < 30) continue;
    if (std::find(std::begin(genericTags), std::end(genericTags), o.key) != std::end(genericTags)) continue;
    o.label = capitalized(o.key);
    out.push_back(std::move(o));
  }
  // Two sorts for two purposes: this one by count decides which tags survive the cut to
  // kMaxGenres, and the one after the cut gives the order shown. Cutting after the sort by key
  // would instead drop whatever comes late in the alphabet.
  std::stable_sort(out.begin(), out.end(),
                   [](const FilterOption& a, const FilterOption& b) { return a.stationCount > b.stationCount; });
  if (out.size() > kMaxGenres) out.resize(kMaxGenres);
  std::stable_sort(out.begin(), out.end(), [](const FilterOption& a, const FilterOption& b) { return a.key < b.key; });
  return out;
}

std::vector<FilterOption> defaultCountryList(bool germanNames) {
  std::vector<FilterOption> out;
  // Both tables have the same array type, so the conditional picks one by reference and the loop
  // walks it without a copy. Tables of different lengths would not compile here.
  for (const auto& [code, name] : germanNames ? germanCountryNames : englishCountryNames)
    out.push_back({std::string(code), std::string(name), 0});
  std::sort(out.begin(), out.end(), countryOrder);
  return out;
}

std::vector<FilterOption> defaultGenreList() {
  std::vector<FilterOption> out;
  for (std::string_view tag : builtInGenres) out.push_back({std::string(tag), capitalized(tag), 0});
  return out;
}

// [SECTION] Station search

StationSearch::StationSearch(std::vector<std::string> bases) : bases_(std::move(bases)) {}

// The thread works on this object's members, so it must have ended before they go; destroying a
// std::thread that is still joinable would also end the program.
StationSearch::~StationSearch() {
  cancel_.store(true);
  if (thread_.joinable()) thread_.join();
}

// Call this from one thread at a time, as thread_ has no lock. The order matters: the flag may be
// cleared only after the join, or the old search would miss its cancellation and could publish its
// results over the new ones. Results of the earlier search stay readable until the new one ends.
void StationSearch::start(const StationSearchQuery& query) {
  // The HTTP client ends even a connect or head wait soon after the flag,
  // so this join is short.
  cancel_.store(true);
  if (thread_.joinable()) thread_.join();
  cancel_.store(false);
  // Set before the thread exists; set afterwards, it could overwrite the 2 or 3 of a search that
  // ended quickly.
  state.store(1);
  try {
    // The path is built here on the caller's thread, so `query` need not outlive this call.
    thread_ = std::thread([this, path = buildStationSearchPath(query)]() mutable { run(std::move(path)); });
  } catch (const std::system_error&) {
    // Without a thread the search cannot run: it fails at once instead of
    // searching for ever.
    {
      std::lock_guard lock(mutex_);
      results_.clear();
      error_ = "Keine Verbindung zur Senderdatenbank";
    }
    state.store(3);
  }
}

// Hands out a copy made under the lock, so the caller can go through it while a new search
// replaces the stored list.
std::vector<Station> StationSearch::results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

std::string StationSearch::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

// Tries the bases in turn and stops at the first that answers with a body. A cancelled run returns
// without touching state, results or error, because start() or the destructor is then waiting for
// it and decides what follows.
void StationSearch::run(std::string path) {
  std::vector<std::string> bases = bases_;
  if (const char* api = apiOverride()) bases = {api};
  std::string lastError = "Keine Verbindung zur Senderdatenbank";
  for (const std::string& base : bases) {
    if (cancel_.load()) return;
    std::string body;
    const std::string err = http::fetch(base + path, body, kSearchMaxBytes, cancel_, kSearchDeadlineSeconds);
    // Without this second look, a fetch ended by the flag would be logged as a failed mirror.
    if (cancel_.load()) return;
    // An empty body counts as a failure even without an error text. The last real text is then
    // kept: if the first mirror reports a timeout and the second sends nothing, the timeout is
    // what error() shows in the end.
    if (!err.empty() || body.empty()) {
      if (!err.empty()) lastError = err;
      logWarn("Sendersuche über {} fehlgeschlagen: {}", base, lastError);
      continue;
    }
    // Parsed before the lock is taken, so results() need not wait for it. An answer without usable
    // stations still ends the search as done, with an empty list, and no further mirror is asked.
    std::vector<Station> found = parseStationSearchResults(body);
    {
      std::lock_guard lock(mutex_);
      results_ = std::move(found);
      error_.clear();
    }
    // Comes after the results are stored, so whoever sees 2 also finds the new list.
    state.store(2);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    results_.clear();
    error_ = lastError;
  }
  state.store(3);
}

// [SECTION] Filter lists

StationFilterLists::~StationFilterLists() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void StationFilterLists::load(bool germanNames) {
  if (loaded_) return;
  // Set before anything is tried, so a failed request or thread start is not repeated on every
  // frame. It also fixes the language: a different `germanNames` in a later call has no effect.
  loaded_ = true;
  {
    // Filled before the thread starts, so the getters have entries at once and these cannot
    // overwrite what the directory sends.
    std::lock_guard lock(mutex_);
    countries_ = defaultCountryList(germanNames);
    genres_ = defaultGenreList();
  }
  try {
    thread_ = std::thread([this, germanNames] { fetch(germanNames); });
  } catch (const std::system_error&) {
    // The built-in lists stay; the directory's own are a nicety.
  }
}

std::vector<FilterOption> StationFilterLists::countries() const {
  std::lock_guard lock(mutex_);
  return countries_;
}

std::vector<FilterOption> StationFilterLists::genres() const {
  std::lock_guard lock(mutex_);
  return genres_;
}

// Asks one server for both lists, without going through the mirrors. The two requests stand alone:
// if one fails, its built-in list stays and the other can still be replaced.
void StationFilterLists::fetch(bool germanNames) {
  const char* api = apiOverride();
  const std::string base = api ? std::string(api) : kFirstMirror;
  std::string body;
  // http::fetch returns an error text, so an empty string means success.
  if (http::fetch(base + "/json/countries?hidebroken=true", body, kCountriesMaxBytes, stop_).empty()) {
    std::vector<FilterOption> list = parseCountryList(body, germanNames);
    // An answer that parses to nothing must not wipe the built-in entries.
    if (!list.empty()) {
      std::lock_guard lock(mutex_);
      countries_ = std::move(list);
    }
  }
  // Spares the destructor, which is joining this thread, a second request.
  if (stop_.load()) return;
  body.clear();
  if (http::fetch(base + "/json/tags?order=stationcount&reverse=true&limit=400&hidebroken=true", body, kTagsMaxBytes,
                  stop_)
          .empty()) {
    std::vector<FilterOption> list = parseGenreList(body);
    if (!list.empty()) {
      std::lock_guard lock(mutex_);
      genres_ = std::move(list);
    }
  }
}

// [SECTION] Play report

namespace {
// Plain atomics: nothing to destroy, so reports may read them up to the end.
std::atomic<bool> reportsStopped{false};
// Goes up before a report begins and down as its last step, so 0 means that no report is inside
// the HTTP library.
std::atomic<int> reportsRunning{0};
}  // namespace

namespace {
// Runs one report that the caller has already counted in `reportsRunning`.
void runCountedReport(const std::string& stationuuid, std::string_view base) {
  // A report that starts after the stop sends nothing but must still reach the decrement below.
  if (!reportsStopped.load()) {
    std::string body;
    http::fetch(std::string(base) + "/json/url/" + urlEncode(stationuuid), body, kClickMaxBytes,
                reportsStopped);
  }
  --reportsRunning;
}
}  // namespace

// Blocks its caller, yet is counted as well, so a stop called from another thread waits for it
// too.
void reportStationClick(std::string stationuuid, std::string_view base) {
  ++reportsRunning;
  runCountedReport(stationuuid, base);
}

void startStationClickReport(std::string stationuuid, std::string_view base) {
  // Counted here and not in the thread: a stop between the start and the
  // thread's first step would find none running, and the report would then
  // run inside the HTTP library while the process tears down.
  ++reportsRunning;
  try {
    // The thread owns copies of both texts, as the view in `base` may be gone once this function
    // has returned. Nobody can join a detached thread; the counter is the only trace of it.
    std::thread([id = std::move(stationuuid), base = std::string(base)] { runCountedReport(id, base); }).detach();
  } catch (const std::system_error&) {
    // No thread will take this count back. Left in place, it would make every later stop wait its
    // full time and leave reports cancelled.
    --reportsRunning;
  }
}

// Polls in steps of 5 ms: with `waitMs` 20 it sleeps at most four times, and with 0 it only
// cancels and counts.
int stopStationClickReports(int waitMs) {
  reportsStopped.store(true);
  for (int waited = 0; reportsRunning.load() > 0 && waited < waitMs; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int left = reportsRunning.load();
  // With all gone, later reports (another controller in the same process)
  // run again; one that did not end in time keeps being cancelled.
  if (left == 0) reportsStopped.store(false);
  return left;
}

// [SECTION] Reachability check

StationCheck::~StationCheck() {
  cancel_.store(true);
  if (thread_.joinable()) thread_.join();
}

void StationCheck::start(std::vector<std::string> urls) {
  // Past this point no check is at work, so the list and thread_ can be replaced.
  if (running.load()) return;
  cancel_.store(false);
  {
    std::lock_guard lock(mutex);
    results.clear();
    // Every address starts as "checking" before the thread runs, so stateOf() has an answer for it
    // right away. An address given twice gets two entries.
    for (const std::string& url : urls) results.push_back({url, 1});
  }
  // Must precede the thread: a short check could otherwise store its false first, and this true
  // would then block all later starts.
  running.store(true);
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread ends
  // the program.
  if (thread_.joinable()) thread_.join();  // the finished earlier check
  try {
    thread_ = std::thread([this, list = std::move(urls)]() mutable { run(std::move(list)); });
  } catch (const std::system_error&) {
    running.store(false);
  }
}

int32_t StationCheck::stateOf(std::string_view url) const {
  std::lock_guard lock(mutex);
  for (const Result& r : results)
    if (r.url == url) return r.state;
  return 0;
}

// Checks the addresses one after another and publishes each verdict as it comes, so a view can
// show the first ones while later ones still wait.
void StationCheck::run(std::vector<std::string> urls) {
  for (const std::string& url : urls) {
    if (cancel_.load()) break;
    http::Request request;
    request.url = url;
    request.method = "GET";
    request.connectTimeout = kCheckTimeout;
    request.receiveTimeout = kCheckTimeout;
    request.headTimeout = 2 * kCheckTimeout;  // a head sent a byte at a time
    // Stays false when no head arrives, so a failed connection gives 3 just as a 404 does.
    bool reachable = false;
    http::perform(
        request,
        [&](const http::ResponseInfo& info) {
          reachable = info.status >= 200 && info.status <= 299;
          return false;  // the head is all we need: the connection ends here
        },
        [](const char*, size_t) { return false; }, cancel_);
    // Taken only after the request, so stateOf() never waits for the network.
    std::lock_guard lock(mutex);
    // Goes on after a match so that repeated addresses all get the verdict.
    for (Result& r : results)
      if (r.url == url) r.state = reachable ? 2 : 3;
  }
  // Last step, also after a cancellation: from here on start() accepts a new list.
  running.store(false);
}

}  // namespace quor
