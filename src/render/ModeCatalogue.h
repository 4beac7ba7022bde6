// The table of the 52 visual modes in menu order, their eight categories and
// the six palette presets. Plain constant data, usable without OpenGL (the
// director and the settings code read it too), hence defined in the header.
#pragma once

#include <cstdint>

#include "app/base/Color.h"
#include "app/base/ModeCount.h"

namespace quor {

// A mode's stable number (settings key, command line, thumbnails); not the
// row order of the catalogue.
using ModeId = int32_t;

inline constexpr int kModeCategoryCount = 8;
inline constexpr int kPalettePresetCount = 6;

struct ModeInfo {
  ModeId id;
  int32_t category;          // id of a modeCategories row
  const char* name;          // German display name; the English interface shows tr(name)
  const char* subtitle;      // German one-line description, also through tr
  float trail;               // afterglow factor, multiplied by the trails setting
  int32_t particleOverlay;   // 1 when the star-flight overlay is drawn under the mode
  const char* shaderFile;    // fragment shader of a single-shader mode, else null
};

struct ModeCategory {
  int32_t id;
  const char* name;  // German; the English interface shows tr(name)
};

struct PalettePreset {
  const char* name;  // German; the English interface shows tr(name)
  Color3 a;
  Color3 b;
  Color3 c;
};

inline constexpr ModeInfo modeCatalogue[kModeCount] = {
    {0, 0, "Neon-Spektrum", "Balken mit Spiegelung", 0.6f, 1, nullptr},
    {1, 0, "Quor", "Leuchtender Ring", 0.8f, 1, "shaders/quor.frag"},
    {2, 0, "Welle", "Oszilloskop", 0.35f, 1, nullptr},
    {39, 0, "Oszilloskop-Kunst", "Links ist X, rechts ist Y – Bilder aus Ton", 0.75f, 0, nullptr},
    {31, 1, "Metamorphose", "Eine Million Lichtpunkte formen Figuren", 0.3f, 0, nullptr},
    {7, 1, "Strömung", "Partikel wie Tinte", 1.0f, 0, nullptr},
    {8, 1, "Feuerwerk", "Explosionen im Takt", 0.8f, 0, nullptr},
    {10, 1, "Pulsar", "Partikel an Federn", 0.7f, 1, nullptr},
    {22, 1, "Schwarm", "Glühwürmchen wie Stare", 0.7f, 0, nullptr},
    {33, 1, "Rauschkugel", "Ein Kraftfeld aus Rauschen formt die Kugel", 0.25f, 0, nullptr},
    {5, 2, "Galaxie", "Sterne im Takt", 1.0f, 0, nullptr},
    {20, 2, "Singularität", "Schwarzes Loch mit Lichtablenkung", 0.0f, 0, nullptr},
    {23, 2, "Wirbel", "Strudel aus Licht", 0.6f, 0, nullptr},
    {24, 2, "Gammablitz", "Ein Stern schießt Strahlen", 0.5f, 1, nullptr},
    {25, 2, "Sternschnuppen", "Meteorschauer im Takt", 0.6f, 0, nullptr},
    {36, 2, "Planetarium", "Sternbilder leuchten mit der Musik", 0.0f, 0, "shaders/planetarium.frag"},
    {3, 3, "Horizont", "Synthwave-Landschaft", 0.0f, 0, nullptr},
    {4, 3, "Tunnel", "Flug durch eine Röhre aus Licht", 0.25f, 1, nullptr},
    {11, 3, "Voxel-Flug", "Durch die Schlucht", 0.0f, 0, nullptr},
    {45, 3, "Wolkenflug", "Durch die Wolken in den Sonnenaufgang", 0.0f, 0, "shaders/clouds.frag"},
    {48, 3, "Terrain", "Das Spektrum als wandernde Landschaft – mit dem Cover darauf", 0.0f, 1, nullptr},
    {19, 4, "Polarlicht", "Leuchtende Vorhänge am Himmel", 0.0f, 0, "shaders/aurora.frag"},
    {21, 4, "Wasser", "Ozean im Abendlicht", 0.0f, 0, "shaders/water.frag"},
    {35, 4, "Kymatik", "Schockwellen in glühender Flüssigkeit", 0.0f, 0, nullptr},
    {29, 4, "Medusa", "Leuchtende Quallen", 0.0f, 0, nullptr},
    {38, 4, "Tintentropfen", "Kicks schießen Farbe ins Wasser", 0.0f, 0, nullptr},
    {41, 4, "Schleimpilz", "Eine Million Zellen bauen leuchtende Netze", 0.0f, 0, nullptr},
    {42, 4, "Turing-Muster", "Korallen und Fellmuster wachsen mit der Musik", 0.0f, 0, nullptr},
    {47, 4, "Sonnenblume", "Tausende Samen, jeder hört auf seinen Ton", 0.3f, 0, nullptr},
    {49, 4, "Regenteich", "Tropfen im Takt, das Cover schimmert vom Grund", 0.0f, 0, nullptr},
    {50, 4, "Lagerfeuer", "Ein Feuer im nächtlichen Wald, das mit der Musik atmet", 0.0f, 0, "shaders/campfire.frag"},
    {51, 4, "Lichtblüte", "Blüte aus Licht – ein Aufbau schließt sie, der Drop reißt sie auf", 0.0f, 0, nullptr},
    {30, 5, "Fluid", "Echte Strömungssimulation", 0.0f, 0, nullptr},
    {17, 5, "Plasma", "Fließende Farbfelder", 0.3f, 0, "shaders/plasma.frag"},
    {6, 5, "Nebel", "Fließende Farben", 0.5f, 1, "shaders/nebula.frag"},
    {9, 5, "Attraktor", "Chaos in 3D", 0.6f, 0, nullptr},
    {26, 5, "Hopf-Faserung", "Verkettete Ringe aus 4D", 0.5f, 0, nullptr},
    {32, 5, "Bézier-Kurven", "Tanzende Kurven mit Nachbildern", 0.4f, 0, nullptr},
    {27, 5, "Lichtbänder", "Seide, die sich erinnert", 0.6f, 0, nullptr},
    {40, 5, "Ferrofluid", "Der Bass stellt die Stacheln auf", 0.0f, 0, "shaders/ferrofluid.frag"},
    {46, 5, "Cover-Kaleidoskop", "Das Cover im Spiegelkabinett", 0.0f, 0, "shaders/kaleidoscope.frag"},
    {12, 6, "Mandelbulb", "Lebendes 3D-Fraktal", 0.0f, 0, nullptr},
    {13, 6, "Quaternion-Julia", "Schnitt durch ein 4D-Fraktal", 0.0f, 0, "shaders/julia4d.frag"},
    {14, 6, "Menger-Flug", "Endlose Fraktal-Gänge", 0.0f, 0, "shaders/menger_flight.frag"},
    {34, 6, "Mandelbox-Flug", "Der Bass faltet den Raum", 0.0f, 0, "shaders/mandelbox_flight.frag"},
    {15, 6, "Apollonius-Höhlen", "Koralle aus Kugeln", 0.0f, 0, "shaders/apollonian.frag"},
    {16, 6, "Fraktal-Flamme", "Chaos-Spiel mit Partikeln", 0.85f, 0, nullptr},
    {18, 7, "Jarvis", "Holografisches HUD", 0.4f, 0, "shaders/jarvis.frag"},
    {28, 7, "Mäusekino", "Hi-Fi-Anzeige der 80er", 0.3f, 0, "shaders/hifi.frag"},
    {37, 7, "Lichtorgel 1975", "Spiegelkugel, Lichtkegel und LED-Tanzfläche", 0.0f, 0, "shaders/disco.frag"},
    {43, 7, "Plasmakugel", "Blitze tasten im Takt nach dem Glas", 0.35f, 0, "shaders/plasmaball.frag"},
    {44, 7, "Lavalampe", "Warmes Wachs steigt mit dem Bass", 0.0f, 0, "shaders/lavalamp.frag"},
};

inline constexpr ModeCategory modeCategories[kModeCategoryCount] = {
    {0, "Spektrum"},
    {1, "Partikel"},
    {2, "Kosmos"},
    {3, "Landschaften"},
    {4, "Natur & Meer"},
    {5, "Mathe & Abstrakt"},
    {6, "Fraktale"},
    {7, "Sci-Fi & Retro"},
};

// Indexed by the palette setting.
inline constexpr PalettePreset palettePresets[kPalettePresetCount] = {
    {"Quor", colorFromBytes(106, 168, 255), colorFromBytes(167, 123, 255), colorFromBytes(255, 143, 163)},
    {"Polarlicht", colorFromBytes(42, 245, 152), colorFromBytes(8, 174, 234), colorFromBytes(123, 47, 247)},
    {"Sonnenuntergang", colorFromBytes(255, 179, 71), colorFromBytes(255, 94, 98), colorFromBytes(142, 45, 226)},
    {"Glut", colorFromBytes(225, 48, 47), colorFromBytes(247, 151, 30), colorFromBytes(255, 210, 0)},
    {"Eis", colorFromBytes(58, 91, 255), colorFromBytes(106, 209, 255), colorFromBytes(224, 247, 255)},
    {"Matrix", colorFromBytes(11, 110, 58), colorFromBytes(43, 217, 107), colorFromBytes(182, 255, 158)},
};

// The catalogue row of id, or 0 when no row has it.
constexpr int modeRowOf(ModeId id) {
  for (int row = 0; row < kModeCount; ++row)
    if (modeCatalogue[row].id == id) return row;
  return 0;
}

// The row of id; the first row when no row has it.
constexpr const ModeInfo& findModeInfo(ModeId id) { return modeCatalogue[modeRowOf(id)]; }

// The mode of a row number from elsewhere (phone remote, menus), taken modulo 52.
constexpr ModeId modeIdAtRow(int64_t row) {
  const int64_t r = ((row % kModeCount) + kModeCount) % kModeCount;
  return modeCatalogue[r].id;
}

// The next and previous catalogue rows, wrapping at both ends; an unknown id
// counts as row 0.
constexpr ModeId nextModeId(ModeId id) { return modeIdAtRow(modeRowOf(id) + 1); }
constexpr ModeId previousModeId(ModeId id) { return modeIdAtRow(modeRowOf(id) - 1); }

}  // namespace quor
