// The lyrics record every lyrics path passes around, and the pure text
// functions over it: LRC in (time tags, word stamps, offset, instrumental),
// LRC out for the lyrics cache, a capped file read, and how much of a line
// has been sung. No network, no threads, no shared state: any thread may
// call any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct LyricsWord {
  double time = 0.0;  // seconds from the start of the track
  // From this stamp up to the next one or the line end, spacing included.
  std::string text;
};

struct LyricsLine {
  double time = -1.0;  // seconds; -1 for unsynchronized lyrics
  std::string text;    // plain and trimmed, without tags and stamps
  std::vector<LyricsWord> words;  // in the order of the stamps; empty without stamps
};

struct Lyrics {
  std::vector<LyricsLine> lines;
  bool synced = false;        // the lines carry times
  bool instrumental = false;  // the track has no vocals

  Lyrics() = default;
  Lyrics(const Lyrics&) = default;
  Lyrics& operator=(const Lyrics&) = default;
  // Moving hands over the lines and both flags and leaves the source empty,
  // so a worker's record never shows up twice.
  Lyrics(Lyrics&& other) noexcept;
  Lyrics& operator=(Lyrics&& other) noexcept;

  // No lines and not marked instrumental (an instrumental record is a result).
  bool isEmpty() const { return lines.empty() && !instrumental; }
};

// The lyrics cache and sidecar cap, and the cap of a ".none" marker.
inline constexpr size_t kLrcFileCap = 524288;
inline constexpr size_t kNoneMarkerCap = 64;

// The content of one time tag ("00:12.34", "1:05", "00:12:34") in seconds.
std::optional<double> parseLrcTime(std::string_view content);

// A whole document, LRC or plain text, in any encoding.
Lyrics parseLrc(std::string_view bytes);

// Moves the word stamps of the line's text into its words and leaves the
// plain, trimmed text.
void parseLrcWords(LyricsLine& line);

// The LRC text the lyrics cache stores.
std::string formatLrc(const Lyrics& lyrics);

// The whole file when it is a regular file of at most maxBytes, without a
// leading UTF-8 byte-order mark; else empty.
std::string readTextFile(const std::filesystem::path& path, size_t maxBytes);

// The sung fraction [0, 1] of line `index` at track time t.
float lyricsLineProgress(const Lyrics& lyrics, int32_t index, double t);

}  // namespace quor
