// Keeping the radio song being heard: the stream bytes of the current title
// that the time-shift buffer still holds, behind an ID3v2.4 tag, as an
// ".mp3" file in the recordings folder.
#pragma once

#include "audio/RadioFeed.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor {

struct SaveSongResult {
  bool ok = false;             // a file was written
  std::string message;         // for the user, translated; empty when there is nothing to say
  std::filesystem::path path;  // the written file, empty unless ok
};

// The file name (without extension) for a song: "Artist - Title" or the
// title, with characters that file systems refuse turned into "_", trailing
// spaces and dots removed, at most 200 bytes (whole UTF-8 characters);
// "Radio" when nothing is left.
std::string recordingBaseName(std::string_view artist, std::string_view title);

// The byte range [first, second) of whole MPEG Layer III frames in a piece
// of a stream cut at arbitrary bytes; all of it when no frame is found.
std::pair<size_t, size_t> wholeMp3Frames(const std::vector<uint8_t>& bytes);

// Writes the snapshot into `folder` (created when missing). `stationName`
// becomes the album, the first of the comma-separated `stationTags` the
// genre. An existing file is never replaced: "Name (2).mp3" and so on are
// tried. The file appears complete or not at all.
SaveSongResult saveRadioSong(const std::filesystem::path& folder, const RadioSongSnapshot& song,
                             std::string_view stationName, std::string_view stationTags);

}  // namespace quor
