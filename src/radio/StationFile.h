// stations.tsv: the favourite and recent stations, one station a line.
#pragma once

#include "radio/Station.h"

#include <filesystem>

namespace quor {

// A missing or unreadable file gives empty lists.
StationLists loadStations(const std::filesystem::path& path);
// Written through path + ".tmp" and a rename; false when writing failed
// (the old file is then untouched).
bool saveStations(const StationLists& lists, const std::filesystem::path& path);

}  // namespace quor
