// A radio station as the application object handles it: played from the
// command line or the alarm, imported from and exported to station lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct Station {
  std::string name;
  std::string url;  // the identity of a station
  std::string tags;
  std::string stationuuid;
  std::string group;
  int playCount = 0;
  double lastPlayed = 0;  // Unix seconds
};

struct StationLists {
  std::vector<Station> favorites;  // in the user's order
  std::vector<Station> recent;     // newest first, at most 20
};

// Stations of an M3U or PLS text.
std::vector<Station> importStationList(std::string_view text);

// "#EXTM3U", then "#EXTINF:-1,NAME" and the URL for each station.
std::string exportStationsM3u(const std::vector<Station>& stations);

}  // namespace quor
