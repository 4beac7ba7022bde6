// Index:
//   [SECTION] Fetchers
//   [SECTION] Loader
//   [SECTION] Radio cover search
#include "nowplaying/CoverArt.h"

#include "app/base/TextUtil.h"
#include "http/Http.h"
#include "http/Json.h"
#include "http/RequestSpacing.h"
#include "library/TrackTags.h"

#include <chrono>
#include <cstdlib>

namespace quor {

// [SECTION] Fetchers

CoverFetcher fetchFileCover(std::filesystem::path path) {
  // The closure owns its path, so it can run on the worker after the caller's variables are gone.
  // The cancel flag goes unused, so a cancelled lookup still runs to its end.
  return [path = std::move(path)](const std::atomic<bool>&) { return findCover(path); };
}

CoverFetcher fetchRadioCover(std::string artist, std::string title) {
  return [artist = std::move(artist), title = std::move(title)](const std::atomic<bool>& cancel) {
    return findOnlineCover(artist, title, cancel);
  };
}

CoverFetcher fetchSessionCover(std::vector<uint8_t> thumbnail) {
  // Hands out a copy and keeps its own bytes, so the fetcher can be called more than once.
  return [bytes = std::move(thumbnail)](const std::atomic<bool>&) { return bytes; };
}

// [SECTION] Loader

namespace {

// Runs on the job's thread and so touches no member of CoverArt. When nothing was fetched or
// decoded, the image stays empty, which poll reads as failure, and the palette stays white.
CoverArt::Result decodeCover(const CoverFetcher& fetch, const std::atomic<bool>& cancel) {
  CoverArt::Result result;
  const std::vector<uint8_t> bytes = fetch(cancel);
  if (!bytes.empty()) result.image = decodeImage(bytes.data(), bytes.size());
  if (!result.image.empty())
    result.palette =
        coverPalette(result.image.width, result.image.height, result.image.pixels.data(), result.image.pixels.size());
  return result;
}

bool finished(const std::future<CoverArt::Result>& f) {
  // A zero timeout only asks for the state and never blocks. The future must be valid, so callers
  // test valid() first.
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

// cancel comes first because it raises the flag and moves a running job into parked, where the
// loop then waits for it.
CoverArt::~CoverArt() {
  cancel();
  for (std::future<Result>& f : parked)
    if (f.valid()) f.wait();
  parked.clear();
  previous.texture.reset();
  current.texture.reset();
}

void CoverArt::retireCurrent() {
  // Without a current texture the previous one stays, so two quick key changes don't wipe a cover
  // that is still fading out.
  if (!current.texture) return;
  previous.texture.reset();
  previous = std::move(current);
  current = Texture{};
}

void CoverArt::request(const CoverKey& newKey, CoverFetcher fetch) {
  if (newKey == key) return;
  // The key is stored before the fetcher is checked and whatever the job brings, so a cover that
  // failed is not fetched again until the key changes or reset clears it.
  key = newKey;
  retireCurrent();
  cancel();
  if (!fetch) return;
  cancelFlag = std::make_shared<std::atomic<bool>>(false);
  // The job holds its own share of the flag, so the flag outlives cancel dropping the member. The
  // job never refers to this object.
  job = std::async(std::launch::async, [fetch = std::move(fetch), flag = cancelFlag]() {
    return decodeCover(fetch, *flag);
  });
}

void CoverArt::reset() {
  key.clear();
  retireCurrent();
  cancel();
}

void CoverArt::cancel() {
  if (cancelFlag) {
    cancelFlag->exchange(true);
    cancelFlag.reset();
  }
  // The future of an async launch waits in its destructor: a job still
  // running is parked instead and dropped once it has finished.
  if (job.valid()) parked.push_back(std::move(job));
  job = {};
}

bool CoverArt::poll() {
  parked.remove_if([](const std::future<Result>& f) { return !f.valid() || finished(f); });
  // The finished test keeps get from blocking the frame.
  if (!job.valid() || !finished(job)) return false;
  Result result = job.get();
  job = {};
  cancelFlag.reset();
  // After a failed job the palette keeps its last value, and current is still empty from
  // retireCurrent in request.
  if (result.image.empty()) return false;
  current.texture.reset();
  current = createImageTexture(result.image);
  palette = result.palette;
  return static_cast<bool>(current.texture);
}

// [SECTION] Radio cover search

std::string itunesServiceBase() {
  const char* env = std::getenv("QUORVANT_ITUNES_API");
  if (env && *env) return env;
  return "https://itunes.apple.com";
}

std::string matchKey(std::string_view text) {
  std::string out;
  // Unsigned, so that bytes of multi-byte characters compare as 0x80 and above. "AC/DC" becomes
  // "acdc"; accented letters stay as they are, capitals included.
  for (unsigned char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80) out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string pickArtworkUrl(std::string_view answer, std::string_view artist) {
  const std::optional<JsonValue> doc = json::parse(answer);
  if (!doc || doc->type != JsonValue::Type::Object) return {};
  const JsonValue* results = doc->find("results");
  if (!results || results->type != JsonValue::Type::Array) return {};
  const std::string wanted = matchKey(artist);
  for (const JsonValue& item : results->items) {
    if (item.type != JsonValue::Type::Object) continue;
    const std::string key = matchKey(item.getString("artistName"));
    // An empty key is contained in every string and would match any artist.
    if (wanted.empty() || key.empty()) continue;
    // Either name may contain the other: "Queen" matches "Queen & David Bowie", whose key is
    // "queendavidbowie", and the reverse holds too.
    const bool match = (key.size() >= wanted.size() && key.find(wanted) != std::string::npos) ||
                       (wanted.size() >= key.size() && wanted.find(key) != std::string::npos);
    if (!match) continue;
    std::string url(item.getString("artworkUrl100"));
    if (url.empty()) continue;
    if (url.size() > 6) {
      // The size is part of the address, so "100x100bb.jpg" becomes "600x600bb.jpg". An address
      // without that part is returned unchanged.
      const size_t at = url.find("100x100");
      if (at != std::string::npos) url.replace(at, 7, "600x600");
    }
    return url;
  }
  return {};
}

std::vector<uint8_t> findOnlineCover(const std::string& artist, const std::string& title,
                                     const std::atomic<bool>& cancel) {
  if (artist.empty() || title.empty()) return {};
  const std::string url =
      itunesServiceBase() + "/search?media=music&entity=song&limit=8&term=" + urlEncode(artist + " " + title);
  // Radio titles change often: the searches keep a little distance.
  static http::RequestSpacing spacing{std::chrono::milliseconds(500)};
  // The static spacing is shared by all searches, including those of abandoned jobs. A false
  // return ends the search before any request is sent.
  if (!spacing.waitTurn(cancel)) return {};
  std::string body;
  // fetch returns an error text, so an empty one means success.
  if (!http::fetch(url, body, 512 * 1024, cancel).empty()) return {};
  const std::string art = pickArtworkUrl(body, artist);
  // Checking the flag here spares the picture download when the title changed during the search.
  if (art.empty() || cancel.load()) return {};
  std::string image;
  if (!http::fetch(art, image, 4 * 1024 * 1024, cancel).empty() || cancel.load()) return {};
  return std::vector<uint8_t>(image.begin(), image.end());
}

}  // namespace quor
