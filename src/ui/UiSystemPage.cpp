// The settings page System: frame rate and render resolution, the background
// saver, window options, the interface language, the shortcut table and, in
// portable mode, where the data lies.
#include "app/base/Folders.h"
#include "app/base/Settings.h"
#include "app/base/Translation.h"
#include "ui/SettingsPages.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quor {

namespace {

// Draws one settings page straight from the live settings: the widgets write into the settings
// object as they are used, so there is no separate apply step. What the page cannot do by itself,
// such as switching to full screen, is raised as a flag in the actions for the caller. German
// source texts double as the lookup keys for translation, which is why the shortcut table stores
// them raw and translates while drawing.
struct Shortcut {
  const char* key;
  // True where the key's name is a word that differs by language; letters and signs such as F11
  // are shown as they stand.
  bool translatedKey;
  const char* action;
};

// The size is repeated as the loop bound in drawSystemPage, so a new entry means changing both
// numbers.
constexpr Shortcut kShortcuts[19] = {
    {"S", false, "Einstellungen"},
    {"V", false, "Visualisierungen"},
    {"Leertaste", true, "Nächster Modus"},
    {"Pfeiltasten", true, "Modus / Kategorie"},
    {"1\u20139", false, "Modus der Kategorie"},
    {"R", false, "Ansicht zurücksetzen"},
    {"Umschalt+Pfeile", true, "Spulen ±10 s (auch im Radio)"},
    {"H", false, "Messwerte"},
    {"M", false, "Musik-Bibliothek"},
    {"K", false, "Abspielen / Pause"},
    {", .", false, "Titel zurück / weiter"},
    {"+ \u2212", false, "Lautstärke"},
    {"P", false, "Nächste Palette"},
    {"F11", false, "Vollbild"},
    {"F12", false, "Screenshot"},
    {"T", false, "Immer im Vordergrund"},
    {"Y", false, "Songtexte"},
    {"Z", false, "Schlaf-Timer"},
    {"U", false, "Uhr"},
};

}  // namespace

int runningModePercent(float renderScale, float autoFactor) {
  // The automatic factor may not push the result below 0.4, unless the user's own scale is lower
  // still. A scale of 0.75 with factor 0.5 gives 0.375, which is raised to 0.4 and shown as 40.
  const float shown = std::max(renderScale * autoFactor, std::min(renderScale, 0.4f));
  return static_cast<int>(std::lround(100.0 * static_cast<double>(shown)));
}

void Ui::drawSystemPage(UiContext& context, UiActions& actions) {
  Settings& st = context.settings;
  const float s = uiScale;
  const float x = 150 * s;
  // The width of a checkbox square plus its gap, so help texts line up with the checkbox's label.
  const float checkIndent = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;

  sectionTitle(tr("Leistung"));
  labelRow(tr("Bildrate"), x);
  {
    const char* items[4] = {tr("VSync (wie der Monitor)"), "30 FPS", "60 FPS", "120 FPS"};
    // A stored value outside 0 to 3 would index past the array. The clamp serves the preview only;
    // the setting itself changes when an entry is picked.
    const int current = std::clamp(st.fps_mode, 0, 3);
    if (ImGui::BeginCombo("##fps", items[current])) {
      for (int i = 0; i < 4; ++i)
        if (ImGui::Selectable(items[i], st.fps_mode == i)) st.fps_mode = i;
      ImGui::EndCombo();
    }
  }
  labelRow(tr("Render-Auflösung"), x);
  {
    // The slider works in percent while the setting is a fraction, 0.75 showing as 75. It is
    // written back only on a change, so mere drawing cannot alter it by rounding.
    float v = st.render_scale * 100;
    if (valueSliderFloat("##scale", &v, 50, 100, "%.0f %%")) st.render_scale = v / 100;
  }
  helpText(tr("Weniger Pixel = weniger GPU-Last. Die Leuchteffekte sehen auch bei 75 % fast gleich aus."), x);
  ImGui::Checkbox(tr("Auflösung automatisch anpassen"), &st.auto_resolution);
  helpText(tr("Schafft die Grafikkarte einen aufwendigen Modus nicht flüssig, rendert Quorvant ihn kleiner – jeder "
              "Modus merkt sich seine Stufe, leichte bleiben scharf."),
           checkIndent);
  // A negative time means there is no measurement to show.
  if (st.auto_resolution && context.gpuMs >= 0) {
    char text[160];
    formatCut(text, sizeof text, tr("Laufender Modus: %.1f ms pro Bild auf der Grafikkarte, %d %% Auflösung"),
              static_cast<double>(context.gpuMs), runningModePercent(st.render_scale, context.renderScale));
    helpText(text, checkIndent);
  }
  ImGui::Checkbox(tr("Sparmodus im Hintergrund"), &st.background_saver);
  helpText(tr("Ohne Fokus – etwa während du spielst – läuft Quorvant mit 30 FPS, bei Stille mit 15 FPS."), checkIndent);

  sectionTitle(tr("Fenster"));
  {
    // Measured once before the first checkbox so both rows share the same second column: a cursor
    // at 20 with 500 available puts it at 270.
    const float second = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x / 2;
    ImGui::Checkbox(tr("Immer im Vordergrund"), &st.always_on_top);
    ImGui::SameLine(second);
    ImGui::Checkbox(tr("Rahmenlos"), &st.borderless);
    ImGui::Checkbox(tr("FPS/BPM anzeigen"), &st.show_hud);
    ImGui::SameLine(second);
    ImGui::Checkbox(tr("Startbildschirm zeigen"), &st.show_splash);
  }
  if (ImGui::Button(context.fullscreen ? tr("Vollbild beenden") : tr("Vollbild"))) actions.toggleFullscreen = true;

  sectionTitle(tr("Sprache"));
  ImGui::SetNextItemWidth(225 * s);
  {
    const char* items[3] = {tr("Automatisch"), "Deutsch", "English"};
    const int current = std::clamp(st.language, 0, 2);
    if (ImGui::BeginCombo("##lang", items[current])) {
      for (int i = 0; i < 3; ++i) {
        // Picking the language already in use does nothing, so the language is applied only on a
        // real change.
        if (ImGui::Selectable(items[i], st.language == i) && st.language != i) {
          st.language = i;
          applyUiLanguage(i);
        }
      }
      ImGui::EndCombo();
    }
  }

  sectionTitle(tr("Tastenkürzel"));
  // Each shortcut fills two of the four cells, key then action, so two shortcuts share a row and
  // the 19 entries end in a half-filled tenth row.
  if (ImGui::BeginTable("##keys", 4, ImGuiTableFlags_SizingStretchProp)) {
    for (int i = 0; i < 19; ++i) {
      const Shortcut& row = kShortcuts[i];
      ImGui::TableNextColumn();
      ImGui::TextColored(palette::accent, "%s", row.translatedKey ? tr(row.key) : row.key);
      ImGui::TableNextColumn();
      ImGui::TextColored(palette::muted, "%s", tr(row.action));
    }
    ImGui::EndTable();
  }

  if (isPortable()) {
    ImGui::Dummy(ImVec2(0, 6 * s));
    // The cast is needed where u8string yields char8_t. The temporary path string lives until the
    // end of this statement, by which time its bytes are copied into the line.
    const std::string line = std::string(tr("Portable Version – alle Daten liegen in:")) + " " +
                             reinterpret_cast<const char*>(dataDir().u8string().c_str());
    hintText(line.c_str());
  }
}

}  // namespace quor
