// stations.tsv: the favourite and recent stations, one station a line.
#pragma once

#include "radio/Station.h"

#include <filesystem>
#include <string>

namespace quor {

// A missing or unreadable file gives empty lists.
StationLists loadStations(const std::filesystem::path& path);
// Written through path + ".tmp" and a rename; false when writing failed
// (the old file is then untouched), with the reason in errorText when given.
bool saveStations(const StationLists& lists, const std::filesystem::path& path, std::string* errorText = nullptr);

}  // namespace quor
