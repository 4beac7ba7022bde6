// Index:
// [SECTION] Orders and groups
// [SECTION] Favourites: options, filter, order
// [SECTION] Search form
// [SECTION] Station editor

#include "radio/views/RadioViewModel.h"

#include "app/base/Translation.h"

#include <algorithm>
#include <cstdio>

namespace quor {

namespace {

// ASCII only: "Ö" and "ö" remain different letters to the search and the name order.
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string loweredText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowered(c);
  return out;
}

// Compares bytes as unsigned, because char may be signed: the first byte of a UTF-8 "Ä" is 195 and
// would count as -61, ahead of "A" instead of after "z".
bool byteLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

// [SECTION] Orders and groups

bool stationNameLess(const Station& a, const Station& b) {
  // Names that differ only in case are equal here, so a stable sort leaves them in their previous
  // order.
  return byteLess(loweredText(a.name), loweredText(b.name));
}

// Compares codes exactly, including case. favoriteCountryOptions() also uses it on its unfinished
// list to see whether a country is new.
bool countryMissing(const std::vector<FilterOption>& options, const Station& station) {
  return std::none_of(options.begin(), options.end(),
                      [&](const FilterOption& o) { return o.key == station.countrycode; });
}

std::vector<std::string> distinctGroups(const std::vector<Station>& favorites) {
  std::vector<std::string> groups;
  for (const Station& s : favorites)
    if (!s.group.empty()) groups.push_back(s.group);
  // std::unique removes only neighbours, so equal groups must first be sorted together: "b", "a",
  // "b" becomes "a", "b". Groups that differ in case stay separate.
  std::sort(groups.begin(), groups.end(), byteLess);
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  return groups;
}

// [SECTION] Favourites: options, filter, order

std::vector<FilterOption> favoriteCountryOptions(const std::vector<Station>& favorites,
                                                 const std::vector<FilterOption>& directoryCountries) {
  // One option for each country code that occurs among the favourites; stations without a code add
  // none. With DE, FR and DE the result is DE with 2 and FR with 1, ordered by label.
  std::vector<FilterOption> options;
  for (const Station& s : favorites) {
    if (s.countrycode.empty() || !countryMissing(options, s)) continue;
    // The code serves as the label until a directory entry with a better name turns up.
    FilterOption option{s.countrycode, s.countrycode, 0};
    for (const FilterOption& known : directoryCountries) {
      if (known.key == s.countrycode) {
        option.label = known.label;
        break;
      }
    }
    // Counts over all favourites, not just those after `s`, since later stations with this code
    // are skipped above.
    for (const Station& t : favorites) option.stationCount += t.countrycode == s.countrycode ? 1 : 0;
    options.push_back(std::move(option));
  }
  std::stable_sort(options.begin(), options.end(),
                   [](const FilterOption& a, const FilterOption& b) { return byteLess(a.label, b.label); });
  return options;
}

std::vector<FilterOption> favoriteGenreOptions(const std::vector<Station>& favorites) {
  std::vector<FilterOption> options;
  for (const Station& s : favorites) {
    // A station adds to every one of its tags, so the counts can add up to more than the number of
    // favourites.
    for (const std::string& tag : splitTags(s.tags)) {
      auto it = std::find_if(options.begin(), options.end(), [&](const FilterOption& o) { return o.key == tag; });
      if (it != options.end()) ++it->stationCount;
      else options.push_back({tag, tag, 1});
    }
  }
  std::stable_sort(options.begin(), options.end(),
                   [](const FilterOption& a, const FilterOption& b) { return byteLess(a.key, b.key); });
  return options;
}

// Each filter that is set must match, and an empty one lets everything through. Group, country and
// genre compare exactly; the search looks for a part of the text.
bool favoriteShown(const Station& station, const FavoriteFilter& filter) {
  if (!filter.group.empty() && filter.group != station.group) return false;
  if (!filter.country.empty() && filter.country != station.countrycode) return false;
  if (!filter.genre.empty()) {
    const std::vector<std::string> tags = splitTags(station.tags);
    // Whole tags are compared, so the genre "rock" does not show a station tagged only "hard
    // rock".
    if (std::find(tags.begin(), tags.end(), filter.genre) == tags.end()) return false;
  }
  if (!filter.search.empty()) {
    // Only the station's side is lowered: `filter.search` has to arrive in lower case, as a
    // capital A to Z in it can never match. The blanks between the parts keep the end of one from
    // running directly into the next.
    const std::string haystack = loweredText(station.name + " " + station.tags + " " + station.group);
    if (haystack.find(filter.search) == std::string::npos) return false;
  }
  return true;
}

// Works on copies and leaves the favourites in their own order. The sorts are stable, so stations
// with the same play count, for example, keep that order among themselves.
std::vector<Station> shownFavorites(const std::vector<Station>& favorites, const FavoriteFilter& filter) {
  std::vector<Station> shown;
  for (const Station& s : favorites)
    if (favoriteShown(s, filter)) shown.push_back(s);
  switch (filter.sort) {
    case kFavSortName:
      std::stable_sort(shown.begin(), shown.end(), stationNameLess);
      break;
    case kFavSortLastPlayed:
      std::stable_sort(shown.begin(), shown.end(),
                       [](const Station& a, const Station& b) { return a.lastPlayed > b.lastPlayed; });
      break;
    case kFavSortPlayCount:
      std::stable_sort(shown.begin(), shown.end(),
                       [](const Station& a, const Station& b) { return a.playCount > b.playCount; });
      break;
    default:
      break;
  }
  return shown;
}

// True only when shownFavorites() returns the complete list in its stored order. Under a filter or
// another sort, a position on screen would not be the position in the favourites.
bool favoritesReorderable(const FavoriteFilter& filter) {
  return filter.sort == kFavSortOwn && filter.group.empty() && filter.search.empty() && filter.country.empty() &&
         filter.genre.empty();
}

// [SECTION] Search form

std::string bitrateChoiceLabel(size_t index) {
  // Index 0 stands for no minimum. The range check also keeps the array access below within
  // bounds.
  if (index == 0 || index >= minBitrateChoices.size()) return tr("Jede Bitrate");
  // This format is the same in every language.
  char text[48];
  std::snprintf(text, sizeof text, "≥ %d kbit/s", static_cast<int>(minBitrateChoices[index]));
  return text;
}

bool takeSearchState(StationSearchState state, int& lastSearchState) {
  // Reports each change once: going from 1 to 2 returns true, and asking again with 2 returns
  // false. A change to 0 or 1 is remembered but returns false, so the next end of a search is
  // noticed again.
  if (state == lastSearchState) return false;
  lastSearchState = state;
  return state == 2 || state == 3;
}

// [SECTION] Station editor

std::string trimStationText(std::string_view text) {
  constexpr std::string_view blanks = "\t\n\r ";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // Cannot fail, as a non-blank character was found above. For two blanks, "ab" and one blank,
  // `first` is 2 and `last` is 3, which gives a length of 2.
  const size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

StationUrlCheck checkStationUrl(std::string_view typed, const std::vector<Station>& favorites, bool isNew,
                                const std::string& originalUrl) {
  StationUrlCheck check;
  check.url = trimStationText(typed);
  // The scheme must be in lower case, and nothing after it is checked.
  check.valid = check.url.starts_with("http://") || check.url.starts_with("https://");
  const bool taken =
      std::any_of(favorites.begin(), favorites.end(), [&](const Station& s) { return s.url == check.url; });
  // An edited station finds its own address among the favourites, and that is no duplicate as long
  // as the address is unchanged. For a new station any match counts.
  check.duplicate = taken && (isNew || check.url != originalUrl);
  return check;
}

// An edit starts from a copy of the stored station, so values the form does not offer, such as
// play count and last played, survive. A new station, or one whose original address is no longer
// found, starts from the defaults.
Station buildEditedStation(const std::vector<Station>& favorites, bool isNew, const std::string& originalUrl,
                           const StationEditorFields& fields) {
  Station station;
  if (!isNew) {
    for (const Station& s : favorites)
      if (s.url == originalUrl) station = s;
  }
  const std::string url = trimStationText(fields.url);
  station.name = trimStationText(fields.name);
  // A blank name falls back to the address, so the list has something to show.
  if (station.name.empty()) station.name = url;
  station.url = url;
  station.group = trimStationText(fields.group);
  station.tags = trimStationText(fields.tags);
  return station;
}

// Builds a station for trial listening from the form as it stands. Only address and name are set;
// the favourites are neither read nor changed.
Station auditionStation(const StationEditorFields& fields) {
  Station station;
  station.url = trimStationText(fields.url);
  station.name = fields.name.empty() ? station.url : fields.name;
  return station;
}

}  // namespace quor
