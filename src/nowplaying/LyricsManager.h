// The lyrics finder and the karaoke index as the player's controller owns
// them. Their lookups (cache folder, online search, karaoke checks) belong
// to the now-playing subsystem and are not built yet: both hold their
// configuration and do nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace quor {

class Library;

class LyricsManager {
 public:
  explicit LyricsManager(std::filesystem::path cacheFolder) : folder(std::move(cacheFolder)) {}
  std::filesystem::path folder;
  std::atomic<bool> online{true};  // stored every frame from the setting
};

class KaraokeIndex {
 public:
  KaraokeIndex(std::filesystem::path indexFile, std::filesystem::path lyricsFolder)
      : file(std::move(indexFile)), folder(std::move(lyricsFolder)) {}
  // Once per frame: when the library generation or a flag changed, queue the
  // tracks that still need checking. Never blocks.
  void sync(const Library& library, bool enabled, bool online);
  // Whether the track is known to have synchronized lyrics; the checks are
  // not built yet, so no track is known.
  bool hasKaraoke(const std::filesystem::path&) const { return false; }

  std::filesystem::path file;
  std::filesystem::path folder;

 private:
  uint64_t seenGeneration_ = ~uint64_t{0};
  bool seenEnabled_ = false;
  bool seenOnline_ = false;
};

}  // namespace quor
