// The settings page Klang: the ten-band equaliser with presets and its live
// response curve, loudness matching, and the transitions between titles.
#include "app/base/Settings.h"
#include "app/base/Translation.h"
#include "audio/Equalizer.h"
#include "audio/MediaController.h"
#include "render/ModeCatalogue.h"
#include "ui/SettingsPages.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace quor {

namespace {

// Edits the sound settings in place: equaliser gains, loudness matching and the transition mode. A
// preset is copied into eq_gains and its index kept in eq_preset; moving a band by hand sets the
// index to -1, which the combo shows as the user's own setting. The response curve is computed
// from the same gains on each frame, and since it is drawn before the band sliders it follows a
// drag one frame later. Controls that have no effect in the chosen mode are disabled or left out,
// while their values stay stored.
struct EqPreset {
  const char* name;
  EqGains gains;
};

// Gains in dB for the ten bands of kBandLabels, lowest first. The settings keep the row number, so
// a changed order would give a stored choice another name. The count 10 is repeated in the range
// check and the loop of the combo.
constexpr EqPreset kEqPresets[10] = {
    {"Neutral", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Mehr Bass", {6, 5, 4, 2, 0, 0, 0, 0, 0, 0}},
    {"Mehr Höhen", {0, 0, 0, 0, 0, 0, 1, 3, 5, 6}},
    {"Stimmen", {-3, -2, -1, 1, 3, 4, 3, 1, 0, -1}},
    {"Pop", {-1, 1, 3, 4, 2, 0, -1, -1, 1, 2}},
    {"Rock", {5, 4, 2, -1, -2, -1, 2, 3, 4, 4}},
    {"Elektronisch", {6, 5, 2, 0, -2, 0, 1, 2, 4, 5}},
    {"Jazz", {3, 2, 1, 2, -1, -1, 0, 1, 2, 3}},
    {"Klassik", {4, 3, 2, 1, -1, -1, 0, 2, 3, 4}},
    {"Leise hören", {6, 4, 2, 0, -1, -1, 0, 1, 3, 4}},
};

constexpr const char* kBandLabels[10] = {"31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};

// Runs through three colours along the curve: the first half blends a into b, the second b into c.
// At u = 0.25 t is 0.5, halfway from a to b; at u = 0.5 t restarts at 0 on b, so the colour does
// not jump.
ImU32 curveColor(const Color3& a, const Color3& b, const Color3& c, float u) {
  const Color3& from = u < 0.5f ? a : b;
  const Color3& to = u < 0.5f ? b : c;
  const float t = u < 0.5f ? 2 * u : 2 * u - 1;
  return ImGui::GetColorU32(
      ImVec4(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t, 1));
}

}  // namespace

void Ui::drawPlaybackPage(UiContext& context) {
  Settings& st = context.settings;
  const float s = uiScale;
  const float x = 150 * s;
  const float checkIndent = checkLabelIndent();

  sectionTitle(tr("Equalizer"));
  ImGui::Checkbox(tr("Equalizer einschalten"), &st.eq_enabled);
  helpText(tr("Gilt für den eingebauten Player und das Radio. Gegen Übersteuern senkt Quorvant den Pegel automatisch "
              "um die stärkste Anhebung."),
           checkIndent);

  ImGui::BeginDisabled(!st.eq_enabled);
  labelRow(tr("Voreinstellung"), x);
  ImGui::SetNextItemWidth(220 * s);
  // An index outside the table, -1 included, must not reach kEqPresets; it reads as a custom
  // setting.
  const bool known = st.eq_preset >= 0 && st.eq_preset < 10;
  if (ImGui::BeginCombo("##eqpreset", known ? tr(kEqPresets[st.eq_preset].name) : tr("Eigene"))) {
    for (int i = 0; i < 10; ++i) {
      if (ImGui::Selectable(tr(kEqPresets[i].name), st.eq_preset == i)) {
        st.eq_preset = i;
        st.eq_gains = kEqPresets[i].gains;
      }
    }
    ImGui::EndCombo();
  }

  // Response curve
  const float d = std::min(52 * s, ImGui::GetContentRegionAvail().x / 10);
  // The curve spans ten band columns of width d, so both line up; in a narrow window d shrinks
  // from 52 * s to a tenth of the room.
  const float W = 10 * d;
  {
    const float h = 54 * s;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(p, ImVec2(p.x + W, p.y + h), ImGui::GetColorU32(ImVec4(1, 1, 1, 0.03f)), 8 * s);
    const float middle = p.y + h / 2;
    list->AddLine(ImVec2(p.x + 6 * s, middle), ImVec2(p.x + W - 6 * s, middle), ImGui::GetColorU32(ImVec4(1, 1, 1, 0.08f)),
                  1.0f);
    // The palette index is checked before it is used on palettePresets; outside the presets the
    // three custom colours apply.
    const bool custom = st.palette < 0 || st.palette >= kPalettePresetCount;
    const Color3 a = custom ? st.custom_color_1 : palettePresets[st.palette].a;
    const Color3 b = custom ? st.custom_color_2 : palettePresets[st.palette].b;
    const Color3 c = custom ? st.custom_color_3 : palettePresets[st.palette].c;
    ImVec2 last;
    for (int i = 0; i <= 120; ++i) {
      const float u = static_cast<float>(i) / 120;
      // Logarithmic axis from 20 Hz to 20 kHz: u = 0.5 gives 20 * sqrt(1000), about 632 Hz.
      const float frequency = 20 * std::pow(1000.0f, u);
      const float t = st.eq_enabled ? equalizerResponseDb(st.eq_gains, frequency, 48000) : 0.0f;
      // 15 dB fills the half height less a margin of 4 * s, so +12 dB rises 18.4 * s above the
      // middle line. The clamp holds the curve in its box when the response goes beyond that.
      const ImVec2 point(p.x + 6 * s + u * (W - 12 * s), middle - (27 * s - 4 * s) * std::clamp(t / 15, -1.0f, 1.0f));
      if (i > 0) list->AddLine(last, point, curveColor(a, b, c, u), 2 * s);
      last = point;
    }
    // Draw list calls do not move the layout cursor, so this reserves the space the curve has
    // taken.
    ImGui::Dummy(ImVec2(W, h + 6 * s));
  }

  // Band columns
  {
    const float w = std::min(26 * s, d - 10 * s);
    const float startX = ImGui::GetCursorPosX();
    const ImGuiIO& io = ImGui::GetIO();
    for (int j = 0; j < 10; ++j) {
      if (j > 0) ImGui::SameLine(startX + static_cast<float>(j) * d, 0);
      const float columnX = ImGui::GetCursorPosX();
      ImGui::PushID(j);
      ImGui::BeginGroup();
      ImGui::SetCursorPosX(columnX + (d - w) / 2);
      float& gain = st.eq_gains[static_cast<size_t>(j)];
      if (ImGui::VSliderFloat("##band", ImVec2(w, 120 * s), &gain, -12, 12, "")) {
        st.eq_preset = -1;
        // With Ctrl held a drag puts the band at 0 instead of the value under the mouse.
        if (io.KeyCtrl) gain = 0;
      }
      if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetTooltip(tr("%s Hz: %+.1f dB"), kBandLabels[j], gain);
      if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) {
        gain = 0;
        st.eq_preset = -1;
      }
      const float labelWidth = ImGui::CalcTextSize(kBandLabels[j]).x;
      ImGui::SetCursorPosX(columnX + (d - labelWidth) / 2);
      ImGui::TextColored(palette::muted, "%s", kBandLabels[j]);
      ImGui::EndGroup();
      const float groupWidth = ImGui::GetItemRectSize().x;
      // A group is as wide as its content, which ends short of the column because slider and label
      // are centred in it. The filler brings the column to d.
      if (groupWidth < d) {
        ImGui::SameLine(0, 0);
        ImGui::Dummy(ImVec2(d - groupWidth, 1));
      }
      ImGui::PopID();
    }
  }
  hintText(tr("Doppelklick auf einen Regler setzt ihn auf 0 dB zurück."));
  ImGui::EndDisabled();

  sectionTitle(tr("Lautstärke angleichen"));
  radioRow(s, st.normalize, {{"Aus", 0}, {"Je Titel", 1}, {"Je Album", 2}});
  hintText(st.normalize == 2 ? tr("Titel eines Albums behalten ihre Lautstärke zueinander – leise Stücke bleiben leise. "
                                  "Ohne Album-Wert gilt der des Titels.")
                             : tr("Alle Titel klingen etwa gleich laut. Genutzt werden ReplayGain-Werte aus den Tags; "
                                  "fehlen sie, misst Quorvant selbst."));
  ImGui::BeginDisabled(st.normalize == 0);
  labelRow(tr("Vorverstärkung"), x);
  valueSliderFloat("##preamp", &st.normalize_preamp_db, -6, 6, "%+.1f dB");
  ImGui::Checkbox(tr("Fehlende Werte im Hintergrund messen"), &st.measure_loudness);
  helpText(tr("Misst die Lautheit der Bibliothek nach EBU R128 – mit niedriger Priorität, Musik und Darstellung haben "
              "Vorrang."),
           checkIndent);
  if (context.media && st.measure_loudness) {
    const int n = context.media->library.measureRemaining();
    if (n > 0) {
      char text[96];
      formatCut(text, sizeof text, trCount("Wird gemessen … noch %d Titel", n), n);
      hintText(text);
    }
  }
  ImGui::EndDisabled();

  sectionTitle(tr("Übergänge zwischen Titeln"));
  radioRow(s, st.transition, {{"Lückenlos", 0}, {"Überblenden", 1}, {"Auto-DJ", 2}});
  // These are the German source texts; the one tr call below translates whichever was chosen.
  const char* explanation =
      st.transition == 0   ? "Ein Titel folgt ohne Pause auf den anderen – wichtig für Live-Alben und DJ-Mixe."
      : st.transition == 1 ? "Der nächste Titel blendet ein, während der laufende ausblendet. Stille am Ende und "
                             "Anfang wird übersprungen."
                           : "Wie ein DJ: Quorvant erkennt den Takt und setzt den nächsten Titel auf einem Schlag ein, "
                             "so dass beide im Gleichschritt laufen – bei ähnlichem Tempo.";
  hintText(tr(explanation));
  if (st.transition != 0) {
    labelRow(tr("Dauer"), x);
    valueSliderFloat("##fade", &st.crossfade_seconds, 1, 15, "%.0f s");
  }
  if (st.transition == 2) ImGui::Checkbox(tr("Mit dem Übergang die Visualisierung wechseln"), &st.transition_visual);
}

}  // namespace quor
