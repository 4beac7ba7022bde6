// Index:
//   [SECTION] Cache key and files
//   [SECTION] Service answers
//   [SECTION] Lookup
#include "nowplaying/LyricsLookup.h"

#include "app/base/FileWrite.h"
#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "http/Http.h"
#include "http/Json.h"
#include "http/RequestSpacing.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace quor {

namespace {

// Used when the environment variable read in lyricsServiceBase is unset or empty.
constexpr const char* kDefaultService = "https://lrclib.net";
// Byte limits for the two kinds of answer; the search gets twice the room because it returns an
// array of candidates, not one object.
constexpr uint64_t kExactCap = 1048576;
constexpr uint64_t kSearchCap = 2097152;

// Wall clock, not a steady one: the ".none" markers store this value and are compared with it in
// later runs.
double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool isRegularFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// [SECTION] Cache key and files

// Written under a name of this thread's own and renamed over the final name:
// a crash never leaves a cut ".lrc" behind that would be read for ever, and a
// lyrics job and the karaoke worker writing the same key cannot interleave
// their bytes (the last rename wins; both wrote the same answer).
void writeCacheFile(const std::filesystem::path& target, std::string_view text) {
  // Beside the target, so the rename stays within one file system. The ".tmp" ending keeps the
  // file out of pruneLyricsCache's count.
  const std::filesystem::path tmp =
      target.string() + "." + std::to_string(static_cast<long long>(::syscall(SYS_gettid))) + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool ok = writeAll(fd, text);
  // close comes first so that the descriptor is released even after a failed write. The rename
  // runs only when both succeeded; otherwise the old target stays and the temporary file goes.
  if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), target.c_str()) != 0) ::unlink(tmp.c_str());
}

}  // namespace

// Album and duration are not part of the key, so all releases of a song by the same artist share
// one cache entry.
std::string lyricsCacheKey(std::string_view artist, std::string_view title) {
  // The newline keeps the fields apart: "ab" with "c" and "a" with "bc" give different texts.
  const std::string text = asciiLower(trimAsciiBlanks(artist)) + "\n" + asciiLower(trimAsciiBlanks(title));
  // Xor, then multiply, as in FNV-1a, wrapping at 64 bits. Changing either constant renames every
  // key and orphans the files already cached.
  uint64_t hash = 0x14650FB0739D0383ull;
  // Unsigned, because a sign-extended byte of 0x80 or more would also flip the upper bits of the
  // hash.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

std::string lyricsServiceBase() {
  const char* env = std::getenv("QUORVANT_LRCLIB_API");
  if (env && *env) return env;
  return kDefaultService;
}

// [SECTION] Service answers

namespace {

// Lines from the service are drawn over the picture and may be logged: no
// terminal escapes or bells in them.
Lyrics withoutControls(Lyrics lyrics) {
  // The words need it as well as the line: formatLrc writes the words' text whenever a line has
  // any.
  for (LyricsLine& line : lyrics.lines) {
    line.text = withoutControlChars(line.text);
    for (LyricsWord& word : line.words) word.text = withoutControlChars(word.text);
  }
  return lyrics;
}

}  // namespace

Lyrics parseLrclibResponse(std::string_view text) {
  const std::optional<JsonValue> doc = json::parse(text);
  if (!doc || doc->type != JsonValue::Type::Object) return {};
  Lyrics lyrics;
  const JsonValue* synced = doc->find("syncedLyrics");
  if (synced && synced->type == JsonValue::Type::String) lyrics = parseLrc(synced->text);
  // Missing, empty or unusable synchronized text falls back to the plain text, replacing the whole
  // record, flags included.
  if (lyrics.lines.empty()) {
    const JsonValue* plain = doc->find("plainLyrics");
    lyrics = (plain && plain->type == JsonValue::Type::String) ? parseLrc(plain->text) : Lyrics{};
  }
  const JsonValue* instrumental = doc->find("instrumental");
  // The flag alone makes the record count as a result, so findLyrics skips the search even without
  // any lines.
  if (instrumental && instrumental->type == JsonValue::Type::Bool && instrumental->boolean) lyrics.instrumental = true;
  return withoutControls(std::move(lyrics));
}

namespace {

// The best element of a search answer: nearest in duration (within 8 s when
// both durations are known), synchronized text preferred.
Lyrics pickSearchResult(std::string_view body, double wanted) {
  const std::optional<JsonValue> doc = json::parse(body);
  if (!doc || doc->type != JsonValue::Type::Array) return {};
  const JsonValue* best = nullptr;
  double bestScore = 0.0;
  for (const JsonValue& item : doc->items) {
    const JsonValue* durationValue = item.find("duration");
    const double d = durationValue && durationValue->type == JsonValue::Type::Number ? durationValue->number : 0.0;
    // An unknown duration on either side scores like a difference of 4 s.
    double score = 4.0;
    if (wanted > 0.0 && d > 0.0) {
      score = std::fabs(d - wanted);
      // Tested before the penalty below, so an unsynchronized item 8 s off still competes, with a
      // score of 13.
      if (score > 8.0) continue;
    }
    const JsonValue* synced = item.find("syncedLyrics");
    // Synchronized text 6 s off (6) beats plain text 2 s off (7), but loses to plain text 0.5 s
    // off (5.5).
    if (!synced || synced->type != JsonValue::Type::String || synced->text.empty()) score += 5.0;
    // Strictly less, so a tie keeps the item the service listed first.
    if (!best || score < bestScore) {
      best = &item;
      bestScore = score;
    }
  }
  if (!best) return {};
  Lyrics lyrics = parseLrc(best->getString("syncedLyrics"));
  if (lyrics.lines.empty()) lyrics = parseLrc(best->getString("plainLyrics"));
  const JsonValue* instrumental = best->find("instrumental");
  if (instrumental && instrumental->type == JsonValue::Type::Bool && instrumental->boolean) lyrics.instrumental = true;
  return withoutControls(std::move(lyrics));
}

// Returns the error text. A cancelled wait also returns an empty one, with status 0, so callers
// test `cancel` before they judge the answer.
std::string get(const std::string& url, int32_t& status, std::string& body, uint64_t cap,
                const std::atomic<bool>& cancel) {
  // One static instance for all threads, so that concurrent lookups share the same spacing between
  // requests.
  static http::RequestSpacing spacing{std::chrono::milliseconds(kLyricsRequestSpacingMs)};
  status = 0;
  body.clear();
  if (!spacing.waitTurn(cancel)) return {};
  http::Request request;
  request.url = url;
  request.headers.emplace_back("Accept", "application/json");
  return http::send(request, status, body, cap, cancel);
}

}  // namespace

// [SECTION] Lookup

void pruneLyricsCache(const std::filesystem::path& cacheDir, size_t maxFiles) {
  namespace fs = std::filesystem;
  struct Entry {
    fs::file_time_type written;
    fs::path path;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  // A folder that cannot be opened or read further ends the loop without throwing.
  for (fs::directory_iterator it(cacheDir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const fs::path ext = p.extension();
    if (ext != ".lrc" && ext != ".none") continue;
    // Separate from `ec`, which the loop tests: a file that vanishes during the listing is skipped
    // and does not end the walk.
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const fs::file_time_type t = it->last_write_time(fileEc);
    if (!fileEc) entries.push_back({t, p});
  }
  if (entries.size() <= maxFiles) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // The path breaks ties between equal times, which makes the order of removal definite.
    return a.written != b.written ? a.written < b.written : a.path < b.path;
  });
  // Down to nine tenths, so that the folder is not listed again at the next write.
  const size_t keep = maxFiles - maxFiles / 10;
  // Oldest first: with maxFiles 1000 and 1001 entries, keep is 900 and 101 files go.
  for (size_t i = 0; i + keep < entries.size(); ++i) fs::remove(entries[i].path, ec);
}

LyricsLookup findLyrics(const std::filesystem::path& cacheDir, const std::atomic<bool>& cancel,
                        const std::string& artist, const std::string& title, const std::string& album,
                        double duration, const std::filesystem::path& path, bool online) {
  LyricsLookup result;

  if (!path.empty()) {
    std::filesystem::path sidecar = path;
    sidecar.replace_extension(".lrc");
    if (isRegularFile(sidecar)) {
      // A sidecar over the cap reads as empty text, gives an empty record and falls through to the
      // cache.
      Lyrics lyrics = parseLrc(readTextFile(sidecar, kLrcFileCap));
      if (!lyrics.isEmpty()) {
        result.status = 0;
        result.lyrics = std::move(lyrics);
        return result;
      }
    }
  }

  const std::string key = lyricsCacheKey(artist, title);
  const std::filesystem::path lrcFile = cacheDir / (key + ".lrc");
  const std::filesystem::path noneFile = cacheDir / (key + ".none");
  // Looked at before the marker, so stored lyrics win over a ".none" file left from an earlier
  // search.
  if (isRegularFile(lrcFile)) {
    Lyrics lyrics = parseLrc(readTextFile(lrcFile, kLrcFileCap));
    if (!lyrics.isEmpty()) {
      result.status = 0;
      result.lyrics = std::move(lyrics);
      return result;
    }
  }
  if (isRegularFile(noneFile)) {
    double written = 0.0;
    // An unreadable marker counts as written in 1970, hence expired, and the service is asked
    // again.
    if (!parseDouble(trimAsciiBlanks(readTextFile(noneFile, kNoneMarkerCap)), written)) written = 0.0;
    if (unixNow() - written < kNoLyricsSeconds) {
      result.status = 1;
      return result;
    }
  }
  // Reports "none" without writing a marker, so a later call with `online` set still asks.
  if (!online) {
    result.status = 1;
    return result;
  }

  // Tells the caller that the service was involved; KaraokeIndex pauses after such lookups but not
  // after cached ones.
  result.askedOnline = true;
  const std::string base = lyricsServiceBase();
  std::string url = base + "/api/get?artist_name=" + urlEncode(artist) + "&track_name=" + urlEncode(title);
  if (!album.empty()) url += "&album_name=" + urlEncode(album);
  if (duration > 0.0) url += "&duration=" + std::to_string(std::llround(duration));
  std::string body;
  int32_t status = 0;
  const std::string exactError = get(url, status, body, kExactCap, cancel);
  if (cancel.load()) {
    result.status = 2;
    return result;
  }
  Lyrics lyrics;
  // A failed exact request is not reported here; it leaves the record empty and the search below
  // decides between "none" and an outage.
  if (exactError.empty() && status >= 200 && status <= 299 && !body.empty()) lyrics = parseLrclibResponse(body);

  if (lyrics.isEmpty()) {
    body.clear();
    url = base + "/api/search?track_name=" + urlEncode(title) + "&artist_name=" + urlEncode(artist);
    const std::string searchError = get(url, status, body, kSearchCap, cancel);
    if (cancel.load()) {
      result.status = 2;
      return result;
    }
    // Only an answered search says "nothing there"; anything else is an
    // outage and must not mark the track for a week.
    if (!searchError.empty() || status != 200) {
      logWarn("Songtext: {}", searchError.empty() ? "HTTP " + std::to_string(status) : searchError);
      result.status = 2;
      return result;
    }
    lyrics = pickSearchResult(body, duration);
  }

  std::error_code ec;
  // Errors are ignored: without the folder writeCacheFile writes nothing, and the result is still
  // returned.
  std::filesystem::create_directories(cacheDir, ec);
  if (lyrics.isEmpty()) {
    writeCacheFile(noneFile, std::to_string(static_cast<long long>(unixNow())));
    pruneLyricsCache(cacheDir);
    result.status = 1;
    return result;
  }
  writeCacheFile(lrcFile, formatLrc(lyrics));
  pruneLyricsCache(cacheDir);
  logInfo("Songtext gefunden ({})", lyrics.synced ? "getaktet" : "ohne Zeiten");
  result.status = 0;
  // Last, because moving clears the lines and flags that formatLrc and the log line read.
  result.lyrics = std::move(lyrics);
  return result;
}

}  // namespace quor
