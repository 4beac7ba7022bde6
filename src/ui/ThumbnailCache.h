// Small cover pictures for lists of tracks and stations: at most 160 of them
// as textures, keyed by a file's path or an image's address, loaded one at a
// time on the cache's own worker thread (newest request first) and uploaded
// on the main thread once per frame.
//
// Threads: the main thread owns `entries`, `lru` and every texture; the
// worker touches only `jobs` and `results`, always under `mutex`, and never
// holds it while it reads, downloads or decodes.
#pragma once

#include "render/GlOwners.h"
#include "render/Image.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quor {

struct ThumbnailJob {
  std::string key;
  std::filesystem::path path;  // empty for an address
  std::string url;             // empty for a file
};

struct ThumbnailResult {
  std::string key;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // RGBA8; empty when nothing could be loaded
};

inline constexpr size_t kThumbnailEntries = 160;
inline constexpr size_t kThumbnailJobs = 400;
inline constexpr int32_t kThumbnailSide = 160;
inline constexpr uint64_t kThumbnailDownloadBytes = 1u << 20;

// At most 160 pixels on each side, each target pixel the plain average of
// its block of source pixels.
Image shrinkToThumbnail(const Image& image);

class ThumbnailCache {
 public:
  struct Entry {
    Texture texture;  // name 0: loading or no picture
    std::list<std::string>::iterator lruPosition;
  };

  ThumbnailCache();
  ~ThumbnailCache();
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;

  // 0 while loading or when there is no picture.
  unsigned textureForFile(const std::filesystem::path& path);
  // 0 at once, without a job, for anything but an http:// or https:// address.
  unsigned textureForUrl(const std::string& url);
  // Main thread, once per frame before drawing with the cache.
  void pump();
  // The next request for the file loads its cover again.
  void invalidate(const std::filesystem::path& path);
  unsigned lookup(const std::string& key, ThumbnailJob job);

  std::unordered_map<std::string, Entry> entries;
  std::list<std::string> lru;  // most recently used first
  std::mutex mutex;            // guards jobs and results
  std::condition_variable_any wake;
  std::deque<ThumbnailJob> jobs;  // oldest at the front
  std::vector<ThumbnailResult> results;
  // Raised by the destructor: ends a download in flight, so a server that
  // trickles its answer cannot hold the shutdown. Declared before the worker,
  // which reads it.
  std::atomic<bool> stopping{false};
  std::jthread worker;

 private:
  void run(std::stop_token stop);
};

}  // namespace quor
