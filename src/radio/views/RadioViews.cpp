// Index:
// [SECTION] Helpers
// [SECTION] View switch
// [SECTION] Favourites
// [SECTION] Recently heard
// [SECTION] Station search
// [SECTION] Station table
// [SECTION] Context menu and groups

#include "radio/views/RadioViews.h"

#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "ui/Icons.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quor {

// Draws the favourites, recently heard and search views and hands each row list to one shared
// table. Everything runs once per frame from drawRadioView, which stores the frame's surroundings
// before a view reads them. The filter and search choices live in the object, so they outlast a
// change of view. The favourites are filtered anew each frame, while search results are copied
// once per finished search. Most row clicks are only marked inside the table and carried out after
// it; the context menu acts at once.
char newGroupText[96] = {};

// [SECTION] Helpers

namespace {

const ImVec4 kReachable(0.42f, 0.86f, 0.60f, 1.0f);
// Also the colour of the message when the station list cannot be reached.
const ImVec4 kUnreachable(1.0f, 0.72f, 0.36f, 1.0f);
const ImVec4 kPlaying(0.416f, 0.659f, 1.0f, 1.0f);

// Keeps the order of the options. The values go in by position, so the braces must follow the
// field order of ComboItem.
std::vector<ComboItem> comboItems(const std::vector<FilterOption>& options) {
  std::vector<ComboItem> items;
  items.reserve(options.size());
  for (const FilterOption& o : options) items.push_back({o.key, o.label, o.stationCount});
  return items;
}

// The colour is taken by value, so the constants stay as they are. With a style alpha of 0.5 and a
// factor of 0.6, an opaque colour comes back with an alpha of 0.3.
ImVec4 withStyleAlpha(ImVec4 color, float factor = 1) {
  color.w *= factor * ImGui::GetStyle().Alpha;
  return color;
}

// Moves the cursor down so a line of text sits in the middle of a row.
void centreLineInRow(float rowHeight) {
  // The cursor of a fresh cell already stands one cell padding below the row's top, so that much
  // is taken off again. A row of 30 with a line of 16 and a padding of 2 moves the cursor by 7 - 2
  // = 5. A line too tall for the row stays where it is.
  const float pad = ImGui::GetStyle().CellPadding.y;
  const float offset = (rowHeight - ImGui::GetTextLineHeight()) / 2 - pad;
  if (offset > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + offset);
}

// The check's result mark, a filled disc on the text line. Drawn as a shape:
// the glyph would come from whatever system font has it, a large disc with
// one and a speck with another.
void reachabilityMark(const ImVec4& colour) {
  const float h = ImGui::GetTextLineHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves a square as high as the line. It is the last item afterwards, which lets the caller
  // ask IsItemHovered for its tooltip.
  ImGui::Dummy(ImVec2(h, h));
  ImGui::LogText("●");  // a copied view still reads the mark
  // The shape goes straight to the draw list and takes no space itself. For a line height of 20
  // the disc has a radius of 6 around the middle of the square.
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + 0.5f * h, at.y + 0.5f * h), 0.3f * h,
                                              ImGui::GetColorU32(withStyleAlpha(colour)));
}

}  // namespace

// [SECTION] View switch

void RadioViews::drawRadioView(MediaController& media, int view, const RadioViewFrame& frame,
                               RadioViewActions& actions) {
  // Must come first: the editor and the views read scale, search text and favicon lookup from
  // here. The search text is only a view, so the caller's string has to live until this call
  // returns.
  frame_ = frame;
  // Drawn before the views, so an editor opened by a click below appears in the next frame.
  if (stationEditorOpen) drawStationEditor(media);
  // Each view keeps its own table state: the favourites' table has a column
  // more, and a shared one would carry its widths over.
  ImGui::PushID(view);
  // An unknown view number draws nothing, and the id pushed above is still popped.
  switch (view) {
    case kRadioViewFavorites:
      drawFavorites(media, actions);
      break;
    case kRadioViewRecent:
      drawRecent(media);
      break;
    case kRadioViewSearch:
      drawSearch(media);
      break;
    default:
      break;
  }
  ImGui::PopID();
}

// [SECTION] Favourites

void RadioViews::drawFavorites(MediaController& media, RadioViewActions& actions) {
  const float s = frame_.scale;
  const std::vector<Station>& favorites = media.stations.favorites;

  // Without a favourite the editor starts empty, except for the group, which it takes from the
  // current group filter.
  if (iconTextButton(tr("Sender hinzufügen"), IconPlus)) openStationEditor(std::nullopt);
  ImGui::SameLine();
  if (ImGui::Button(tr("Importieren …"))) {
    // Only a request: the window reads the flags after the call and does the work. The context is
    // empty while all groups are shown.
    actions.importStations = true;
    actions.dialogContext = groupFilter;
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(favorites.empty());
  if (ImGui::Button(tr("Exportieren …"))) actions.exportStations = true;
  ImGui::EndDisabled();
  ImGui::SameLine();
  // Read once, so the disabled state and the label agree within a frame even if the check ends in
  // between.
  const bool checking = stationCheck.running.load();
  ImGui::BeginDisabled(checking);
  // The part from "###" on alone makes the id, so the button stays the same item while its text
  // changes.
  const std::string checkLabel =
      std::string(checking ? tr("Prüfe …") : tr("Erreichbarkeit prüfen")) + "###stationcheck";
  if (ImGui::Button(checkLabel.c_str())) {
    // The check gets its own list of addresses, independent of later changes to the favourites.
    std::vector<std::string> urls;
    urls.reserve(favorites.size());
    for (const Station& f : favorites) urls.push_back(f.url);
    stationCheck.start(std::move(urls));
  }
  ImGui::EndDisabled();

  ImGui::SameLine(0, 20 * s);
  ImGui::SetNextItemWidth(170 * s);
  const std::vector<std::string> groups = distinctGroups(favorites);
  if (ImGui::BeginCombo("##group", groupFilter.empty() ? tr("Alle Gruppen") : groupFilter.c_str())) {
    // An empty filter stands for all groups, which is why this entry clears it.
    if (ImGui::Selectable(tr("Alle Gruppen"), groupFilter.empty())) groupFilter.clear();
    for (const std::string& g : groups)
      if (ImGui::Selectable(g.c_str(), g == groupFilter)) groupFilter = g;
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(170 * s);
  // The order must match the kFavSort constants 0 to 3, because the combo stores the chosen index
  // in favSort.
  const char* sorts[] = {tr("Eigene Reihenfolge"), tr("Name"), tr("Zuletzt gehört"), tr("Meistgehört")};
  ImGui::Combo("##sort", &favSort, sorts, 4);

  const std::vector<FilterOption> countries = favoriteCountryOptions(favorites, media.stationFilters.countries());
  const std::vector<FilterOption> genres = favoriteGenreOptions(favorites);
  if (!countries.empty() || !genres.empty()) {
    // The text typed to narrow the list sits in the same buffer as that of the search view's
    // country combo; the genre combos share theirs too.
    searchableCombo("##fcountry", tr("Alle Länder"), comboItems(countries), favCountry, 160 * s, countryFilterText,
                    false);
    ImGui::SameLine();
    searchableCombo("##fgenre", tr("Alle Stilrichtungen"), comboItems(genres), favGenre, 170 * s, genreFilterText,
                    false);
  }

  // Gathered in one place because the same choices decide both which rows are shown and, further
  // down, whether they may be dragged.
  FavoriteFilter filter;
  filter.group = groupFilter;
  filter.country = favCountry;
  filter.genre = favGenre;
  filter.search = std::string(frame_.searchText);
  filter.sort = favSort;
  const std::vector<Station> shown = shownFavorites(favorites, filter);

  ImGui::Dummy(ImVec2(0, 2 * s));
  // Two cases end here: there are no favourites yet, or the filter lets none through. Each has its
  // own message.
  if (shown.empty()) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(favorites.empty()
                               ? tr("Noch keine Favoriten. Suche Sender unter „Sender suchen“ und markiere sie mit "
                                    "dem Stern – oder importiere eine M3U/PLS-Liste.")
                               : tr("Keine Treffer."));
    ImGui::PopTextWrapPos();
    return;
  }
  // Dragging sends row indices as list positions, so it is allowed only when the two are the same.
  drawStationTable(media, shown, true, favoritesReorderable(filter));
}

// [SECTION] Recently heard

void RadioViews::drawRecent(MediaController& media) {
  const float s = frame_.scale;
  ImGui::BeginDisabled(media.stations.recent.empty());
  if (ImGui::Button(tr("Verlauf leeren"))) media.clearRecent();
  ImGui::EndDisabled();
  ImGui::Dummy(ImVec2(0, 2 * s));
  // Asked again after the button, so a list emptied by the click shows the message in the same
  // frame.
  if (media.stations.recent.empty()) {
    ImGui::TextUnformatted(tr("Noch keine Sender gehört."));
    return;
  }
  // A copy: playing a station reorders the recent list.
  const std::vector<Station> rows = media.stations.recent;
  // No group column, no reachability marks and no dragging here.
  drawStationTable(media, rows, false, false);
}

// [SECTION] Station search

void RadioViews::startStationSearch(MediaController& media) {
  // Takes the choices as they stand now; a later change of a field has no effect until this runs
  // again.
  media.stationSearch.start(
      makeStationSearchQuery(searchName, searchCountry, searchGenre, searchBitrateIndex, searchOrder));
  searchStarted = true;
}

void RadioViews::drawSearch(MediaController& media) {
  const float s = frame_.scale;
  media.stationFilters.load(uiIsGerman());
  // The first time the view is drawn it searches by itself, so it does not open empty.
  // startStationSearch sets the flag, which keeps this from running every frame and from
  // overwriting the user's country again.
  if (!searchStarted) {
    if (uiIsGerman()) searchCountry = "DE";
    startStationSearch(media);
  }

  // Collected with |= rather than ||, since || would skip drawing the widgets after the first one
  // that reports a change. However many report one, a single search starts.
  bool search = false;
  ImGui::SetNextItemWidth(220 * s);
  // Returns true on Enter only, so typing a name does not start a search at every letter.
  search |= ImGui::InputTextWithHint("##sname", tr("Sendername"), searchName, sizeof searchName,
                                     ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  search |= searchableCombo("##scountry", tr("Alle Länder"), comboItems(media.stationFilters.countries()),
                            searchCountry, 160 * s, countryFilterText, false);
  ImGui::SameLine();
  search |= searchableCombo("##sgenre", tr("Alle Stilrichtungen"), comboItems(media.stationFilters.genres()),
                            searchGenre, 170 * s, genreFilterText, true);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(130 * s);
  // searchBitrateIndex is a position in minBitrateChoices, not a bit rate; 0 is the entry for any
  // rate.
  const std::string preview = bitrateChoiceLabel(static_cast<size_t>(searchBitrateIndex));
  // "≥" lies outside the characters every font bake holds.
  noteShownText(preview);
  if (ImGui::BeginCombo("##srate", preview.c_str())) {
    for (size_t i = 0; i < minBitrateChoices.size(); ++i) {
      const std::string label = bitrateChoiceLabel(i);
      noteShownText(label);
      if (ImGui::Selectable(label.c_str(), static_cast<size_t>(searchBitrateIndex) == i)) {
        searchBitrateIndex = static_cast<int>(i);
        search = true;
      }
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(110 * s);
  // The chosen position is stored in searchOrder and handed to makeStationSearchQuery as it is, so
  // the order of these entries matters.
  const char* orders[] = {tr("Beliebt"), tr("Name"), tr("Bitrate")};
  search |= ImGui::Combo("##sorder", &searchOrder, orders, 3);
  ImGui::SameLine();
  search |= iconTextButton(tr("Suchen"), IconSearch);
  if (search) startStationSearch(media);

  // Also brings lastSearchState up to date, on which the switch below relies. The results are
  // copied in the one frame that first sees the search ended, not in every frame.
  if (takeSearchState(media.stationSearch.state.load(), lastSearchState))
    stationResults = media.stationSearch.results();

  ImGui::Dummy(ImVec2(0, 2 * s));
  // While a new search runs (1), the old results are kept but not drawn. State 2 shows the
  // results, 3 the error.
  switch (lastSearchState) {
    case 1:
      ImGui::TextUnformatted(tr("Suche läuft …"));
      break;
    case 2:
      if (stationResults.empty()) ImGui::TextUnformatted(tr("Keine MP3-Sender gefunden."));
      else drawStationTable(media, stationResults, false, false);
      break;
    case 3: {
      ImGui::TextColored(withStyleAlpha(kUnreachable), "%s", tr("Senderliste nicht erreichbar."));
      const std::string error = trMessage(media.stationSearch.error());
      hintText(error.c_str());
      hintText(tr("Prüfe die Internetverbindung und suche dann noch einmal. Deine Favoriten spielen auch ohne die Senderliste."));
      break;
    }
    default:
      break;
  }
}

// [SECTION] Station table

void RadioViews::drawStationTable(MediaController& media, const std::vector<Station>& rows, bool favoritesMode,
                                  bool reorderable) {
  const float s = frame_.scale;
  const float rowHeight = 30 * s;
  const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
  // The count must equal the columns set up below: icon, name, country, genre, plays and star make
  // 6, the group makes 7. When BeginTable returns false, EndTable must not be called, hence the
  // plain return.
  if (!ImGui::BeginTable("##stations", favoritesMode ? 7 : 6, flags)) return;
  // Keeps the header row in place while the rows scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn("##icon", ImGuiTableColumnFlags_WidthFixed, 34 * s);
  // The stretch columns share what the two fixed ones leave, by weight. With the group the weights
  // add up to 5.85, so the name starts with 2.2 / 5.85, about 38 percent; without it they add up
  // to 4.95 and the name gets about 44 percent.
  ImGui::TableSetupColumn(trColumn("Sender").c_str(), ImGuiTableColumnFlags_WidthStretch, 2.2f);
  if (favoritesMode) ImGui::TableSetupColumn(tr("Gruppe"), ImGuiTableColumnFlags_WidthStretch, 0.9f);
  ImGui::TableSetupColumn(tr("Land · Bitrate"), ImGuiTableColumnFlags_WidthStretch, 0.9f);
  ImGui::TableSetupColumn(tr("Genre"), ImGuiTableColumnFlags_WidthStretch, 1.4f);
  ImGui::TableSetupColumn(tr("Gehört"), ImGuiTableColumnFlags_WidthStretch, 0.45f);
  ImGui::TableSetupColumn("##star", ImGuiTableColumnFlags_WidthFixed, 34 * s);
  ImGui::TableHeadersRow();

  // Marked while drawing, carried out once the table has ended.
  std::optional<Station> play;
  std::optional<Station> toggle;
  // -1 means that nothing was dropped in this frame.
  int moveFrom = -1, moveTo = -1;
  // Also guards the access to currentStation in the rows, which may hold no value.
  const bool radioPlaying = media.player.current.kind == PlaybackKind::Radio && media.currentStation.has_value();
  const float iconSide = 26 * s;
  const float rounding = 4 * s;

  ImGuiListClipper clipper;
  // Only rows in sight are drawn. The clipper works out their positions from this height, so each
  // row has to be exactly that high, whatever its cells contain.
  clipper.Begin(static_cast<int>(rows.size()), rowHeight);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const Station& station = rows[static_cast<size_t>(i)];
      // Directory names come in any script: their characters join the next bake.
      noteShownText(station.name);
      noteShownText(station.tags);
      noteShownText(station.group);
      ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
      // The ids inside a row, such as "##fav" and "##sctx", are the same in all rows; the index
      // keeps them apart.
      ImGui::PushID(i);
      // Counted up rather than fixed, because the group column shifts those after it.
      int column = 0;

      ImGui::TableSetColumnIndex(column++);
      {
        const float pad = ImGui::GetStyle().CellPadding.y;
        // Centres the icon like the text lines: at scale 1 it is (30 - 26) / 2 = 2 less the cell
        // padding, and never upwards.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (rowHeight - iconSide) / 2 - pad));
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 max(min.x + iconSide, min.y + iconSide);
        ImDrawList* list = ImGui::GetWindowDrawList();
        // The lookup may be unset and stations may have no favicon; both give 0, as does a picture
        // that is not there yet, and the radio icon is drawn instead.
        const unsigned texture = frame_.favicon && !station.favicon.empty() ? frame_.favicon(station.favicon) : 0;
        if (texture != 0) {
          // Widened to pointer size first, since the texture name is narrower than a pointer on
          // 64-bit systems.
          const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture));
          // With 4 * s this holds only for scales below 0.125, where the corners would not be
          // visible.
          if (rounding < 0.5f) list->AddImage(id, min, max);
          else list->AddImageRounded(id, min, max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, rounding);
        } else {
          list->AddRectFilled(min, max, ImGui::GetColorU32(withStyleAlpha(ImVec4(1, 1, 1, 1), 0.05f)), rounding);
          drawIcon(list, IconRadio, (min.x + max.x) / 2, (min.y + max.y) / 2, 0.55f * iconSide,
                   ImGui::GetColorU32(withStyleAlpha(ImVec4(0.663f, 0.702f, 0.839f, 1), 0.6f)), 1.4f * s);
        }
        // Drawing into the list takes no room in the cell, so the space is reserved here.
        ImGui::Dummy(ImVec2(iconSide, iconSide));
      }

      ImGui::TableSetColumnIndex(column++);
      {
        const float pad = ImGui::GetStyle().CellPadding.y;
        const float height = rowHeight - 6 * s;
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (rowHeight - height) / 2 - pad));
        // Compared by address, so the playing station is marked in each of the three views.
        const bool playing = radioPlaying && media.currentStation->url == station.url;
        if (playing) ImGui::PushStyleColor(ImGuiCol_Text, withStyleAlpha(kPlaying));
        ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0, 0.5f));
        // The name cut to its column ends in "…"; the id stays the same at any width.
        const std::string label = (station.name.empty() ? std::string() : ellipsize(station.name, ImGui::GetContentRegionAvail().x)) + "###name";
        // The row's click area covers all columns; allowing overlap lets the star button on top of
        // it still get its clicks.
        if (ImGui::Selectable(label.c_str(), station.url == selectedStationUrl,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                                  ImGuiSelectableFlags_AllowItemOverlap,
                              ImVec2(0, height))) {
          selectedStationUrl = station.url;
          // The first click of a double click has already selected the row, the second one plays
          // it.
          if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) play = station;
        }
        ImGui::PopStyleVar();
        // Popped before the context menu is drawn, which would otherwise take on the playing
        // colour.
        if (playing) ImGui::PopStyleColor();
        // Refers to the last item, so no other widget may come between the selectable and this
        // check; the same goes for the drag source and target below.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
          selectedStationUrl = station.url;
          ImGui::OpenPopup("##sctx");
        }
        if (reorderable) {
          if (ImGui::BeginDragDropSource()) {
            // ImGui copies the payload, so a local variable is enough. It holds the row's index,
            // which is its list position here.
            const int32_t index = i;
            ImGui::SetDragDropPayload("QV_STATION", &index, sizeof index);
            ImGui::TextUnformatted(station.name.c_str());
            ImGui::EndDragDropSource();
          }
          if (ImGui::BeginDragDropTarget()) {
            if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("QV_STATION")) {
              // The size is checked before the bytes are copied into the integer.
              if (payload->DataSize == sizeof(int32_t)) {
                int32_t from = 0;
                std::memcpy(&from, payload->Data, sizeof from);
                moveFrom = from;
                moveTo = i;
              }
            }
            ImGui::EndDragDropTarget();
          }
        }
        // Opened and drawn under the same pushed row index; with different ids the popup would not
        // be found.
        if (ImGui::BeginPopup("##sctx")) {
          // The menu can change the station lists while rows are still being drawn. The rows must
          // therefore not be the controller's own lists: favourites and recent pass copies, the
          // search its own results.
          drawStationContextMenu(media, station);
          ImGui::EndPopup();
        }
      }

      if (favoritesMode) {
        ImGui::TableSetColumnIndex(column++);
        centreLineInRow(rowHeight);
        fittedText(station.group);
      }
      ImGui::TableSetColumnIndex(column++);
      centreLineInRow(rowHeight);
      fittedText(stationRowDetail(station, false));

      ImGui::TableSetColumnIndex(column++);
      centreLineInRow(rowHeight);
      fittedText(station.tags);
      // The cell may be too narrow for all tags, so the tooltip gives them in full. The "%s" keeps
      // a percent sign in a tag from being read as a format.
      if (!station.tags.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", station.tags.c_str());

      ImGui::TableSetColumnIndex(column++);
      centreLineInRow(rowHeight);
      // A station never played leaves the cell blank instead of showing 0.
      if (station.playCount > 0) ImGui::Text("%d×", static_cast<int>(station.playCount));

      ImGui::TableSetColumnIndex(column++);
      // 0 means no check result, 1 still waiting, 2 reachable, anything else not. Other tables
      // show the star throughout; among the favourites a result takes its place.
      const int check = favoritesMode ? stationCheck.stateOf(station.url) : 0;
      if (check == 0) {
        const float pad = ImGui::GetStyle().CellPadding.y;
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (rowHeight - 24 * s) / 2 - pad));
        const bool favorite = media.isFavorite(station.url);
        if (roundIconButton("##fav", favorite ? IconStarFilled : IconStar, 24 * s, favorite,
                            favorite ? tr("Aus Favoriten entfernen") : tr("Zu Favoriten")))
          toggle = station;
      } else {
        centreLineInRow(rowHeight);
        if (check == 1) {
          ImGui::TextUnformatted("…");
        } else {
          reachabilityMark(check == 2 ? kReachable : kUnreachable);
          if (check != 2 && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Nicht erreichbar"));
        }
      }
      ImGui::PopID();
    }
  }
  ImGui::EndTable();

  if (play) media.playStation(*play);
  if (toggle) media.toggleFavorite(*toggle);
  // Dropping a row on itself changes nothing. Dragging row 4 onto row 1 calls moveFavorite(4, 1).
  if (moveFrom >= 0 && moveTo >= 0 && moveFrom != moveTo)
    media.moveFavorite(static_cast<size_t>(moveFrom), static_cast<size_t>(moveTo));
}

// [SECTION] Context menu and groups

void RadioViews::drawStationContextMenu(MediaController& media, const Station& station) {
  const float s = frame_.scale;
  if (ImGui::MenuItem(tr("Abspielen"))) media.playStation(station);
  // Goes by address, so a search result or recent row that is also a favourite gets the full menu.
  if (media.isFavorite(station.url)) {
    if (ImGui::MenuItem(tr("Bearbeiten …"))) {
      // Takes the stored favourite rather than the row's copy. Without a break the last one with
      // the address counts, the same that buildEditedStation starts from.
      std::optional<Station> favorite;
      for (const Station& f : media.stations.favorites)
        if (f.url == station.url) favorite = f;
      if (favorite) openStationEditor(favorite);
    }
    if (ImGui::BeginMenu(tr("Gruppe"))) {
      // The favourite's group, not the row's copy: the row may be a search result.
      std::string current;
      for (const Station& f : media.stations.favorites) {
        if (f.url == station.url) {
          current = f.group;
          break;
        }
      }
      if (ImGui::MenuItem(tr("Ohne Gruppe"), nullptr, current.empty())) setStationGroup(media, station, "");
      // distinctGroups returns a list of its own, so changing a favourite inside the loop does not
      // disturb it.
      for (const std::string& g : distinctGroups(media.stations.favorites))
        if (ImGui::MenuItem(g.c_str(), nullptr, g == current)) setStationGroup(media, station, g);
      ImGui::Separator();
      ImGui::SetNextItemWidth(160 * s);
      // Takes effect on Enter and ignores an empty text; taking a station out of its group has its
      // own entry above.
      if (ImGui::InputTextWithHint("##ng", tr("Neue Gruppe"), newGroupText, sizeof newGroupText,
                                   ImGuiInputTextFlags_EnterReturnsTrue) &&
          newGroupText[0] != 0) {
        setStationGroup(media, station, newGroupText);
        // The buffer outlives the menu and serves all stations, so the text would otherwise turn
        // up for the next one.
        newGroupText[0] = 0;
        // An input field does not close the menu by itself, as a menu item does.
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndMenu();
    }
    if (ImGui::MenuItem(tr("Aus Favoriten entfernen"))) media.removeFavorite(station.url);
  } else if (ImGui::MenuItem(tr("Zu Favoriten"))) {
    // Only reached when the station is no favourite, so toggling adds it.
    media.toggleFavorite(station);
  }
  ImGui::Separator();
  if (ImGui::MenuItem(tr("Stream-Adresse kopieren"))) ImGui::SetClipboardText(station.url.c_str());
}

// Changes a copy of the stored favourite, not the row passed in, so that its other fields keep
// their current values. It returns right after the update, since the loop must not go on over a
// list that may have changed; an address that is no favourite does nothing.
void RadioViews::setStationGroup(MediaController& media, const Station& station, const std::string& group) {
  for (const Station& f : media.stations.favorites) {
    if (f.url != station.url) continue;
    Station changed = f;
    changed.group = group;
    media.updateFavorite(station.url, changed);
    return;
  }
}

}  // namespace quor
