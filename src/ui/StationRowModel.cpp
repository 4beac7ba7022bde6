/*
 * Builds the plain values behind the station list and its search form: detail text, highlight, a
 * station from a typed address, and a query. The functions keep no state between calls.
 */
#include "ui/StationRowModel.h"

namespace quor {

std::string stationRowDetail(const Station& station, bool withTags) {
  std::string out;
  auto add = [&out](const std::string& part) {
    // Skipping empty parts before the separator avoids stray dots: no country and 128 gives just
    // "128 kbit/s".
    if (part.empty()) return;
    if (!out.empty()) out += " · ";
    out += part;
  };
  add(station.countrycode);
  if (station.bitrate > 0) add(std::to_string(station.bitrate) + " kbit/s");
  if (!withTags) return out;
  add(station.tags);
  return out.empty() ? station.url : out;
}

// Compares addresses, not pointers, so a copy of the chosen station in another list matches too.
bool stationRowPlaying(const Station* chosen, const Station& station, bool radioPlays) {
  return radioPlays && chosen && chosen->url == station.url;
}

Station stationFromAddress(const std::string& address) {
  Station station;
  station.name = address;
  station.url = address;
  return station;
}

StationSearchQuery makeStationSearchQuery(std::string_view name, const std::string& country, const std::string& genre,
                                          int bitrateIndex, int order) {
  StationSearchQuery query;
  query.name = std::string(name);
  query.countrycode = country;
  query.tag = genre;
  // Index 2 gives 128; -1 or 6 falls back to entry 0.
  const size_t index = bitrateIndex >= 0 && static_cast<size_t>(bitrateIndex) < minBitrateChoices.size()
                           ? static_cast<size_t>(bitrateIndex)
                           : 0;
  query.minBitrate = minBitrateChoices[index];
  query.order = order;
  return query;
}

}  // namespace quor
