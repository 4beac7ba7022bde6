// The station directory as the player's controller uses it: the click
// report of a played station and the search and filter-list workers. The
// directory client itself is not built yet: the click report does nothing
// and the workers stay idle.
#pragma once

#include <string>

namespace quor {

// Reports a played station to the directory; never awaited, result ignored.
void reportStationClick(const std::string& stationuuid);

class StationSearch {
 public:
  StationSearch() = default;
  StationSearch(const StationSearch&) = delete;
  StationSearch& operator=(const StationSearch&) = delete;
};

class StationFilterLists {
 public:
  StationFilterLists() = default;
  StationFilterLists(const StationFilterLists&) = delete;
  StationFilterLists& operator=(const StationFilterLists&) = delete;
};

}  // namespace quor
