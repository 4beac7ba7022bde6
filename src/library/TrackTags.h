// The tags of one music file as the library, the queue, the player and the
// recordings use them, and the picture shown for a music file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quor {

// Texts are valid UTF-8; numbers are 0 when unknown; gains are in dB.
struct TrackTags {
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
  std::string year;  // exactly four digits, or empty
  std::string genre;
  int32_t track = 0;
  int32_t trackTotal = 0;
  int32_t disc = 0;
  int32_t discTotal = 0;
  bool hasCover = false;
  double duration = 0.0;  // seconds, 0 when unknown
  std::optional<float> trackGain;
  std::optional<float> albumGain;

  bool operator==(const TrackTags&) const = default;
};

// The tags of the file, read on the calling thread from bounded pieces of
// it. The reader is picked by the first bytes, not the extension. Never
// fails: a file that cannot be read gives a default record.
TrackTags readTags(const std::filesystem::path& path);

// Whether the file is plainly a text and no audio: its first bytes (up to
// 4 KiB) are printable UTF-8 with tabs and line breaks, and no MPEG audio
// follows them. Audio of every kind begins with bytes that no text holds
// (a signature, a frame header, sizes with zero bytes).
bool isPlainText(const std::filesystem::path& path);

// Whether the bytes begin as a JPEG (FF D8 FF) or a PNG (its signature):
// a file only named as a picture is no cover.
bool isJpegOrPng(std::span<const uint8_t> bytes);

// The encoded image bytes shown for the file: its embedded picture, else a
// cover image in its folder (a JPEG or PNG file by its bytes, through a link
// only when the link stays inside that folder); empty when there is none.
// Never fails.
std::vector<uint8_t> findCover(const std::filesystem::path& path);

}  // namespace quor
