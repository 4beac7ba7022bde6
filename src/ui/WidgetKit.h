// The shared widgets of every window, in the theme's look. They draw into the
// current window and keep no state: what they change is passed in.
#pragma once

#include <imgui.h>

#include "app/base/TextUtil.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor {

struct ComboItem {
  std::string key;    // the value stored
  std::string label;  // the text shown
  int count = 0;      // shown when 1 or more
};

// Right after a window's begin: keeps it inside the display.
void clampWindowToDisplay();
void hintText(const char* text);
void helpText(const char* text, float indent = 0);
void labelRow(const char* label, float controlX);
void sectionTitle(const char* text);
// Where a check box's label starts: help lines below it line up there.
float checkLabelIndent();
// A combo over translated labels that stores the chosen item's index.
void indexCombo(const char* id, float width, int& value, std::initializer_list<const char*> labels);
// Radio buttons over translated labels in one row, 20 px (at `scale`) apart;
// the chosen one's number goes to `value`.
void radioRow(float scale, int& value, std::initializer_list<std::pair<const char*, int>> items);
bool collapsibleSection(const char* id, const char* label, int count, bool& open);
void infoBullet(const char* text);
void separatorLine();
bool roundIconButton(const char* id, int icon, float size, bool selected, const char* tooltip);
bool floatingRoundButton(const char* windowId, ImVec2 position, float size, int icon, float alpha,
                         const ImVec4& hoverColor, bool& hovered);
bool iconTextButton(const char* label, int icon);
bool iconTab(const char* id, const char* label, int icon, bool active, const ImVec4& accent);
// `filter` is a 64-byte buffer owned by the caller.
bool searchableCombo(const char* id, const char* noneLabel, const std::vector<ComboItem>& items, std::string& value,
                     float width, char* filter, bool allowTyped);
inline constexpr size_t kComboFilterBytes = 64;

// The text cut to `maxWidth` pixels with "…", on whole characters; its
// letters reach the next font bake (noteShownText), so that a text of any
// script is measured and drawn with its own letters.
std::string ellipsizeText(std::string_view text, float fontSize, float maxWidth);
std::string ellipsize(std::string_view text, float maxWidth);
// For a draw list: `text` unchanged when it fits `maxWidth` at `fontSize` in
// `font`; else its longest head of whole code points that fits followed by
// "…" (just "…" when none does). Its letters are the caller's to note.
std::string ellipsizeText(ImFont* font, float fontSize, std::string_view text, float maxWidth);
// The text on the rest of the line (a table cell), cut with "…" when it
// does not fit; its letters noted as ellipsize notes them.
void fittedText(std::string_view text);

// The library's sliders, with the value drawn after the grab on a small
// backing of the panel colour: the grab never hides the number it stands
// for (at 50 % the library's grab covers the "0").
bool valueSliderFloat(const char* id, float* v, float lo, float hi, const char* format);
bool valueSliderInt(const char* id, int* v, int lo, int hi, const char* format);
std::string joinAlbumYear(std::string_view album, std::string_view year, bool withYear);
std::string formatDate(std::string_view text);

// Copies `text` into a buffer of `capacity` bytes (terminating zero
// included), cut on whole UTF-8 characters so the buffer never ends inside
// one. Returns the bytes copied.
size_t copyToBuffer(char* buffer, size_t capacity, std::string_view text);

}  // namespace quor
