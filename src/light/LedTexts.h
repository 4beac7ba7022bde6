// The German names the settings page shows for the LED effects and the strip
// layouts, in the order the page lists them (English through tr).
#pragma once

#include <array>

namespace quor {

struct LedEffectText {
  int id;  // LedEffectId
  const char* name;
  const char* description;
};

// "Auto" first, then ids 0..7.
inline constexpr std::array<LedEffectText, 9> kLedEffectTexts = {{
    {8, "Auto",
     "Folgt der Musik: ruhige Stellen atmen, beim Aufbau füllt sich der Streifen und glitzert immer mehr, der Drop "
     "schickt Wellen."},
    {0, "Spektrum", "Bass am Ursprung, Höhen am anderen Ende – jede LED ein Frequenzbereich."},
    {1, "Puls", "Der ganze Streifen in den Farben, Helligkeit im Takt."},
    {2, "Welle", "Jeder Schlag schickt eine Welle über den Streifen."},
    {3, "Pegel", "Aussteuerungsanzeige mit fallendem Spitzenpunkt."},
    {4, "Glitzer", "Hi-Hats und Becken lassen einzelne LEDs aufblitzen."},
    {5, "Komet", "Jeder Schlag schickt einen Kometen mit Schweif los."},
    {6, "Feuer", "Glut und Flammen, der Bass facht an – immer in Feuerfarben."},
    {7, "Atmen", "Langsames Auf und Ab, im Tempo des Lieds."},
}};

// By LedDirection.
inline constexpr std::array<const char*, 4> kLedDirectionTexts = {"vom Anfang", "vom Ende", "aus der Mitte",
                                                                  "von beiden Enden"};

// By AmbilightLayout::shape.
inline constexpr std::array<const char*, 3> kAmbilightShapeTexts = {"Linie oben", "Linie unten", "Rahmen"};

// By AmbilightLayout::start.
inline constexpr std::array<const char*, 4> kAmbilightCornerTexts = {"unten links", "oben links", "oben rechts",
                                                                     "unten rechts"};

// By AmbilightLayout::clockwise (false, true).
inline constexpr std::array<const char*, 2> kAmbilightTurnTexts = {"gegen den Uhrzeigersinn", "im Uhrzeigersinn"};

}  // namespace quor
