// stations.tsv: the favourite ("S") and recent ("R") stations, one station
// a line of twelve TAB-separated fields after the header line.
#pragma once

#include "radio/Station.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// A missing or unreadable file gives empty lists; malformed lines are skipped.
StationLists loadStations(const std::filesystem::path& path);
// Written whole through path + ".tmp" and a rename; false when writing
// failed (the old file is then untouched), with the reason in errorText when given.
bool saveStations(const std::vector<Station>& favorites, const std::vector<Station>& recent,
                  const std::filesystem::path& path, std::string* errorText = nullptr);

// One file line with its LF; kind is 'S' or 'R'.
std::string formatStationLine(char kind, const Station& station);
// TAB as "\t", backslash doubled, CR and LF as blanks; and back.
std::string escapeStationField(std::string_view text);
std::string unescapeStationField(std::string_view text);
// The TAB-separated fields of a line, empty ones kept.
std::vector<std::string_view> splitTabs(std::string_view line);

}  // namespace quor
