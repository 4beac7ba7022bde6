// The cover of what plays: a key names it, a fetcher gets its bytes on a
// worker, and the main thread polls the job once per frame and uploads the
// texture. A newer key cancels the older job and keeps the shown cover one
// step longer as the previous texture, for a title card still fading out.
// Also the cover search for radio titles.
#pragma once

#include "nowplaying/CoverPalette.h"
#include "render/GlOwners.h"
#include "render/Image.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// "file:<path>", "radio:<artist>\n<title>", "sys:<title>\n<artist>\n<bytes>";
// empty = no cover.
using CoverKey = std::string;

// Runs on the job's thread; the encoded picture (JPEG or PNG) or nothing.
using CoverFetcher = std::function<std::vector<uint8_t>(const std::atomic<bool>& cancel)>;

CoverFetcher fetchFileCover(std::filesystem::path path);
CoverFetcher fetchRadioCover(std::string artist, std::string title);
CoverFetcher fetchSessionCover(std::vector<uint8_t> thumbnail);

class CoverArt {
 public:
  struct Result {
    Image image;
    Palette3 palette{Color3{1, 1, 1}, Color3{1, 1, 1}, Color3{1, 1, 1}};
  };

  CoverArt() = default;
  ~CoverArt();  // cancels, waits for running jobs, deletes both textures
  CoverArt(const CoverArt&) = delete;
  CoverArt& operator=(const CoverArt&) = delete;

  // Nothing happens for the key already held; main thread.
  void request(const CoverKey& newKey, CoverFetcher fetch);
  void reset();
  // True only when a new texture was uploaded in this call. Never waits.
  bool poll();
  void cancel();
  // A job was started and its result not taken yet.
  bool jobOutstanding() const { return job.valid(); }

  CoverKey key;
  std::shared_ptr<std::atomic<bool>> cancelFlag;
  std::future<Result> job;
  Texture current;
  Texture previous;
  Palette3 palette{Color3{1, 1, 1}, Color3{1, 1, 1}, Color3{1, 1, 1}};

 private:
  void retireCurrent();
  // Abandoned jobs, kept until they have finished so that dropping them
  // never waits; emptied by poll.
  std::list<std::future<Result>> parked;
};

// The search service's origin: QUORVANT_ITUNES_API when set and not empty,
// else the public service. Read anew at every search.
std::string itunesServiceBase();
// The artwork of a radio title, on the job's thread; empty when none.
std::vector<uint8_t> findOnlineCover(const std::string& artist, const std::string& title,
                                     const std::atomic<bool>& cancel);
// The 600 x 600 artwork address of the first result whose artist matches.
std::string pickArtworkUrl(std::string_view answer, std::string_view artist);
// a-z, 0-9 and the bytes from 0x80 of the text, capitals lowered.
std::string matchKey(std::string_view text);

}  // namespace quor
