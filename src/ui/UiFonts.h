// The interface's fonts: each size the interface draws at is baked into the
// atlas up front (the library renders a font only at its baked size), with
// fallback glyphs for what the interface font lacks, and baked again when the
// scale changes or shown texts bring new characters.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// The baked sizes at scale 1 (times the interface scale in the atlas).
inline constexpr float kFontUi = 15.0f;
inline constexpr float kFontSmall = 13.2f;  // hints
inline constexpr float kFontLarge = 18.0f;  // headings
inline constexpr float kFontTitle = 22.5f;
inline constexpr float kFontMono = 14.25f;  // the HUD
inline constexpr float kFontDisplay = 72.0f;

struct UiFonts {
  ImFont* ui = nullptr;  // the default font
  ImFont* small = nullptr;
  ImFont* large = nullptr;
  ImFont* title = nullptr;
  ImFont* mono = nullptr;
  ImFont* display = nullptr;
  float scale = 0;  // the scale they were baked for, 0 before the first bake
};

// The monospace font, null when "fonts/mono.ttf" is missing (the HUD then
// takes the current font).
extern ImFont* monoFont;

const UiFonts& uiFonts();

// The interface font baked at or next above `pixels` (pixels on screen), to be
// drawn at exactly `pixels` with ImDrawList::AddText(font, pixels, ...).
ImFont* fontForPixels(float pixels);
// The same for drawing `text`: the large display bake holds Latin-1 and the
// characters noted so far, and a newly shown character reaches it only with
// the next bake; until then the next smaller bake, which has them, draws.
ImFont* fontForText(float pixels, std::string_view text);

// One fallback font file for the characters the interface font lacks.
struct FallbackFont {
  std::string file;
  int index = 0;                     // face number inside a collection (.ttc)
  std::vector<uint32_t> codePoints;  // the characters taken from it, ascending
};

// The fonts fontconfig sorts for `missing` (ascending code points), in its
// order, each with the characters it is the first to cover. Characters no
// font has are left out. Any thread.
std::vector<FallbackFont> findFallbackFonts(const std::vector<uint32_t>& missing);

// The characters of `codePoints` (ascending) that the embedded interface font
// has no glyph for. Any thread.
std::vector<uint32_t> missingFromInterfaceFont(const std::vector<uint32_t>& codePoints);

// The code points every interface bake holds before any text is noted: Latin-1,
// Latin Extended-A and -B, Greek, Cyrillic, general punctuation, the euro
// sign, arrows, the minus sign, geometric shapes and the replacement
// character U+FFFD. Ascending.
const std::vector<uint32_t>& baseCodePoints();

// Main thread. Bakes the fonts for `scale` now, before the library context
// exists, and returns the atlas the context is to use (owned here).
ImFontAtlas* bakeInitialFonts(float scale);
// Main thread. Bake again for `scale` before the next frame.
void requestFontScale(float scale);
// Main thread. Notes the characters of a shown text; new ones are baked off
// the main thread, at most once a second, and swapped in before a frame.
void noteShownText(std::string_view utf8);
// Whether every character of the text has a glyph in the current bakes.
bool fontsCover(std::string_view utf8);
// Main thread, right before the library's new frame: installs a finished
// bake. True when the atlas changed (its texture must be made again).
bool prepareFonts(double nowSeconds);
// Waits for a running bake; the caller destroys the library context first.
void releaseFonts();
// The installed atlas's pixels are needed only for the upload into the font
// texture (a later bake makes a new atlas): called once they are uploaded.
void releaseUploadedFontPixels();

// Decodes the UTF-8 character at `i` and moves `i` past it; a broken byte
// reads as U+FFFD and moves one byte.
uint32_t nextCodePoint(std::string_view text, size_t& i);

}  // namespace quor
