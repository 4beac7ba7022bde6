// A radio station as every part of the program handles it (favourites,
// recently played, directory results, typed in by hand), and the station
// lists as M3U and PLS text: import and export.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct Station {
  std::string name;
  std::string url;  // stream or playlist address; the identity of a station
  std::string countrycode;
  std::string tags;  // comma-separated genre tags
  int32_t bitrate = 0;  // kbit/s, 0 when unknown
  std::string stationuuid;  // the directory's identifier; empty when not from there
  std::string favicon;
  std::string homepage;
  std::string group;  // the user's group of a favourite
  int32_t playCount = 0;
  double lastPlayed = 0;  // Unix seconds of the last start, 0 for never
};

struct StationLists {
  std::vector<Station> favorites;  // in the user's order
  std::vector<Station> recent;     // newest first, at most 20
};

// One numbered entry of a PLS file ("File3=...", "Title3=...").
struct PlsEntry {
  int32_t number = 0;
  std::string value;
};

// Starts with "http://" or "https://", lower-case scheme only.
bool isHttpUrl(std::string_view text);

// Stations of an M3U, M3U8 or PLS text: M3U addresses in file order, then
// the PLS file entries in line order, unique by URL.
std::vector<Station> importStationList(std::string_view text);

// A "file"/"title" line of a PLS (key compared without case): appends
// {number, value} and returns true.
bool parsePlsEntry(std::string_view line, std::string_view key, std::vector<PlsEntry>& entries);

// "#EXTM3U", then "#EXTINF:-1,NAME" and the URL for each station.
std::string exportStationsM3u(const std::vector<Station>& stations);

// Distinct lower-case tags of a comma-separated text, in order of first appearance.
std::vector<std::string> splitTags(std::string_view tags);

// Decimal integer as the station files read it: leading blanks skipped,
// reading stops at the first non-digit, no digits give 0; saturates at the
// 32-bit range.
int32_t readStationInt(std::string_view text);

}  // namespace quor
