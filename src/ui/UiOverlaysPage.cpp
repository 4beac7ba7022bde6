// The settings page Einblendungen: lyrics and karaoke, title card, cover
// effects and the clock, with the live lines of the lyrics lookup and the
// karaoke scan.
#include "app/base/Settings.h"
#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "nowplaying/KaraokeIndex.h"
#include "nowplaying/LyricsManager.h"
#include "ui/SettingsPages.h"
#include "ui/Ui.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

namespace quor {

// Edits the overlay settings in place and turns the progress of the lyrics lookup and of the
// karaoke scan into status lines. The page keeps no state of its own: the widgets write straight
// into context.settings, so a change is already visible to the code further down the page. The two
// line functions only build text and draw nothing. context.media may be null; the live lines are
// then left out and the settings stay editable.
std::string lyricsLookupLine(const LyricsManager& lyrics) {
  switch (lyrics.state) {
    case 1: return tr("Songtext wird gesucht …");
    case 2:
      // Instrumental is tested first, since it counts as found although there is no text to time.
      // Untimed text gets a line of its own because the lookup succeeded and yet nothing will
      // appear.
      if (lyrics.lyrics.instrumental) return tr("Instrumental – kein Text");
      if (lyrics.lyrics.synced) return tr("Songtext zum laufenden Titel gefunden");
      return tr("Nur ungetakteter Text gefunden – er wird nicht eingeblendet");
    case 3: return tr("Kein Songtext zum laufenden Titel");
    // Any other state gives an empty string, and the page then draws no line.
    default: return {};
  }
}

std::string karaokeScanLine(const KaraokeStats& stats) {
  char text[192];
  // Progress is shown until the scan is idle and complete: 50 known of 200 still reads as
  // progress, 200 known with 20 hits as "20 of 200". With no titles and no scan running the result
  // line reads 0 of 0.
  if (stats.busy || stats.known < stats.total) {
    formatCut(text, sizeof text, trCounts("Songtexte werden geprüft: %d von %d Titeln – %d mit Karaoke-Text", stats.known, stats.total),
              stats.known,
              stats.total, stats.withKaraoke);
  } else {
    formatCut(text, sizeof text, trCounts("%d von %d Titeln haben einen Karaoke-Text", stats.withKaraoke, stats.total),
              stats.withKaraoke, stats.total);
  }
  return text;
}

void Ui::drawKaraokeScanStatus(MediaController& media) {
  hintText(karaokeScanLine(media.karaokeIndex.stats()).c_str());
}

void Ui::drawOverlaysPage(UiContext& context) {
  Settings& st = context.settings;
  const float s = uiScale;
  const float x = 150 * s;

  sectionTitle(tr("Songtexte"));
  // Karaoke mode overrides the lyrics mode without rewriting it, so the earlier choice is back
  // once karaoke is off.
  ImGui::BeginDisabled(st.karaoke);
  radioRow(s, st.lyrics_mode, {{"Aus", 0}, {"Immer", 1}, {"Nur im Vollbild", 2}});
  ImGui::EndDisabled();
  if (st.karaoke) hintText(tr("Der Karaoke-Modus ist an – solange zeigt Quorvant die Songtexte immer."));
  hintText(tr("Zeitgenaue Songtexte leuchten über der Visualisierung, gesungene Wörter füllen sich in den Farben "
              "des Covers – auch bei Spotify & Co. Taste Y schaltet sie ein und aus."));
  // Computed after the radio row, so a click there counts in this frame; the karaoke box further
  // down takes effect here one frame later.
  const bool lyricsShown = st.lyrics_mode != 0 || st.karaoke;
  ImGui::BeginDisabled(!lyricsShown);
  ImGui::Checkbox(tr("Online suchen (lrclib.net)"), &st.lyrics_online);
  helpText(tr("Gesendet werden nur Interpret, Titel, Album und Länge. Eine .lrc-Datei neben der Musikdatei hat Vorrang."));
  if (context.media && lyricsShown) {
    const std::string line = lyricsLookupLine(context.media->lyrics);
    if (!line.empty()) hintText(line.c_str());
  }
  ImGui::EndDisabled();

  sectionTitle(tr("Karaoke"));
  ImGui::Checkbox(tr("Karaoke-Modus"), &st.karaoke);
  helpText(tr("In der Bibliothek sind nur Titel mit mitlaufendem Songtext auswählbar, der Text ist immer zu sehen. "
              "Welche Titel einen haben, prüft Quorvant im Hintergrund (.lrc-Datei, sonst lrclib.net) – einmal, "
              "danach geht es sofort."));
  // The scan also matters with karaoke mode off, when a party on the phone remote is limited to
  // karaoke titles.
  if (context.media && (st.karaoke || (st.remote_enabled && st.remote_party && st.remote_karaoke_only)))
    drawKaraokeScanStatus(*context.media);

  sectionTitle(tr("Titel und Cover"));
  labelRow(tr("Titel einblenden"), x);
  valueSliderInt("##titlesec", &st.title_seconds, 0, 30, st.title_seconds == 0 ? tr("Aus") : trCount("%d Sekunden", st.title_seconds));
  helpText(tr("So lange stehen Titel, Interpret und Cover bei jedem neuen Titel – vom eingebauten Player, vom Radio "
              "und auch von Spotify & Co. 0 = keine Einblendung."),
           x);
  ImGui::Checkbox(tr("Cover zerfällt in Partikel"), &st.cover_transition);
  helpText(tr("Bei jedem neuen Titel setzt sich das Cover aus Lichtpunkten zusammen und zerfällt in die "
              "Visualisierung. In Metamorphose und Rauschkugel formen die Partikel selbst das Bild."));
  ImGui::Checkbox(tr("Cover im Bild"), &st.cover_backdrop);
  helpText(tr("Das Cover liegt unscharf und dunkel hinter der Visualisierung und atmet mit dem Bass; in der "
              "Lichtorgel leuchtet es als LED-Bild auf der Tanzfläche. Regenteich, Terrain, Tunnel und Kaleidoskop "
              "bauen es immer ein."));
  ImGui::Checkbox(tr("Radio-Cover online suchen"), &st.online_covers);
  helpText(tr("Sucht zum Radiotitel das Cover über die iTunes-Suche (dabei gehen Interpret und Titel an Apple)."));

  sectionTitle(tr("Uhr"));
  // The labels repeat those of the lyrics row, and ImGui derives a widget's id from its label and
  // the id stack. This scope keeps the two rows apart.
  ImGui::PushID("clock");
  radioRow(s, st.clock_mode, {{"Aus", 0}, {"Immer", 1}, {"Nur im Vollbild", 2}});
  hintText(tr("Zeigt die Uhrzeit über der Visualisierung. Taste U blendet sie ein und aus."));
  ImGui::BeginDisabled(st.clock_mode == 0);
  labelRow(tr("Darstellung"), x);
  radioRow(s, st.clock_style, {{"Digital", 0}, {"Analog", 1}});
  labelRow(tr("Position"), x);
  // The index is what gets stored, so the order of the names is fixed: 0 to 2 lie along the top, 3
  // to 5 along the bottom.
  indexCombo("##clockpos", 180 * s, st.clock_position,
        {"Oben links", "Oben Mitte", "Oben rechts", "Unten links", "Unten Mitte", "Unten rechts"});
  labelRow(tr("Größe"), x);
  indexCombo("##clocksize", 180 * s, st.clock_size, {"Klein", "Mittel", "Groß"});
  ImGui::Checkbox(tr("Sekunden anzeigen"), &st.clock_seconds);
  ImGui::EndDisabled();
  ImGui::PopID();
}

}  // namespace quor
