// The text of playlist files: what this program writes, and the lines of
// lists written by other players (absolute, relative, Windows-style and
// file:// lines) turned into paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct QueueEntry;

// Whether the path comes back unchanged from a playlist line: not empty, no
// line break, no blank at either end, no "#" in front.
bool fitsPlaylistLine(const std::filesystem::path& path);

// "#EXTM3U\n", then "#EXTINF:-1,<display text>\n<UTF-8 path>\n" per entry.
// Line breaks inside a display text become spaces so that every entry keeps
// its two lines. Entries whose path does not fit a line are left out (and
// appended to `leftOut` when given): written raw they would come back as
// other paths.
std::string playlistText(const std::vector<QueueEntry>& entries,
                         std::vector<std::filesystem::path>* leftOut = nullptr);

// The path lines of a playlist text in file order: blank lines and lines
// starting with "#" skipped, surrounding spaces, tabs and carriage returns
// removed, a leading byte-order mark dropped, lines holding a zero byte
// skipped (no path has one: such a file is no list). Nothing is checked on
// disk.
std::vector<std::string> playlistLines(std::string_view text);

// One playlist line as a path: "file://" addresses are decoded, other URLs
// give an empty path; relative lines are taken against `baseFolder` (the
// list's own folder). When the line does not name an existing file and
// holds backslashes, they are read as folder separators (lists written on
// Windows); a drive-letter path therefore names nothing here and is
// returned as it stands.
std::filesystem::path playlistLinePath(std::string_view line, const std::filesystem::path& baseFolder);

}  // namespace quor
