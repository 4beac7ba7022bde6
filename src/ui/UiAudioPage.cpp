// The settings page Analyse: what the picture listens to, the microphone, the
// analysis controls, and coloured status lines with a live band meter so the
// user sees at once whether sound arrives.
#include "app/base/Settings.h"
#include "app/base/Translation.h"
#include "audio/AnalysisFrame.h"
#include "audio/MicCapture.h"
#include "audio/SampleBuffer.h"
#include "render/ModeCatalogue.h"
#include "ui/SettingsPages.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace quor {

namespace {

// Draws the page in immediate mode: a control changes the settings while it is drawn, so the rows
// below it already follow the new choice in the same frame. The status lines come from stateOf(),
// which reads the state of the source and of the microphone, and the three colours here tell
// running, waiting and failed apart. The meter takes its band levels from the analysis in the
// context and its colours from the chosen palette, blended by mix().
const ImVec4 kActive(0.42f, 0.86f, 0.6f, 1.0f);
const ImVec4 kWaiting(0.663f, 0.702f, 0.839f, 1.0f);
const ImVec4 kProblem(1.0f, 0.72f, 0.36f, 1.0f);

// A null buffer counts as NotConnected, so any other result proves that the pointer was set; the
// page relies on this when it reads sourceName() after seeing Running. The acquire load keeps
// those later reads from moving ahead of the state.
SampleSourceState stateOf(const SampleBuffer* buffer) {
  return buffer ? buffer->sourceState.load(std::memory_order_acquire) : SampleSourceState::NotConnected;
}

// Blends each channel linearly from a at t = 0 to b at t = 1: red 0.2 and 0.6 at t = 0.25 give
// 0.3. t is not clamped here, so callers must keep it between 0 and 1.
ImVec4 mix(const Color3& a, const Color3& b, float t, float alpha) {
  return ImVec4(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, alpha);
}

}  // namespace

void Ui::drawAudioPage(UiContext& context) {
  Settings& st = context.settings;
  const float s = uiScale;
  const float x = 150 * s;

  sectionTitle(tr("Quelle"));
  if (ImGui::RadioButton(tr("System-Sound"), st.audio_source == 0)) st.audio_source = 0;
  ImGui::SameLine(0, 20 * s);
  if (ImGui::RadioButton(tr("Demo-Signal"), st.audio_source == 1)) st.audio_source = 1;

  const SampleSourceState state = stateOf(context.source);
  if (st.audio_source == 1) {
    statusLine(*this, kActive, tr("Ein kleiner Loop zum Ausprobieren – ganz ohne laufende Musik."));
  } else {
    switch (state) {
      case SampleSourceState::NotConnected: statusLine(*this, kWaiting, tr("Verbinde …")); break;
      case SampleSourceState::Running:
        statusLine(*this, kActive, (std::string(tr("Hört mit: ")) + context.source->sourceName()).c_str());
        break;
      case SampleSourceState::Failed: statusLine(*this, kProblem, tr("Kein Ausgabegerät gefunden.")); break;
      default:
        statusLine(*this, kProblem, tr("Auf diesem System nicht verfügbar – bitte das Demo-Signal nutzen."));
        break;
    }
  }

  ImGui::Checkbox(tr("Stereo: links und rechts getrennt"), &st.stereo);
  helpText(tr("In den gespiegelten Modi (Neon-Spektrum, Quor, Tunnel, Horizont, Voxel-Flug, Jarvis, Welle, "
              "Mäusekino) zeigt die linke Seite den linken Kanal und die rechte den rechten."));
  // Running comes first in the chain because it guarantees a non-null source for the stereo flag
  // behind it.
  if (st.stereo && state == SampleSourceState::Running && !context.source->stereoSource.load(std::memory_order_relaxed))
    hintText(tr("Die Quelle liefert nur einen Kanal – beide Seiten zeigen dasselbe."));

  // The microphone belongs to the system sound only. With the demo signal its rows disappear, but
  // listen_mic and mic_style keep their values for the switch back.
  if (st.audio_source == 0) {
    ImGui::Checkbox(tr("Mikrofon mithören"), &st.listen_mic);
    helpText(tr("Für Videokonferenzen: Zu dem, was du hörst, kommt deine eigene Stimme (das Eingabegerät) dazu."));
    if (st.listen_mic) {
      const float indent = checkLabelIndent();
      ImGui::Indent(indent);
      if (ImGui::RadioButton(tr("Eigene Darstellung"), st.mic_style == 0)) st.mic_style = 0;
      ImGui::SameLine(0, 20 * s);
      if (ImGui::RadioButton(tr("In die Musik mischen"), st.mic_style == 1)) st.mic_style = 1;
      hintText(st.mic_style == 1 ? tr("Stimme und Musik werden gemeinsam analysiert und bewegen dieselbe Darstellung.")
                                 : tr("Die Stimme bekommt in jedem Modus ein eigenes Element in ihrer eigenen Farbe – "
                                      "die Musik-Darstellung bleibt unverändert."));
      ImGui::Unindent(indent);
      const SampleSourceState mic = stateOf(context.microphone);
      if (mic == SampleSourceState::NotConnected) {
        statusLine(*this, kWaiting, tr("Verbinde …"));
      } else if (mic == SampleSourceState::Running) {
        statusLine(*this, kActive, (std::string(tr("Mikrofon: ")) + context.microphone->sourceName()).c_str());
      } else {
        // Failed and any further state share this line, unlike the source above, which words them
        // separately.
        statusLine(*this, kProblem,
                   tr("Kein Mikrofon gefunden – oder der Zugriff ist in den Datenschutz-Einstellungen gesperrt."));
      }
    }
  }

  // Live band meter
  {
    const float w = ImGui::GetContentRegionAvail().x;
    const float h = 56 * s;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(p, ImVec2(p.x + w, p.y + h), ImGui::GetColorU32(ImVec4(1, 1, 1, 0.03f)), 8 * s);
    // Without an analysis n is 0: the bars are left out, while the background and the space for
    // the meter stay.
    const size_t n = context.analysis ? context.analysis->bands.size() : 0;
    if (n > 0) {
      // An index outside the presets means the three custom colours. The same test keeps
      // palettePresets from being read out of bounds.
      const bool custom = st.palette < 0 || st.palette >= kPalettePresetCount;
      const Color3 a = custom ? st.custom_color_1 : palettePresets[st.palette].a;
      const Color3 b = custom ? st.custom_color_2 : palettePresets[st.palette].b;
      const Color3 c = custom ? st.custom_color_3 : palettePresets[st.palette].c;
      const float alpha = 1;  // GetColorU32 multiplies in the style alpha
      const float slot = w / static_cast<float>(n);
      const float bottom = p.y + h - 4 * s;
      for (size_t i = 0; i < n; ++i) {
        // Position of the band from 0 to 1; five bands give 0, 0.25, 0.5, 0.75 and 1. The lower
        // limit of 1 avoids dividing by zero with a single band, which then takes colour a.
        const float f = static_cast<float>(i) / static_cast<float>(std::max<size_t>(n - 1, 1));
        // Two blends joined at b: f = 0.25 lies halfway between a and b, f = 0.75 halfway between
        // b and c, and f = 0.5 is exactly b.
        const ImVec4 col = f < 0.5f ? mix(a, b, 2 * f, alpha) : mix(b, c, 2 * f - 1, alpha);
        const float level = context.analysis->bands[i];
        // Leaves 4 units free above and below. At scale 1 a level of 0.5 makes a bar of 24 pixels
        // out of 48, and silence still shows a line one pixel high.
        const float barH = std::max(1.0f, (h - 8 * s) * level);
        const float x0 = p.x + static_cast<float>(i) * slot;
        // The bar fills the middle 70 % of its slot; a slot of 10 pixels is drawn from 1.5 to 8.5.
        list->AddRectFilled(ImVec2(x0 + 0.15f * slot, bottom - barH), ImVec2(x0 + 0.85f * slot, bottom),
                            ImGui::GetColorU32(col));
      }
    }
    // Draw list calls do not move the layout cursor, so this item reserves the meter's space;
    // without it the next section would be drawn over the bars.
    ImGui::Dummy(ImVec2(w, h));
  }

  sectionTitle(tr("Analyse"));
  labelRow(tr("Empfindlichkeit"), x);
  valueSliderFloat("##sens", &st.sensitivity_db, -12, 12, "%+.0f dB");
  labelRow(tr("Glättung"), x);
  {
    // The slider works on a percentage copy, and the setting is written only on a change, so
    // merely showing the page cannot alter it by rounding.
    float v = st.smoothing * 100;
    if (valueSliderFloat("##smooth", &v, 0, 100, "%.0f %%")) st.smoothing = v / 100;
  }
  helpText(tr("Hoch: weiche, ruhige Bewegungen. Niedrig: jede Note zuckt sofort."), x);
  labelRow(tr("Frequenzbänder"), x);
  valueSliderInt("##bands", &st.band_count, 16, 256, "%d");
  ImGui::Checkbox(tr("Automatische Verstärkung"), &st.auto_gain);
  helpText(tr("Leise und laute Musik füllen gleichermaßen den Bildschirm – egal, wie laut du hörst."));
}

}  // namespace quor
