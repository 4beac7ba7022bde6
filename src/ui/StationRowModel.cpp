#include "ui/StationRowModel.h"

namespace quor {

std::string stationRowDetail(const Station& station) {
  std::string out;
  auto add = [&out](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += " · ";
    out += part;
  };
  add(station.tags);
  return out.empty() ? station.url : out;
}

bool stationRowPlaying(const Station* chosen, const Station& station, bool radioPlays) {
  return radioPlays && chosen && chosen->url == station.url;
}

Station stationFromAddress(const std::string& address) {
  Station station;
  station.name = address;
  station.url = address;
  return station;
}

}  // namespace quor
