// The Raumlicht page: WLED strips and Hue lamps found, paired and set up.
//
// [SECTION] Lamp choice
// [SECTION] Operating mode of the strip
// [SECTION] Page
#include "app/base/Settings.h"
#include "app/base/Translation.h"
#include "light/LedTexts.h"
#include "light/RoomLight.h"
#include "ui/Ui.h"
#include "ui/UiPages.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace quor {

namespace {

// A slider showing `value` x 100 in per cent between lo and hi.
void percentSlider(const char* id, float& value, float lo, float hi) {
  // The setting is a fraction while lo, hi and the slider are in per cent: 0.8 shows as 80, and a
  // drag to 25 stores 0.25. It is written back only when the slider reports a change, so drawing
  // alone never alters it.
  float shown = value * 100.0f;
  // A negative width counts from the right edge in ImGui, so this tiny one lets the slider fill
  // the rest of the row.
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (valueSliderFloat(id, &shown, lo, hi, "%.0f %%")) value = shown / 100.0f;
}

}  // namespace

// [SECTION] Lamp choice

int wledEffectRow(int wledEffect) { return wledEffect >= 0 && wledEffect <= 7 ? wledEffect + 1 : 0; }

// Both the list and the id are wrapped in commas, so only whole entries match. With "1,12" the
// search runs over ",1,12,": ",12," is found, ",2," is not, although the digit 2 occurs. The list
// must hold no spaces around its commas.
bool hueLampSelected(std::string_view hueLights, std::string_view id) {
  // GCC 12 at -O3 takes a literal joined to a string for an overlapping
  // copy (-Wrestrict): a false alarm.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  const std::string list = "," + std::string(hueLights) + ",";
  return list.find("," + std::string(id) + ",") != std::string::npos;
#pragma GCC diagnostic pop
}

// Builds the comma-separated list anew in the order of `lamps`. With lamps 1, 2, 3, the old list
// "3,1" and index 1 switched on, the result is "1,2,3". An id in the old list that no lamp in
// `lamps` carries is not taken over, so pass the full lamp list.
std::string rebuildHueLights(const std::vector<HueLight>& lamps, std::string_view hueLights, size_t toggled,
                             bool selected) {
  std::string out;
  for (size_t i = 0; i < lamps.size(); ++i) {
    // For the toggled lamp the old list is out of date, so its state comes from `selected`; the
    // others keep what the list says.
    const bool on = i == toggled ? selected : hueLampSelected(hueLights, lamps[i].id);
    if (!on) continue;
    // The comma goes in front of the second and later ids, so the list has none at either end, and
    // with no lamp on it is empty.
    if (!out.empty()) out += ',';
    out += lamps[i].id;
  }
  return out;
}

// [SECTION] Operating mode of the strip

bool ledCountInput(const char* label, const char* id, int& value) {
  const float s = themeScale();
  labelRow(label, 150 * s);
  ImGui::SetNextItemWidth(90 * s);
  // InputInt returns true only when the value was changed; otherwise `value` is left alone and the
  // caller hears false.
  if (!ImGui::InputInt(id, &value, 1, 10)) return false;
  // The field takes any typed number, so the range is enforced afterwards: 2500 becomes 2000 and
  // -3 becomes 0.
  value = std::clamp(value, 0, 2000);
  return true;
}

// Edits go straight into `settings`; `light` is only read here, for the state and the effect list
// of the third mode. The page calls this only when the LED count is above 0.
void drawWledModeSection(const Ui& ui, Settings& settings, const RoomLight& light, float column) {
  const float s = ui.uiScale;
  labelRow(tr("Betriebsart"), column);
  indexCombo("##wledmode", 240 * s, settings.wled_mode,
             {"Effekte von Quorvant", "Ambilight (Bildrand)", "WLEDs eigene Effekte"});

  // Modes 0 and 1 have their own branch; the last branch takes every other value, not just 2.
  if (settings.wled_mode == 0) {
    // Effects 0 to 7 map to rows 1 to 8 and anything else to row 0: effect 3 gives row 4, -1 gives
    // row 0. The index therefore stays within the nine rows listed below, whatever the settings
    // hold.
    const int row = wledEffectRow(settings.wled_effect);
    labelRow(tr("Effekt"), column);
    ImGui::SetNextItemWidth(180 * s);
    if (ImGui::BeginCombo("##wledfx", tr(kLedEffectTexts[row].name))) {
      for (int i = 0; i < 9; ++i) {
        // The id of the row is stored, not the row index, as the two differ by the mapping above.
        if (ImGui::Selectable(tr(kLedEffectTexts[i].name), i == row)) settings.wled_effect = kLedEffectTexts[i].id;
      }
      ImGui::EndCombo();
    }
    // The row is looked up again instead of using `row`: a choice made in the list just above has
    // already changed the setting, and the description should match it in this same frame.
    helpText(tr(kLedEffectTexts[wledEffectRow(settings.wled_effect)].description), column);
    labelRow(tr("Richtung"), column);
    indexCombo("##wleddir", 180 * s, settings.wled_direction,
               {"vom Anfang", "vom Ende", "aus der Mitte", "von beiden Enden"});
    labelRow(tr("Tempo"), column);
    // 25 to 300 per cent, so the stored speed runs from 0.25 to 3.0.
    percentSlider("##wledspeed", settings.wled_speed, 25, 300);
    labelRow(tr("Nachleuchten"), column);
    percentSlider("##wledtrail", settings.wled_trail, 0, 100);
    ImGui::Checkbox(tr("Weißer Blitz beim Drop"), &settings.wled_drop_flash);
    helpText(tr("Ein einzelner heller Blitz, wenn nach dem Aufbau der Einsatz kommt."), checkLabelIndent());
  } else if (settings.wled_mode == 1) {
    hintText(tr("Der Streifen zeigt die Farben am Rand der Visualisierung – wie ein Ambilight hinter Fernseher oder "
                "Monitor."));
    labelRow(tr("Anordnung"), column);
    indexCombo("##wledshape", 180 * s, settings.wled_shape, {"Linie oben", "Linie unten", "Rahmen"});
    // Shapes 0 and 1 are lines and need only their direction; the frame needs a count for each
    // side, its first corner and its sense of rotation.
    if (settings.wled_shape <= 1) {
      ImGui::Checkbox(tr("Beginnt rechts"), &settings.wled_reverse);
    } else {
      ledCountInput(tr("LEDs links"), "##sideL", settings.wled_side_left);
      ledCountInput(tr("LEDs oben"), "##sideT", settings.wled_side_top);
      ledCountInput(tr("LEDs rechts"), "##sideR", settings.wled_side_right);
      ledCountInput(tr("LEDs unten"), "##sideB", settings.wled_side_bottom);
      char line[160];
      // Summed after the four inputs, so an edit of this frame is already in it. The sum is shown
      // beside the LED count for comparison only; nothing here makes the two agree.
      const int sides =
          settings.wled_side_left + settings.wled_side_top + settings.wled_side_right + settings.wled_side_bottom;
      std::snprintf(line, sizeof line, trCounts("Zusammen %d von %d LEDs", sides, settings.wled_leds), sides,
                    settings.wled_leds);
      helpText(line, column);
      labelRow(tr("Erste LED"), column);
      indexCombo("##wledstart", 180 * s, settings.wled_start,
                 {"unten links", "oben links", "oben rechts", "unten rechts"});
      labelRow(tr("Verlauf"), column);
      // Both buttons work on this local number. If the first is clicked, the value has changed
      // before the second is drawn, so the second already appears unselected.
      int clockwise = settings.wled_clockwise ? 1 : 0;
      if (ImGui::RadioButton(tr("im Uhrzeigersinn"), clockwise == 1)) clockwise = 1;
      ImGui::SameLine(0, 20 * s);
      if (ImGui::RadioButton(tr("gegen den Uhrzeigersinn"), clockwise == 0)) clockwise = 0;
      settings.wled_clockwise = clockwise == 1;
      helpText(tr("Von vorn auf den Bildschirm gesehen."), column);
    }
    labelRow(tr("Ruhe"), column);
    // This is the same setting as the trail slider of mode 0, under another label: 40 per cent set
    // there shows as 40 here, and a change here carries over when the mode is switched back.
    percentSlider("##wledcalm", settings.wled_trail, 0, 100);
    helpText(tr("Mehr Ruhe: das Licht gleitet langsam mit, statt jedem Schnitt sofort zu folgen."), column);
    ImGui::Checkbox(tr("Im Takt heller"), &settings.wled_ambient_beat);
  } else {
    const std::string& status = light.setupStatus();
    // Three states have their own text; any other status, the empty one included, falls to the
    // last, which says that the setup is running.
    const char* text = status == "ready" ? "WLED hört jetzt Quorvant zu statt seinem Mikrofon – sauber, ohne "
                                           "Raumgeräusche. Schweigt Quorvant, nimmt WLED wieder sein Mikrofon."
                       : status == "noaudio"
                           ? "Dieses WLED hat kein Audio-Modul (AudioReactive). Mit einer WLED-Firmware mit Audio geht es."
                       : status == "unreachable" ? "WLED antwortet nicht."
                                                 : "Richte WLED ein …";
    hintText(tr(text));
    const auto& effects = light.nativeEffects();
    // Until there is an effect list, neither the choice nor the checkboxes below it are drawn.
    if (effects.empty()) return;
    const int current = light.nativeEffect();
    // Stays empty when the current effect's id is not in the list.
    const char* preview = "";
    for (const auto& e : effects)
      if (e.id == current) preview = e.name.c_str();
    labelRow(tr("Effekt"), column);
    ImGui::SetNextItemWidth(220 * s);
    if (ImGui::BeginCombo("##wlednative", preview)) {
      for (const auto& e : effects) {
        // The id keeps entries apart for ImGui, which would otherwise confuse two effects with the
        // same name.
        ImGui::PushID(e.id);
        // The click writes the setting, while the mark follows the effect that `light` reports;
        // the mark moves only once that report changes.
        if (ImGui::Selectable(e.name.c_str(), e.id == current)) settings.wled_fx = e.id;
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::Checkbox(tr("Bei jedem Titel ein anderer Effekt"), &settings.wled_fx_auto);
    ImGui::Checkbox(tr("In den Farben von Quorvant"), &settings.wled_fx_colors);
    helpText(tr("Sonst gelten die Farben, die in der WLED-App eingestellt sind."), checkLabelIndent());
  }
}

// [SECTION] Page

void Ui::drawLightPage(UiContext& context) {
  Settings& settings = context.settings;
  const float s = uiScale;
  const float column = 150 * s;
  sectionTitle(tr("Raumlicht"));
  hintText(tr("LED-Streifen mit WLED und Philips-Hue-Lampen leuchten in den Farben der Visualisierung und im Takt – "
              "alles im eigenen Netz."));
  RoomLight* light = context.roomLight;
  // Without a RoomLight the page ends after its title and hint.
  if (!light) return;

  // The address fields edit their own buffers, not the settings. They are filled once, because
  // refilling them every frame would overwrite what the user is typing.
  if (!lightEditsLoaded) {
    copyToBuffer(wledHostEdit, sizeof wledHostEdit, settings.wled_host);
    copyToBuffer(hueBridgeEdit, sizeof hueBridgeEdit, settings.hue_bridge);
    lightEditsLoaded = true;
  }

  // The answer to a Connect click arrives in a later frame. Address, LED count and the switch are
  // stored only on success, so a failed attempt changes nothing but the status text. A count above
  // 0 also brings up the mode section further down.
  if (auto info = light->takeWledInfo()) {
    if (info->ok) {
      settings.wled_host = wledHostEdit;
      settings.wled_leds = info->ledCount;
      settings.light_wled = true;
      char line[160];
      std::snprintf(line, sizeof line, trCount("WLED „%s“ gefunden: %d LEDs", info->ledCount), info->name.c_str(),
                    info->ledCount);
      lightStatus = line;
    } else {
      lightStatus = tr("Unter dieser Adresse antwortet kein WLED.");
    }
  }
  // One result type answers the search, the pairing and the lamp request, and the first filled
  // field decides which it was. The order matters: the errors are looked at only after the three
  // kinds of success, and a result with nothing in it reads as "no bridge found".
  if (auto hue = light->takeHueResult()) {
    if (!hue->bridges.empty()) {
      // Only the first bridge found is offered, and only in the edit field; the setting takes the
      // address once pairing has succeeded.
      copyToBuffer(hueBridgeEdit, sizeof hueBridgeEdit, hue->bridges.front());
      lightStatus = tr("Bridge gefunden – jetzt den Knopf auf der Bridge drücken und „Koppeln“ wählen.");
    } else if (!hue->username.empty()) {
      settings.hue_bridge = hueBridgeEdit;
      settings.hue_user = hue->username;
      lightStatus = tr("Gekoppelt.");
      // Pairing leads straight to the lamp request; its answer comes back through this same chain,
      // in the branch for lights.
      light->listHueLights(settings.hue_bridge, settings.hue_user);
    } else if (!hue->lights.empty()) {
      hueLamps = std::move(hue->lights);
    } else if (hue->error == "button") {
      lightStatus = tr("Bitte zuerst den runden Knopf auf der Bridge drücken, dann innerhalb von 30 s „Koppeln“.");
    } else if (!hue->error.empty()) {
      lightStatus = tr("Keine Antwort – stimmt die Adresse?");
    } else {
      lightStatus = tr("Keine Hue-Bridge gefunden.");
    }
  }
  // Asked after the results are handled, since a successful pairing has just started another
  // request.
  const bool busy = light->detectPending() || light->huePending();

  labelRow(tr("Helligkeit"), column);
  percentSlider("##lbright", settings.light_brightness, 5, 100);
  labelRow(tr("Farben"), column);
  indexCombo("##lightcolors", 200 * s, settings.light_colors,
             {"wie die Visualisierung", "aus dem Cover", "feste Farbe"});
  if (settings.light_colors == 2) {
    ImGui::SameLine();
    // ColorEdit3 writes three floats from this address on, so red, green and blue must lie next to
    // each other in the colour type, red first.
    ImGui::ColorEdit3("##lightcolor", &settings.light_color.r,
                      ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoAlpha);
  }

  ImGui::Dummy(ImVec2(0, 4));
  ImGui::TextColored(palette::muted, "WLED");
  ImGui::Checkbox("WLED", &settings.light_wled);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(200 * s);
  ImGui::InputTextWithHint("##wledhost", tr("IP-Adresse, z. B. 192.168.178.50"), wledHostEdit, sizeof wledHostEdit);
  ImGui::SameLine();
  // No second request while one is running, and none for an empty field, whose first character is
  // the terminating zero.
  ImGui::BeginDisabled(busy || wledHostEdit[0] == 0);
  if (ImGui::Button(tr("Verbinden##wled"))) {
    lightStatus = tr("Suche …");
    light->detectWled(wledHostEdit);
  }
  ImGui::EndDisabled();
  if (settings.wled_leds > 0) drawWledModeSection(*this, settings, *light, column);

  ImGui::Dummy(ImVec2(0, 4));
  ImGui::TextColored(palette::muted, "Philips Hue");
  ImGui::Checkbox("Philips Hue", &settings.light_hue);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(160 * s);
  ImGui::InputTextWithHint("##huebridge", tr("Bridge-Adresse"), hueBridgeEdit, sizeof hueBridgeEdit);
  ImGui::SameLine();
  ImGui::BeginDisabled(busy);
  if (ImGui::Button(tr("Suchen##hue"))) {
    lightStatus = tr("Suche …");
    light->findHueBridges();
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(busy || hueBridgeEdit[0] == 0);
  if (ImGui::Button(tr("Koppeln"))) {
    lightStatus = tr("Kopple …");
    light->pairHue(hueBridgeEdit);
  }
  ImGui::EndDisabled();

  // The user name comes from pairing, so before that there are no lamps to show.
  if (!settings.hue_user.empty()) {
    // The button is drawn only while the list is empty and no request runs; the conditions before
    // it keep it from being created at all otherwise.
    if (hueLamps.empty() && !busy && ImGui::Button(tr("Lampen laden")))
      light->listHueLights(settings.hue_bridge, settings.hue_user);
    for (size_t i = 0; i < hueLamps.size(); ++i) {
      ImGui::PushID(hueLamps[i].id.c_str());
      bool on = hueLampSelected(settings.hue_lights, hueLamps[i].id);
      // The checkbox works on a local copy; the stored list is rebuilt only on a click, with this
      // lamp's index and new state.
      if (ImGui::Checkbox(hueLamps[i].name.c_str(), &on))
        settings.hue_lights = rebuildHueLights(hueLamps, settings.hue_lights, i, on);
      ImGui::PopID();
      // The lamps share one row; none follows the last, so the status text below starts on its own
      // line.
      if (i + 1 < hueLamps.size()) ImGui::SameLine();
    }
  }
  if (!lightStatus.empty()) hintText(lightStatus.c_str());
}

}  // namespace quor
