// Finding the lyrics of one track: a sidecar ".lrc" beside the music file,
// then the lyrics cache, then (when allowed) the online lyrics service with
// an exact query and a fuzzy search. Every online outcome goes back into the
// cache (".lrc" when found, a ".none" marker for a week when not). Blocking:
// runs on lookup threads and the karaoke worker, never on the main thread.
#pragma once

#include "nowplaying/Lyrics.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

namespace quor {

struct LyricsLookup {
  int status = 1;  // 0 found, 1 nothing found (or not allowed online), 2 failed
  Lyrics lyrics;   // empty unless status is 0
  bool askedOnline = false;  // the lookup reached the online step
};

// A ".none" marker counts this long after its time.
inline constexpr double kNoLyricsSeconds = 604800.0;

// The cache keeps at most this many files; past it the oldest go first.
inline constexpr size_t kMaxLyricsCacheFiles = 10000;
// Requests to the lyrics service start at least this far apart.
inline constexpr int kLyricsRequestSpacingMs = 500;

// Deletes the oldest ".lrc" and ".none" files (by the time they were
// written) until at most nine tenths of `maxFiles` remain, when there are
// more than `maxFiles`. Other files in the folder are left alone.
void pruneLyricsCache(const std::filesystem::path& cacheDir, size_t maxFiles = kMaxLyricsCacheFiles);

// The 16 hexadecimal digits naming a track's cache files.
std::string lyricsCacheKey(std::string_view artist, std::string_view title);

// The service's origin: QUORVANT_LRCLIB_API when set and not empty (scheme,
// host, optional port, no trailing slash), else the public service. Read
// anew at every call.
std::string lyricsServiceBase();

// The lookup itself; `path` may be empty (radio, other players).
LyricsLookup findLyrics(const std::filesystem::path& cacheDir, const std::atomic<bool>& cancel,
                        const std::string& artist, const std::string& title, const std::string& album,
                        double duration, const std::filesystem::path& path, bool online);

// The record of an exact-query answer; empty when it is no object or holds
// no lyrics.
Lyrics parseLrclibResponse(std::string_view text);

}  // namespace quor
