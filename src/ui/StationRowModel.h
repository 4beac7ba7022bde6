// What a station row shows and the search a station form starts, decided
// apart from drawing (for the radio tab and the library window's radio views).
#pragma once

#include "radio/Station.h"
#include "radio/StationDirectory.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quor {

// Country code and bit rate ("128 kbit/s" when known) joined by " · ". For a
// row without a column of its own for the tags (`withTags`) they follow, and
// the address stands in when all three are empty.
std::string stationRowDetail(const Station& station, bool withTags);
// The row is highlighted while its station is the chosen one and radio plays.
bool stationRowPlaying(const Station* chosen, const Station& station, bool radioPlays);
// The station a typed address plays: name and address both the text.
Station stationFromAddress(const std::string& address);

// The minimum bit rates of the search form, kbit/s; 0 means any.
inline constexpr std::array<int32_t, 6> minBitrateChoices = {0, 64, 128, 192, 256, 320};
// The typed name, the chosen country and genre, the minimum bit rate of
// choice `bitrateIndex` (any for an index out of range) and the order.
StationSearchQuery makeStationSearchQuery(std::string_view name, const std::string& country, const std::string& genre,
                                          int bitrateIndex, int order);

}  // namespace quor
