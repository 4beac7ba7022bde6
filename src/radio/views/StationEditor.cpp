// The station editor: a small window that adds a favourite by its stream
// address or edits a favourite's name, address, group and genre.

#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "radio/views/RadioViews.h"
#include "ui/UiFonts.h"
#include "ui/WidgetKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace quor {

// Fills the input buffers from a favourite or from nothing, then lets them be edited frame by
// frame until saving or cancelling closes the window. The address the favourite had on opening is
// remembered apart from the typed one, because it is the key under which the change is stored. A
// new station starts with the group the favourites are filtered by. Each frame draws the fields
// first and checks the address afterwards, so the buttons follow the latest input.
void RadioViews::openStationEditor(const std::optional<Station>& favorite) {
  stationEditorOpen = true;
  editorAppearing = true;
  editorIsNew = !favorite.has_value();
  const Station empty;
  const Station& s = favorite ? *favorite : empty;
  editorOriginalUrl = favorite ? s.url : std::string();
  copyToBuffer(editorName, sizeof editorName, s.name);
  copyToBuffer(editorUrl, sizeof editorUrl, s.url);
  copyToBuffer(editorGroup, sizeof editorGroup, favorite ? s.group : groupFilter);
  copyToBuffer(editorTags, sizeof editorTags, s.tags);
}

// Each buffer is read up to its terminating zero. The order must match the members of
// StationEditorFields, as the values go in by position.
StationEditorFields RadioViews::editorFields() const {
  return {editorName, editorUrl, editorGroup, editorTags};
}

void RadioViews::drawStationEditor(MediaController& media) {
  const float s = frame_.scale;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The window's middle is placed at half the width and 45 percent of the height, at 960, 486 on a
  // display of 1920 by 1080. It is forced only in the first frame after opening, so the window can
  // be moved later.
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.45f),
                          editorAppearing ? ImGuiCond_Always : ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  editorAppearing = false;
  ImGui::SetNextWindowSizeConstraints(ImVec2(520 * s, 0), ImVec2(520 * s, FLT_MAX));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  const bool shown = ImGui::Begin("##stationeditor", &stationEditorOpen, flags);
  // ImGui wants End after each Begin, even when nothing is shown.
  if (!shown) {
    ImGui::End();
    return;
  }
  clampWindowToDisplay();
  // Above the library window even after a click into it.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  if (uiFonts().large) ImGui::PushFont(uiFonts().large);
  ImGui::TextUnformatted(editorIsNew ? tr("Sender hinzufügen") : tr("Sender bearbeiten"));
  if (uiFonts().large) ImGui::PopFont();
  separatorLine();
  ImGui::Dummy(ImVec2(0, 4 * s));

  const std::vector<Station>& favorites = media.stations.favorites;
  const float fieldX = 110 * s;
  // Puts the text in front and lets the next field start at fieldX and reach the right edge.
  auto label = [&](const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(fieldX);
    ImGui::SetNextItemWidth(-FLT_MIN);
  };
  label(tr("Name"));
  ImGui::InputText("##name", editorName, sizeof editorName);
  label(tr("Stream-URL"));
  ImGui::InputTextWithHint("##url", "https://…", editorUrl, sizeof editorUrl);
  label(tr("Gruppe"));
  // Replaces the width set by label, leaving room for the arrow button beside the field.
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 34 * s);
  ImGui::InputText("##group", editorGroup, sizeof editorGroup);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##groups", "", ImGuiComboFlags_NoPreview)) {
    // Picking a group only fills the text field, so a new name can still be typed.
    for (const std::string& g : distinctGroups(favorites))
      if (ImGui::Selectable(g.c_str())) copyToBuffer(editorGroup, sizeof editorGroup, g);
    ImGui::EndCombo();
  }
  label(tr("Genre"));
  ImGui::InputTextWithHint("##tags", tr("z. B. jazz, news"), editorTags, sizeof editorTags);

  const StationUrlCheck check = checkStationUrl(editorUrl, favorites, editorIsNew, editorOriginalUrl);
  const ImVec4 error(1.0f, 0.72f, 0.36f, ImGui::GetStyle().Alpha);
  // An empty field gets no message, though saving stays disabled for it.
  if (!check.url.empty() && !check.valid)
    ImGui::TextColored(error, "%s", tr("Die Adresse muss mit http:// oder https:// beginnen."));
  if (check.duplicate) ImGui::TextColored(error, "%s", tr("Diesen Sender gibt es schon in den Favoriten."));
  hintText(tr("Nur MP3-Streams. Adressen von .m3u/.pls-Listen gehen auch – Quorvant holt sich den Stream daraus."));
  ImGui::Dummy(ImVec2(0, 4 * s));

  ImGui::BeginDisabled(!check.valid || check.duplicate);
  if (ImGui::Button(tr("Speichern"))) {
    const Station station = buildEditedStation(favorites, editorIsNew, editorOriginalUrl, editorFields());
    // The update goes by the original address, since the typed one may differ from it.
    if (editorIsNew) media.importFavorites({station}, station.group);
    else media.updateFavorite(editorOriginalUrl, station);
    stationEditorOpen = false;
  }
  ImGui::EndDisabled();
  // A duplicate can still be listened to; only saving is blocked.
  if (check.valid) {
    ImGui::SameLine();
    if (ImGui::Button(tr("Probehören"))) media.playStation(auditionStation(editorFields()));
  }
  ImGui::SameLine();
  // Nothing is stored, and the next opening overwrites the buffers.
  if (ImGui::Button(tr("Abbrechen"))) stationEditorOpen = false;
  ImGui::End();
}

}  // namespace quor
