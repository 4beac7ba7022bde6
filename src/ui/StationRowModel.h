// What a station row shows, decided apart from drawing.
#pragma once

#include "radio/Station.h"
#include "radio/StationDirectory.h"

#include <string>

namespace quor {

// Country, bit rate and tags joined by " · ", or the address when all are empty.
std::string stationRowDetail(const Station& station);
// The row is highlighted while its station is the chosen one and radio plays.
bool stationRowPlaying(const Station* chosen, const Station& station, bool radioPlays);
// The station a typed address plays: name and address both the text.
Station stationFromAddress(const std::string& address);

// The search the tab starts: the typed name, the chosen country and genre,
// any bit rate, the most popular first.
StationSearchQuery stationQueryFor(const std::string& name, const std::string& country, const std::string& genre);

}  // namespace quor
