// What the radio views of the library window show and decide, apart from
// their drawing: the favourites' filter options, filter and order, the group
// list, the bit rate labels and the station editor's checks and the station
// it builds (a row's detail text and the search query come from
// ui/StationRowModel.h, shared with the radio tab). Plain functions over
// station lists; no interface state.
#pragma once

#include "radio/Station.h"
#include "radio/StationDirectory.h"
#include "ui/StationRowModel.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quor {


// The favourites' orders of the "##sort" combo.
inline constexpr int kFavSortOwn = 0;
inline constexpr int kFavSortName = 1;
inline constexpr int kFavSortLastPlayed = 2;
inline constexpr int kFavSortPlayCount = 3;

// Names compared with A–Z lowered, byte by byte.
bool stationNameLess(const Station& a, const Station& b);
// No option's key equals the station's country code exactly.
bool countryMissing(const std::vector<FilterOption>& options, const Station& station);
// The favourites' non-empty groups, each once, in byte order.
std::vector<std::string> distinctGroups(const std::vector<Station>& favorites);

// One option per country code of the favourites, labelled with the
// directory's name for that code when `directoryCountries` has one, sorted
// by label.
std::vector<FilterOption> favoriteCountryOptions(const std::vector<Station>& favorites,
                                                 const std::vector<FilterOption>& directoryCountries);
// One option per tag of the favourites (each favourite counted once per
// tag), sorted by key.
std::vector<FilterOption> favoriteGenreOptions(const std::vector<Station>& favorites);

// The favourites view's choices. `search` is the window's search text,
// already lower-case.
struct FavoriteFilter {
  std::string group;
  std::string country;
  std::string genre;
  std::string search;
  int sort = kFavSortOwn;
};

bool favoriteShown(const Station& station, const FavoriteFilter& filter);
// The favourites the filter lets through, in the chosen order (stable).
std::vector<Station> shownFavorites(const std::vector<Station>& favorites, const FavoriteFilter& filter);
// Rows may be dragged only while they stand at their list positions.
bool favoritesReorderable(const FavoriteFilter& filter);

// The "##srate" text of a choice: "Jede Bitrate" (translated) for index 0,
// else "≥ N kbit/s".
std::string bitrateChoiceLabel(size_t index);
// Whether the search view copies the results this frame: only when the
// state differs from the last one seen (which it then becomes) and the
// search has ended, well or not.
bool takeSearchState(StationSearchState state, int& lastSearchState);

// The station editor's checks of the typed address.
struct StationUrlCheck {
  std::string url;  // trimmed of tab, LF, CR and space
  bool valid = false;      // "http://" or "https://", case-sensitive
  bool duplicate = false;  // another favourite has it already
};
std::string trimStationText(std::string_view text);
StationUrlCheck checkStationUrl(std::string_view typed, const std::vector<Station>& favorites, bool isNew,
                                const std::string& originalUrl);

// The fields of the editor as typed.
struct StationEditorFields {
  std::string name;
  std::string url;
  std::string group;
  std::string tags;
};
// The station "Speichern" stores: an edited one starts from the last
// favourite with `originalUrl`, keeping what the editor does not show.
Station buildEditedStation(const std::vector<Station>& favorites, bool isNew, const std::string& originalUrl,
                           const StationEditorFields& fields);
// The station "Probehören" plays: only a name and the trimmed address.
Station auditionStation(const StationEditorFields& fields);

}  // namespace quor
