// The radio views of the library window (favourites, recently heard,
// station search), the station table they share with its context menu and
// drag reordering, and the station editor window. The library window holds
// one RadioViews for as long as it lives and calls drawRadioView for its
// radio views; every change of the station lists goes through the media
// controller. Main thread only.
#pragma once

#include "radio/views/RadioViewModel.h"
#include "radio/Station.h"
#include "radio/StationDirectory.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

class MediaController;

// The library window's views shown here.
inline constexpr int kRadioViewFavorites = 11;
inline constexpr int kRadioViewRecent = 12;
inline constexpr int kRadioViewSearch = 13;

// What a radio view asks of the window in one frame.
struct RadioViewActions {
  bool importStations = false;
  bool exportStations = false;
  std::string dialogContext;  // group given to imported stations without one
};

// The window's surroundings for one frame.
struct RadioViewFrame {
  float scale = 1;
  std::string_view searchText;  // the window's search text, lower-case
  // A favicon address to a texture name, 0 while none; the window passes its
  // thumbnail cache, which refuses anything but small http(s) images.
  std::function<unsigned(const std::string&)> favicon;
};

class RadioViews {
 public:
  RadioViews() = default;
  RadioViews(const RadioViews&) = delete;
  RadioViews& operator=(const RadioViews&) = delete;

  // View 11, 12 or 13; the station editor first while it is open.
  void drawRadioView(MediaController& media, int view, const RadioViewFrame& frame, RadioViewActions& actions);
  void drawStationTable(MediaController& media, const std::vector<Station>& rows, bool favoritesMode,
                        bool reorderable);
  void drawStationContextMenu(MediaController& media, const Station& station);
  void setStationGroup(MediaController& media, const Station& station, const std::string& group);
  void startStationSearch(MediaController& media);

  // Nothing for a new station.
  void openStationEditor(const std::optional<Station>& favorite);
  void drawStationEditor(MediaController& media);
  StationEditorFields editorFields() const;

  // [SECTION] Radio state
  StationCheck stationCheck;
  std::string groupFilter;
  int favSort = kFavSortOwn;
  std::string favCountry;
  std::string favGenre;
  char countryFilterText[64] = {};
  char genreFilterText[64] = {};
  char searchName[128] = {};
  std::string searchCountry;
  std::string searchGenre;
  int searchBitrateIndex = 0;
  int searchOrder = 0;
  bool searchStarted = false;
  int lastSearchState = -1;
  std::vector<Station> stationResults;
  std::string selectedStationUrl;

  // [SECTION] Station editor state
  bool stationEditorOpen = false;
  bool editorIsNew = false;
  bool editorAppearing = false;  // centre it in the next frame
  std::string editorOriginalUrl;
  char editorName[256] = {};
  char editorUrl[512] = {};
  char editorGroup[96] = {};
  char editorTags[256] = {};

 private:
  void drawFavorites(MediaController& media, RadioViewActions& actions);
  void drawRecent(MediaController& media);
  void drawSearch(MediaController& media);

  RadioViewFrame frame_;
};

// The "Neue Gruppe" field of the context menu, one for the whole program.
extern char newGroupText[96];

}  // namespace quor
