// The tags of one music file as the player, the queue and the recordings use
// them: texts in UTF-8, numbers 0 when unknown, gains in dB when present.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quor {

struct TrackTags {
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
  std::string year;
  std::string genre;
  int track = 0;
  int trackTotal = 0;
  int disc = 0;
  int discTotal = 0;
  bool hasCover = false;
  double duration = 0.0;  // seconds, 0 when unknown
  std::optional<float> trackGain;
  std::optional<float> albumGain;
};

// The tags of the file, read on the calling thread. A file that has no tags
// or cannot be opened gives empty texts, zero numbers and no gains.
TrackTags readTags(const std::filesystem::path& path);

}  // namespace quor
