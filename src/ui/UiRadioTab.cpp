// The music panel's Radio tab and the station row of every station list.
//
// [SECTION] Radio tab
// [SECTION] Station row
#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "ui/Icons.h"
#include "ui/StationRowModel.h"
#include "ui/Ui.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace quor {

// [SECTION] Radio tab

void Ui::startStationSearch(MediaController& media) {
  // Any bit rate, the most popular first.
  media.stationSearch.start(makeStationSearchQuery(stationQuery, stationCountry, stationGenre, 0, 0));
}

namespace {

// Copies the options in their order into the shape searchableCombo takes. It runs for both filters
// on each frame, hence the single reservation.
std::vector<ComboItem> comboItems(const std::vector<FilterOption>& options) {
  std::vector<ComboItem> items;
  items.reserve(options.size());
  for (const FilterOption& o : options) items.push_back({o.key, o.label, o.stationCount});
  return items;
}

}  // namespace

// One pass per frame: start the first search, collect a finished one, draw the filters, start a
// new search if one was asked for, then draw the list from stationResults. The search is followed
// through its state: 1 running, 2 done, 3 failed.
void Ui::drawRadioTab(MediaController& media, Settings& settings) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float s = uiScale;
  const float fs = ImGui::GetFontSize();
  const float frameH = fs + 2 * style.FramePadding.y;

  const bool german = uiIsGerman();
  media.stationFilters.load(german);
  // Runs once. The country is set before the search starts, because the query is built from it; a
  // later change of language leaves the filter alone.
  if (!radioTabStarted) {
    // The first look shows the popular stations of Germany to a German user.
    if (german) stationCountry = "DE";
    startStationSearch(media);
    radioTabStarted = true;
  }
  // Read once, so the whole frame works with one state even if the search moves on meanwhile. The
  // results are copied when the state changes and not on each frame.
  const int state = media.stationSearch.state.load();
  if (state != seenSearchState) {
    seenSearchState = state;
    if (state == 2 || state == 3) stationResults = media.stationSearch.results();
  }

  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - frameH - style.ItemSpacing.x);
  bool search = ImGui::InputTextWithHint("##query", tr("Sender suchen …"), stationQuery, sizeof stationQuery,
                                         ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  // The button stands left of || so that it is drawn even when Enter has already set search; the
  // other way round short-circuiting would skip the widget for that frame. The two combos below
  // are written the same way.
  search = roundIconButton("##search", IconSearch, frameH, false, tr("Suchen")) || search;
  const float comboW = (ImGui::GetContentRegionAvail().x - style.ItemSpacing.x) / 2;
  const std::vector<ComboItem> countries = comboItems(media.stationFilters.countries());
  const std::vector<ComboItem> genres = comboItems(media.stationFilters.genres());
  search = searchableCombo("##country", tr("Alle Länder"), countries, stationCountry, comboW, countryFilterText, false) ||
           search;
  ImGui::SameLine();
  search = searchableCombo("##genre", tr("Alle Stilrichtungen"), genres, stationGenre, comboW, genreFilterText, true) ||
           search;
  if (search) startStationSearch(media);

  // Leaves room for the stream address block under the list. In a low panel the value can turn
  // zero or negative, which ImGui would read as "fill the rest" or as a distance from the bottom
  // edge, hence the minimum of 1 below.
  const float listH = ImGui::GetContentRegionAvail().y - frameH - 3 * style.ItemSpacing.y - 2 * fs - 18 * s;
  if (ImGui::BeginChild("##stations", ImVec2(0, std::max(listH, 1.0f)), false)) {
    if (ImGui::SmallButton(tr("Sender verwalten …"))) {
      libraryWindow.open("radio");
      musicPanelOpen = false;
    }
    // The number runs on from the favourites into the results, so a station in both lists gets two
    // different ids.
    int rowId = 0;
    if (!media.stations.favorites.empty()) {
      // A copy: a star click changes the list while it is drawn.
      const std::vector<Station> favorites = media.stations.favorites;
      collapsibleSection("##favorites", tr("Favoriten"), static_cast<int>(favorites.size()),
                         settings.radio_favorites_open);
      if (settings.radio_favorites_open)
        for (const Station& station : favorites) drawStationRow(media, station, rowId++);
    }
    // The country does not count as a search: a German user's first look is already filtered by DE
    // and is still headed as popular stations.
    const bool searched = stationQuery[0] != '\0' || !stationGenre.empty();
    sectionTitle(tr(searched ? "Suchergebnisse" : "Beliebte Sender"));
    if (state == 1) {
      ImGui::TextDisabled("%s", tr("Suche läuft …"));
    } else if (state == 2) {
      if (stationResults.empty()) ImGui::TextDisabled("%s", tr("Keine MP3-Sender gefunden."));
      for (const Station& station : stationResults) drawStationRow(media, station, rowId++);
    } else if (state == 3) {
      ImGui::TextColored(palette::warning, "%s", tr("Senderliste nicht erreichbar."));
      hintText(trMessage(media.stationSearch.error()).c_str());
      hintText(tr("Prüfe die Internetverbindung und suche dann noch einmal. Deine Favoriten spielen auch ohne die Senderliste."));
    }
  }
  ImGui::EndChild();

  sectionTitle(tr("Eigene Stream-URL"));
  const char* play = tr("Abspielen");
  const float buttonW = std::ceil(ImGui::CalcTextSize(play).x) + 2 * style.FramePadding.x;
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - buttonW - style.ItemSpacing.x);
  const bool entered = ImGui::InputTextWithHint("##url", "https://…", customStreamUrl, sizeof customStreamUrl,
                                                ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  const bool pressed = ImGui::Button(play);
  if ((entered || pressed) && customStreamUrl[0] != '\0') media.playStation(stationFromAddress(customStreamUrl));
  ImGui::TextDisabled("%s", tr("Nur MP3-Streams · Senderliste: radio-browser.info"));
}

// [SECTION] Station row

bool Ui::drawStationRow(MediaController& media, const Station& station, int rowId) {
  const float s = uiScale;
  const float fs = ImGui::GetFontSize();
  ImGui::PushID(rowId);
  const float W = ImGui::GetContentRegionAvail().x;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // The clickable part ends 4 * s before the star, so a click on the star does not start the
  // station: at s = 1 and W = 300 it covers 266 and the star begins at 270. The minimum of 1 is
  // there because ImGui asserts on a zero-sized button.
  const bool clicked = ImGui::InvisibleButton("##row", ImVec2(std::max(W - 30 * s - 4 * s, 1.0f), 42 * s));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const bool playing = stationRowPlaying(media.currentStation ? &*media.currentStation : nullptr, station,
                                         media.player.current.kind == PlaybackKind::Radio);
  if (playing) list->AddRectFilled(p, ImVec2(p.x + W, p.y + 42 * s), styleColor(palette::accent, 0.14f), 8 * s);
  else if (hovered) list->AddRectFilled(p, ImVec2(p.x + W, p.y + 42 * s), styleColor(ImVec4(1, 1, 1, 1), 0.05f), 8 * s);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

  const float limit = W - 30 * s - 20 * s;
  const std::string name = ellipsize(station.name, limit);
  list->AddText(ImVec2(p.x + 10 * s, p.y + 4 * s), styleColor(playing ? palette::accent : palette::text, 1),
                name.c_str());
  // The line is drawn at 0.86 of the font size, so a text 1.1 * limit wide at full size takes
  // about 0.95 * limit here.
  const std::string detail = ellipsize(stationRowDetail(station, true), 1.1f * limit);
  const float small = 0.86f * fs;
  list->AddText(fontForPixels(small), small, ImVec2(p.x + 10 * s, p.y + 0.52f * 42 * s), styleColor(palette::muted, 1),
                detail.c_str());

  ImGui::SetCursorScreenPos(ImVec2(p.x + W - 30 * s, p.y + 6 * s));
  const bool favorite = media.isFavorite(station.url);
  if (roundIconButton("##fav", favorite ? IconStarFilled : IconStar, 30 * s, favorite,
                      tr(favorite ? "Aus Favoriten entfernen" : "Zu Favoriten")))
    media.toggleFavorite(station);
  // The star has moved the cursor, so it is set to the row's end by hand; the empty item makes
  // ImGui count that position into the list's height.
  ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 44 * s));
  ImGui::Dummy(ImVec2(0, 0));
  if (clicked) media.playStation(station);
  ImGui::PopID();
  return clicked;
}

}  // namespace quor
