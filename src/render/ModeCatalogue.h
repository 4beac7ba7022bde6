// The table of the visual modes in menu order, their eight categories and
// the six palette presets. Plain constant data, usable without OpenGL (the
// director and the settings code read it too), hence defined in the header.
//
// A mode is one row: what the menu shows, who draws it, how the director
// classes it, its voice shape and how the cover meets it. A new mode is a row
// here (its id the next number: the mode count in app/base/ModeCount.h grows
// with it) and what else docs/ARCHITECTURE.md names: what draws it, its English
// names, its thumbnail and its reference picture.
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

// Who draws a mode: the renderer's own code for it (InlineModes.cpp), its
// fragment shader (shaderFile), or one of the renderer's sub-renderers.
enum class ModeDrawer : int32_t {
  Inline,
  Shader,
  Particles,
  VoxelFlight,
  Landscape,
  RainPond,
  Tunnel,
  Mandelbulb,
  JellyfishSea,
  LightBlossom,
  Singularity,
  Fluid,
  Physarum,
  Turing,
};

// How calm or powerful music is, and the music a mode suits (the director
// cuts to modes of the music's class).
enum class MoodClass : int32_t {
  Calm = 0,      // "ruhig"
  Medium = 1,    // "mittel"
  Powerful = 2,  // "kraftvoll"
};

// Where the cover shows with the backdrop setting on: behind the scene, not
// at all (the mode brings its own picture of it, or has no room), or drawn
// by the mode itself into its scene.
enum class CoverBackdrop : int32_t { Behind, None, InScene };
// What a new cover does to the running mode: the dissolve over the scene,
// nothing, or the mode's particles forming the picture.
enum class CoverTransition : int32_t { Dissolve, None, ParticleForm };

struct ModeInfo {
  ModeId id;
  int32_t category;          // id of a modeCategories row
  const char* name;          // German display name; the English interface shows tr(name)
  const char* subtitle;      // German one-line description, also through tr
  float trail;               // afterglow factor, multiplied by the trails setting
  int32_t particleOverlay;   // 1 when the star-flight overlay is drawn under the mode
  const char* shaderFile;    // fragment shader of a single-shader mode, else null
  ModeDrawer drawer;
  MoodClass energy;          // the music the director picks the mode for
  int32_t voiceShape;        // the voice layer's shape (voice.frag), numbered as the mode that has it first
  CoverBackdrop backdrop = CoverBackdrop::Behind;
  CoverTransition transition = CoverTransition::Dissolve;
  bool depth = false;        // draws with a depth buffer
  bool coverPalette = true;  // takes the cover's colours when the setting asks for them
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
    {0, 0, "Neon-Spektrum", "Balken mit Spiegelung", 0.6f, 1, nullptr,
     ModeDrawer::Inline, MoodClass::Powerful, 0},
    {1, 0, "Quor", "Leuchtender Ring", 0.8f, 1, "shaders/quor.frag",
     ModeDrawer::Shader, MoodClass::Medium, 1},
    {2, 0, "Welle", "Oszilloskop", 0.35f, 1, nullptr,
     ModeDrawer::Inline, MoodClass::Medium, 2},
    {39, 0, "Oszilloskop-Kunst", "Links ist X, rechts ist Y – Bilder aus Ton", 0.75f, 0, nullptr,
     ModeDrawer::Inline, MoodClass::Medium, 39},
    {31, 1, "Metamorphose", "Eine Million Lichtpunkte formen Figuren", 0.3f, 0, nullptr,
     ModeDrawer::Particles, MoodClass::Powerful, 31, CoverBackdrop::Behind, CoverTransition::ParticleForm},
    {7, 1, "Strömung", "Partikel wie Tinte", 1.0f, 0, nullptr,
     ModeDrawer::Particles, MoodClass::Calm, 7},
    {8, 1, "Feuerwerk", "Explosionen im Takt", 0.8f, 0, nullptr,
     ModeDrawer::Particles, MoodClass::Powerful, 8},
    {10, 1, "Pulsar", "Partikel an Federn", 0.7f, 1, nullptr,
     ModeDrawer::Particles, MoodClass::Medium, 10},
    {22, 1, "Schwarm", "Glühwürmchen wie Stare", 0.7f, 0, nullptr,
     ModeDrawer::Particles, MoodClass::Calm, 22},
    {33, 1, "Rauschkugel", "Ein Kraftfeld aus Rauschen formt die Kugel", 0.25f, 0, nullptr,
     ModeDrawer::Particles, MoodClass::Medium, 33, CoverBackdrop::Behind, CoverTransition::ParticleForm},
    {5, 2, "Galaxie", "Sterne im Takt", 1.0f, 0, nullptr,
     ModeDrawer::Inline, MoodClass::Calm, 5},
    {20, 2, "Singularität", "Schwarzes Loch mit Lichtablenkung", 0.0f, 0, nullptr,
     ModeDrawer::Singularity, MoodClass::Medium, 20, CoverBackdrop::None},
    {23, 2, "Wirbel", "Strudel aus Licht", 0.6f, 0, nullptr,
     ModeDrawer::Particles, MoodClass::Medium, 23},
    {24, 2, "Gammablitz", "Ein Stern schießt Strahlen", 0.5f, 1, nullptr,
     ModeDrawer::Particles, MoodClass::Powerful, 24},
    {25, 2, "Sternschnuppen", "Meteorschauer im Takt", 0.6f, 0, nullptr,
     ModeDrawer::Particles, MoodClass::Medium, 25},
    {36, 2, "Planetarium", "Sternbilder leuchten mit der Musik", 0.0f, 0, "shaders/planetarium.frag",
     ModeDrawer::Shader, MoodClass::Calm, 36, CoverBackdrop::None},
    {3, 3, "Horizont", "Synthwave-Landschaft", 0.0f, 0, nullptr,
     ModeDrawer::Inline, MoodClass::Powerful, 3, CoverBackdrop::None},
    {4, 3, "Tunnel", "Flug durch eine Röhre aus Licht", 0.25f, 1, nullptr,
     ModeDrawer::Tunnel, MoodClass::Powerful, 4},
    {11, 3, "Voxel-Flug", "Durch die Schlucht", 0.0f, 0, nullptr,
     ModeDrawer::VoxelFlight, MoodClass::Powerful, 11, CoverBackdrop::None, CoverTransition::Dissolve, true},
    {45, 3, "Wolkenflug", "Durch die Wolken in den Sonnenaufgang", 0.0f, 0, "shaders/clouds.frag",
     ModeDrawer::Shader, MoodClass::Powerful, 45, CoverBackdrop::None},
    {48, 3, "Terrain", "Das Spektrum als wandernde Landschaft – mit dem Cover darauf", 0.0f, 1, nullptr,
     ModeDrawer::Landscape, MoodClass::Medium, 48},
    {19, 4, "Polarlicht", "Leuchtende Vorhänge am Himmel", 0.0f, 0, "shaders/aurora.frag",
     ModeDrawer::Shader, MoodClass::Calm, 19, CoverBackdrop::None},
    {21, 4, "Wasser", "Ozean im Abendlicht", 0.0f, 0, "shaders/water.frag",
     ModeDrawer::Shader, MoodClass::Calm, 21, CoverBackdrop::None},
    {35, 4, "Kymatik", "Schockwellen in glühender Flüssigkeit", 0.0f, 0, nullptr,
     ModeDrawer::Fluid, MoodClass::Powerful, 35, CoverBackdrop::None, CoverTransition::Dissolve, false, false},
    {29, 4, "Medusa", "Leuchtende Quallen", 0.0f, 0, nullptr,
     ModeDrawer::JellyfishSea, MoodClass::Calm, 29, CoverBackdrop::None},
    {38, 4, "Tintentropfen", "Kicks schießen Farbe ins Wasser", 0.0f, 0, nullptr,
     ModeDrawer::Fluid, MoodClass::Calm, 38, CoverBackdrop::None},
    {41, 4, "Schleimpilz", "Eine Million Zellen bauen leuchtende Netze", 0.0f, 0, nullptr,
     ModeDrawer::Physarum, MoodClass::Medium, 41, CoverBackdrop::None},
    {42, 4, "Turing-Muster", "Korallen und Fellmuster wachsen mit der Musik", 0.0f, 0, nullptr,
     ModeDrawer::Turing, MoodClass::Calm, 42, CoverBackdrop::None},
    {47, 4, "Sonnenblume", "Tausende Samen, jeder hört auf seinen Ton", 0.3f, 0, nullptr,
     ModeDrawer::Inline, MoodClass::Calm, 47},
    {49, 4, "Regenteich", "Tropfen im Takt, das Cover schimmert vom Grund", 0.0f, 0, nullptr,
     ModeDrawer::RainPond, MoodClass::Calm, 49, CoverBackdrop::None},
    {50, 4, "Lagerfeuer", "Ein Feuer im nächtlichen Wald, das mit der Musik atmet", 0.0f, 0, "shaders/campfire.frag",
     ModeDrawer::Shader, MoodClass::Calm, 50, CoverBackdrop::None},
    {51, 4, "Lichtblüte", "Blüte aus Licht – ein Aufbau schließt sie, der Drop reißt sie auf", 0.0f, 0, nullptr,
     ModeDrawer::LightBlossom, MoodClass::Calm, 51},
    {30, 5, "Fluid", "Echte Strömungssimulation", 0.0f, 0, nullptr,
     ModeDrawer::Fluid, MoodClass::Medium, 30, CoverBackdrop::None},
    {17, 5, "Plasma", "Fließende Farbfelder", 0.3f, 0, "shaders/plasma.frag",
     ModeDrawer::Shader, MoodClass::Calm, 17},
    {6, 5, "Nebel", "Fließende Farben", 0.5f, 1, "shaders/nebula.frag",
     ModeDrawer::Shader, MoodClass::Calm, 6},
    {9, 5, "Attraktor", "Chaos in 3D", 0.6f, 0, nullptr,
     ModeDrawer::Particles, MoodClass::Medium, 9},
    {26, 5, "Hopf-Faserung", "Verkettete Ringe aus 4D", 0.5f, 0, nullptr,
     ModeDrawer::Inline, MoodClass::Calm, 26},
    {32, 5, "Bézier-Kurven", "Tanzende Kurven mit Nachbildern", 0.4f, 0, nullptr,
     ModeDrawer::Inline, MoodClass::Medium, 32},
    {27, 5, "Lichtbänder", "Seide, die sich erinnert", 0.6f, 0, nullptr,
     ModeDrawer::Inline, MoodClass::Calm, 27},
    {40, 5, "Ferrofluid", "Der Bass stellt die Stacheln auf", 0.0f, 0, "shaders/ferrofluid.frag",
     ModeDrawer::Shader, MoodClass::Powerful, 40},
    {46, 5, "Cover-Kaleidoskop", "Das Cover im Spiegelkabinett", 0.0f, 0, "shaders/kaleidoscope.frag",
     ModeDrawer::Shader, MoodClass::Medium, 46, CoverBackdrop::None, CoverTransition::None},
    {12, 6, "Mandelbulb", "Lebendes 3D-Fraktal", 0.0f, 0, nullptr,
     ModeDrawer::Mandelbulb, MoodClass::Medium, 12},
    {13, 6, "Quaternion-Julia", "Schnitt durch ein 4D-Fraktal", 0.0f, 0, "shaders/julia4d.frag",
     ModeDrawer::Shader, MoodClass::Calm, 13},
    {14, 6, "Menger-Flug", "Endlose Fraktal-Gänge", 0.0f, 0, "shaders/menger_flight.frag",
     ModeDrawer::Shader, MoodClass::Powerful, 14, CoverBackdrop::None},
    {34, 6, "Mandelbox-Flug", "Der Bass faltet den Raum", 0.0f, 0, "shaders/mandelbox_flight.frag",
     ModeDrawer::Shader, MoodClass::Powerful, 4, CoverBackdrop::None},
    {15, 6, "Apollonius-Höhlen", "Koralle aus Kugeln", 0.0f, 0, "shaders/apollonian.frag",
     ModeDrawer::Shader, MoodClass::Calm, 15, CoverBackdrop::None},
    {16, 6, "Fraktal-Flamme", "Chaos-Spiel mit Partikeln", 0.85f, 0, nullptr,
     ModeDrawer::Particles, MoodClass::Medium, 16},
    {18, 7, "Jarvis", "Holografisches HUD", 0.4f, 0, "shaders/jarvis.frag",
     ModeDrawer::Shader, MoodClass::Powerful, 18, CoverBackdrop::Behind, CoverTransition::None},
    {28, 7, "Mäusekino", "Hi-Fi-Anzeige der 80er", 0.3f, 0, "shaders/hifi.frag",
     ModeDrawer::Shader, MoodClass::Medium, 28, CoverBackdrop::None, CoverTransition::None},
    {37, 7, "Lichtorgel 1975", "Spiegelkugel, Lichtkegel und LED-Tanzfläche", 0.0f, 0, "shaders/disco.frag",
     ModeDrawer::Shader, MoodClass::Powerful, 37, CoverBackdrop::InScene},
    {43, 7, "Plasmakugel", "Blitze tasten im Takt nach dem Glas", 0.35f, 0, "shaders/plasmaball.frag",
     ModeDrawer::Shader, MoodClass::Powerful, 43},
    {44, 7, "Lavalampe", "Warmes Wachs steigt mit dem Bass", 0.0f, 0, "shaders/lavalamp.frag",
     ModeDrawer::Shader, MoodClass::Calm, 29, CoverBackdrop::None},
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
// The row of id, or null when no row has it.
constexpr const ModeInfo* findModeRow(ModeId id) {
  for (const ModeInfo& row : modeCatalogue)
    if (row.id == id) return &row;
  return nullptr;
}
// The drawer of id; Inline (drawing nothing) for an unknown id. No pointer
// is compared: under UndefinedBehaviorSanitizer GCC cannot fold that in a
// static assertion.
constexpr ModeDrawer modeDrawer(ModeId id) {
  for (const ModeInfo& row : modeCatalogue)
    if (row.id == id) return row.drawer;
  return ModeDrawer::Inline;
}

// The mode of a row number from elsewhere (phone remote, menus), taken modulo
// the mode count.
constexpr ModeId modeIdAtRow(int64_t row) {
  const int64_t r = ((row % kModeCount) + kModeCount) % kModeCount;
  return modeCatalogue[r].id;
}

// The next and previous catalogue rows, wrapping at both ends; an unknown id
// counts as row 0.
constexpr ModeId nextModeId(ModeId id) { return modeIdAtRow(modeRowOf(id) + 1); }
constexpr ModeId previousModeId(ModeId id) { return modeIdAtRow(modeRowOf(id) - 1); }

}  // namespace quor
