// The thumbnail cache: requests and eviction on the main thread, loading on
// the worker, uploads in pump.
//
// [SECTION] Shrinking
// [SECTION] Requests
// [SECTION] Worker
// [SECTION] Uploads

#include "ui/ThumbnailCache.h"

#include "http/Http.h"
#include "library/Library.h"
#include "library/TrackTags.h"

#include <algorithm>
#include <atomic>

namespace quor {

// [SECTION] Shrinking

Image shrinkToThumbnail(const Image& image) {
  const int64_t W = image.width;
  const int64_t H = image.height;
  // Small pictures pass through unchanged and are never enlarged.
  if (image.empty() || (W <= kThumbnailSide && H <= kThumbnailSide)) return image;
  // One factor for both sides keeps the proportions: 640 x 320 gives 0.25 and so 160 x 80.
  const float f = float(kThumbnailSide) / float(std::max(W, H));
  // A very flat picture would otherwise lose a side: 2000 x 5 scales to a height of 0.4, which
  // truncates to 0 and is raised to 1.
  const int64_t w = std::max<int64_t>(1, int64_t(float(W) * f));
  const int64_t h = std::max<int64_t>(1, int64_t(float(H) * f));
  Image out;
  out.width = int32_t(w);
  out.height = int32_t(h);
  out.pixels.resize(size_t(w * h * 4));
  for (int64_t y = 0; y < h; ++y) {
    // Each block ends where the next begins, so no source row is skipped or counted twice: 400
    // rows onto 160 give 0-2, 2-5, 5-7. The max below keeps a block from being empty, and so the
    // divisor from being zero.
    const int64_t y0 = y * H / h;
    const int64_t y1 = std::max(y0 + 1, (y + 1) * H / h);
    for (int64_t x = 0; x < w; ++x) {
      const int64_t x0 = x * W / w;
      const int64_t x1 = std::max(x0 + 1, (x + 1) * W / w);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int64_t sy = y0; sy < y1; ++sy) {
        const uint8_t* row = image.pixels.data() + size_t((sy * W + x0) * 4);
        for (int64_t sx = x0; sx < x1; ++sx, row += 4) {
          for (int c = 0; c < 4; ++c) sum[c] += row[c];
        }
      }
      const uint64_t count = uint64_t((x1 - x0) * (y1 - y0));
      uint8_t* dst = out.pixels.data() + size_t((y * w + x) * 4);
      for (int c = 0; c < 4; ++c) dst[c] = uint8_t(sum[c] / count);
    }
  }
  return out;
}

// [SECTION] Requests

ThumbnailCache::ThumbnailCache() : worker([this](std::stop_token stop) { run(stop); }) {}

ThumbnailCache::~ThumbnailCache() {
  // Set before the join, since a running download watches this flag and not the stop token.
  stopping = true;
  worker.request_stop();
  wake.notify_all();
  if (worker.joinable()) worker.join();
  // Textures go with the entries, on this (the main) thread.
  entries.clear();
  lru.clear();
}

unsigned ThumbnailCache::textureForFile(const std::filesystem::path& path) {
  std::string key = pathToUtf8(path);
  ThumbnailJob job{key, path, {}};
  return lookup(key, std::move(job));
}

unsigned ThumbnailCache::textureForUrl(const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return 0;
  // The prefix keeps addresses apart from file paths, which share the same map.
  std::string key = "url:" + url;
  ThumbnailJob job{key, {}, url};
  return lookup(key, std::move(job));
}

// A miss stores an entry with no texture at once, so asking again every frame queues no second
// job. A picture that failed to load therefore stays at 0 until its entry is evicted or
// invalidated.
unsigned ThumbnailCache::lookup(const std::string& key, ThumbnailJob job) {
  if (auto it = entries.find(key); it != entries.end()) {
    // Splicing moves the node itself, so the iterator stored in the entry stays valid.
    lru.splice(lru.begin(), lru, it->second.lruPosition);
    return it->second.texture.texture.get();
  }
  lru.push_front(key);
  entries.emplace(key, Entry{Texture{}, lru.begin()});
  {
    std::lock_guard lock(mutex);
    jobs.push_back(std::move(job));
    if (jobs.size() > kThumbnailJobs) jobs.pop_front();
  }
  wake.notify_one();
  // The new key sits at the front, so eviction from the back cannot hit it. The map entry goes
  // first because its key is read from the list node.
  while (entries.size() > kThumbnailEntries) {
    entries.erase(lru.back());
    lru.pop_back();
  }
  return 0;
}

void ThumbnailCache::invalidate(const std::filesystem::path& path) {
  auto it = entries.find(pathToUtf8(path));
  if (it == entries.end()) return;
  lru.erase(it->second.lruPosition);
  entries.erase(it);
}

// [SECTION] Worker

void ThumbnailCache::run(std::stop_token stop) {
  while (true) {
    ThumbnailJob job;
    {
      std::unique_lock lock(mutex);
      if (!wake.wait(lock, stop, [this] { return !jobs.empty(); })) return;
      // Newest first: the rows just asked for are the ones on screen.
      job = std::move(jobs.back());
      jobs.pop_back();
    }
    std::vector<uint8_t> bytes;
    if (!job.url.empty()) {
      std::string body;
      // An empty return from fetch counts as success; otherwise the body is ignored.
      if (http::fetch(job.url, body, kThumbnailDownloadBytes, stopping).empty()) bytes.assign(body.begin(), body.end());
    } else {
      bytes = findCover(job.path);
    }
    Image picture;
    if (!bytes.empty()) picture = shrinkToThumbnail(decodeImage(bytes.data(), bytes.size()));
    std::lock_guard lock(mutex);
    // Posted even without pixels; pump then leaves the entry's texture at 0.
    results.push_back(ThumbnailResult{std::move(job.key), picture.width, picture.height, std::move(picture.pixels)});
  }
}

// [SECTION] Uploads

void ThumbnailCache::pump() {
  std::vector<ThumbnailResult> done;
  {
    std::lock_guard lock(mutex);
    // Swapping under the lock keeps it short; the uploads run without it.
    done.swap(results);
  }
  for (ThumbnailResult& result : done) {
    auto it = entries.find(result.key);
    // The entry may have been evicted or invalidated while its picture loaded, in which case the
    // result is dropped.
    if (it == entries.end() || result.pixels.empty()) continue;
    Image picture{result.width, result.height, std::move(result.pixels)};
    it->second.texture = createImageTexture(picture);
  }
}

}  // namespace quor
