// [SECTION] playlist text
// [SECTION] playlist lines as paths
// [SECTION] saving and loading the queue
#include "audio/Playlist.h"

#include "app/base/FileWrite.h"
#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "audio/DecodeFile.h"
#include "audio/PlayQueue.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace quor {

// [SECTION] playlist text

namespace {

// Replaces byte for byte, so the length stays the same and a "\r\n" pair becomes two spaces.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

// These are the conditions under which playlistLines would skip, trim or split the line, so the
// two must change together.
bool fitsPlaylistLine(const std::filesystem::path& path) {
  const std::string& s = path.native();
  if (s.empty() || s.front() == '#' || isAsciiBlank(s.front()) || isAsciiBlank(s.back())) return false;
  return s.find_first_of("\r\n") == std::string::npos;
}

std::string playlistText(const std::vector<QueueEntry>& entries, std::vector<std::filesystem::path>* leftOut) {
  std::string out = "#EXTM3U\n";
  for (const QueueEntry& e : entries) {
    // Tested before anything is written for the entry, so no "#EXTINF" line is left without its
    // path line.
    if (!fitsPlaylistLine(e.path)) {
      if (leftOut) leftOut->push_back(e.path);
      continue;
    }
    out += "#EXTINF:-1,";
    out += oneLine(e.displayText());
    out += '\n';
    out += e.path.string();
    out += '\n';
  }
  return out;
}

std::vector<std::string> playlistLines(std::string_view text) {
  // Left in place, the mark would hide the "#" of a first line "#EXTM3U", which would then be
  // taken for a path.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    // A last line without a newline runs to the end of the text; pos then lands one past the end
    // and the loop stops.
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    // Trimming comes before the tests, so the "\r" of a Windows line end is gone and an indented
    // "#" line still counts as a comment.
    line = trimAsciiBlanks(line);
    if (line.empty() || line.front() == '#' || line.find('\0') != std::string_view::npos) continue;
    lines.emplace_back(line);
  }
  return lines;
}

// [SECTION] playlist lines as paths

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// "scheme://..." with a scheme of two or more letters (a drive letter is one).
bool isUrl(std::string_view s) {
  const size_t colon = s.find("://");
  if (colon == std::string_view::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = s[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && (c == '+' || c == '-' || c == '.' ||
                                                                                 (c >= '0' && c <= '9')));
    if (!ok) return false;
  }
  return true;
}

// With an empty base a relative path is returned as it is, and so is an absolute one with any
// base.
std::filesystem::path against(const std::filesystem::path& p, const std::filesystem::path& base) {
  return p.is_relative() && !base.empty() ? base / p : p;
}

}  // namespace

std::filesystem::path playlistLinePath(std::string_view line, const std::filesystem::path& baseFolder) {
  if (startsWithNoCase(line, "file://")) {
    std::string_view rest = line.substr(7);
    if (startsWithNoCase(rest, "localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return {};  // another host's file
    return std::filesystem::path(percentDecode(rest));
  }
  if (isUrl(line)) return {};
  std::filesystem::path p = against(std::filesystem::path(std::string(line)), baseFolder);
  if (line.find('\\') == std::string_view::npos) return p;
  std::error_code ec;
  // A backslash is a legal character in a Linux file name, so the line as written wins. With base
  // "/m", "x\a.mp3" is tried as "/m/x\a.mp3" first and as "/m/x/a.mp3" after that.
  if (std::filesystem::exists(p, ec)) return p;
  std::string slashed(line);
  for (char& c : slashed)
    if (c == '\\') c = '/';
  std::filesystem::path q = against(std::filesystem::path(slashed), baseFolder);
  return std::filesystem::exists(q, ec) ? q : p;
}

// [SECTION] saving and loading the queue

bool PlayQueue::saveM3u(const std::filesystem::path& path, std::string* errorText) const {
  std::vector<std::filesystem::path> leftOut;
  const std::string text = playlistText(entries, &leftOut);
  for (const auto& p : leftOut) {
    // Said once per path: the list is written after every change.
    if (std::find(unlistedPathsWarned.begin(), unlistedPathsWarned.end(), p) != unlistedPathsWarned.end()) continue;
    // Noted inside the loop, so a path queued twice is also reported once within a single save.
    unlistedPathsWarned.push_back(p);
    logWarn("Wiedergabeliste: Pfad passt in keine Zeile, bleibt nur in der Warteschlange: {}",
            oneLine(sanitizeUtf8(p.string())));
  }
  // Left-out entries do not make the save fail; the result tells only how the writing went.
  return replaceFileContents(path, text, 0644, errorText);
}

bool PlayQueue::loadM3u(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Returns before clear(), so a list that cannot be opened leaves the queue as it was.
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // From here on the old queue is gone. A list without a usable line therefore ends in an empty
  // queue and still returns true.
  clear();
  const std::filesystem::path base = path.parent_path();
  // The same as addPaths on the lines that exist, with one look at each file.
  std::vector<std::filesystem::path> files;
  for (const std::string& line : playlistLines(text)) {
    std::filesystem::path p = playlistLinePath(line, base);
    if (p.empty()) continue;
    std::error_code ec;
    const auto status = std::filesystem::status(p, ec);
    // A line that names nothing reachable is passed over and the rest of the list still loads.
    if (ec || !std::filesystem::exists(status)) continue;
    if (std::filesystem::is_directory(status)) {
      auto below = supportedFilesBelow(p);
      files.insert(files.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
    } else if (isSupportedAudioFile(p)) {
      files.push_back(std::move(p));
    }
  }
  // Handed over in one go, in list order, with a folder's files standing where its line stood.
  appendWithTags(std::move(files));
  return true;
}

}  // namespace quor
