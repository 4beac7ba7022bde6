// The "playlists" folder: one M3U8 file per named playlist.
#include "library/Library.h"

#include "app/base/FileWrite.h"
#include "app/base/Log.h"

#include <algorithm>
#include <fstream>

namespace quor {
namespace fs = std::filesystem;

// Works byte by byte: signs unfit for a file name become '_', trailing spaces and dots go, and a
// name with nothing left becomes "Playlist". "AC/DC..." gives "AC_DC".
std::string sanitizePlaylistName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    // Unsigned, since the bytes of UTF-8 letters could otherwise be negative and count as below
    // 0x20.
    const unsigned char u = static_cast<unsigned char>(c);
    const bool bad = u < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
    out += bad ? '_' : c;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out.empty() ? std::string("Playlist") : out;
}

fs::path Library::playlistPath(std::string_view name) const {
  return dataFolder / "playlists" / pathFromUtf8(sanitizePlaylistName(name) + ".m3u8");
}

std::vector<std::string> Library::listPlaylists() const {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dataFolder / "playlists", ec);
  if (ec) return names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // An error midway keeps the names found so far.
    if (ec) break;
    const fs::path& p = it->path();
    // Only the last ending counts: "Mix 1.2.m3u8" is listed as "Mix 1.2".
    if (p.extension().native() == ".m3u8") names.push_back(pathToUtf8(p.stem()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A playlist that cannot be opened and an empty one both give an empty list; whether the listed
// files exist is not checked.
std::vector<fs::path> Library::loadPlaylist(std::string_view name) const {
  std::vector<fs::path> paths;
  std::ifstream in(playlistPath(name), std::ios::binary);
  if (!in) return paths;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // The "#EXTM3U" header that savePlaylist writes is passed over here, as is any other line
    // starting with '#'.
    if (line.empty() || line[0] == '#') continue;
    paths.push_back(pathFromUtf8(line));
  }
  return paths;
}

bool Library::savePlaylist(std::string_view name, const std::vector<fs::path>& paths, std::string* errorText) const {
  std::error_code ec;
  // The error is not looked at here: without the folder the write below fails and reports why.
  fs::create_directories(dataFolder / "playlists", ec);
  std::string text = "#EXTM3U\n";
  for (const fs::path& p : paths) {
    text += pathToUtf8(p);
    text += '\n';
  }
  // Through "<name>.m3u8.tmp" and a rename: a crash while writing must not
  // leave a cut list behind. The ".tmp" file is never listed.
  const fs::path file = playlistPath(name);
  std::string why;
  if (replaceFileContents(file, text, 0644, &why)) return true;
  logWarn("Playlist konnte nicht gespeichert werden: {}", why);
  if (errorText) {
    // The list's name says which file it is: the reason alone is told.
    for (const fs::path& named : {tmpPathFor(file), file}) {
      // The reason may open with the path of either file; that path and the colon after it are
      // cut.
      const std::string prefix = named.string() + ": ";
      if (why.starts_with(prefix)) why.erase(0, prefix.size());
    }
    *errorText = std::move(why);
  }
  return false;
}

}  // namespace quor
