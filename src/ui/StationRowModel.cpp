#include "ui/StationRowModel.h"

namespace quor {

std::string stationRowDetail(const Station& station) {
  std::string out;
  auto add = [&out](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += " · ";
    out += part;
  };
  add(station.countrycode);
  if (station.bitrate > 0) add(std::to_string(station.bitrate) + " kbit/s");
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

StationSearchQuery stationQueryFor(const std::string& name, const std::string& country, const std::string& genre) {
  StationSearchQuery query;
  query.name = name;
  query.countrycode = country;
  query.tag = genre;
  query.minBitrate = 0;
  query.order = 0;
  return query;
}

}  // namespace quor
