// The widget kit.
//
// [SECTION] Layout helpers and texts
// [SECTION] Buttons and tabs
// [SECTION] Searchable combo
// [SECTION] Text helpers
#include "ui/WidgetKit.h"

#include "app/base/Translation.h"
#include "ui/Icons.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quor {

namespace {

// Supplies the small widgets that the pages are built from, on top of ImGui's own items. Most
// custom ones follow one pattern: an ImGui item reserves the space and reports hover and click,
// then icon, text and shapes are painted over its rectangle on the window's draw list. Colours for
// that painting pass through the style alpha, and many sizes follow the theme's scale. Helpers
// that ask about hover or the item's rectangle refer to the last item, so their place right after
// it matters. The text helpers shorten strings by measured width.
float b() { return themeScale(); }

ImVec4 withAlpha(const ImVec4& c, float a) { return ImVec4(c.x, c.y, c.z, a); }

std::string trimmed(std::string_view s) {
  const char* ws = " \t\n\r";
  const size_t first = s.find_first_not_of(ws);
  // Text of nothing but blanks has no first or last character to cut at. Otherwise both ends are
  // kept inclusive: in "  ab " first is 2 and last is 3, so two bytes remain.
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(ws);
  return std::string(s.substr(first, last - first + 1));
}

// Only A to Z change. The bytes of other UTF-8 characters lie outside that range and pass through
// intact, so a search tells "Ä" from "ä".
std::string asciiLowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void handCursorWhenHovered() {
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

}  // namespace

// [SECTION] Layout helpers and texts

void clampWindowToDisplay() {
  const ImVec2 p = ImGui::GetWindowPos();
  const ImVec2 s = ImGui::GetWindowSize();
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  // The largest position that still shows the whole window: 1920 - 460 = 1460. A window larger
  // than the display gives 0 and is held at the upper left, which also keeps the clamp's bounds in
  // order.
  const ImVec2 limit(std::max(0.0f, d.x - s.x), std::max(0.0f, d.y - s.y));
  const ImVec2 clamped(std::clamp(p.x, 0.0f, limit.x), std::clamp(p.y, 0.0f, limit.y));
  // The position is set only when it is off, so a window that fits is left alone.
  if (clamped.x != p.x || clamped.y != p.y) ImGui::SetWindowPos(clamped, ImGuiCond_Always);
}

void hintText(const char* text) {
  ImFont* small = uiFonts().small;
  // The small font can be null before it is baked; push and pop test the same local pointer, so
  // the font stack stays balanced.
  if (small) ImGui::PushFont(small);
  ImGui::PushStyleColor(ImGuiCol_Text, withAlpha(palette::muted, 1));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  if (small) ImGui::PopFont();
  ImGui::Dummy(ImVec2(0, 2));
}

void helpText(const char* text, float indent) {
  // Pulls the text up by about half the item spacing so it reads as part of the control above: at
  // scale 1 that is 0.55 * 9 = 4.95 units.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 0.55f * ImGui::GetStyle().ItemSpacing.y);
  ImGui::Indent(indent);
  hintText(text);
  ImGui::Unindent(indent);
}

void labelRow(const char* label, float controlX) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine(controlX);
  // The width applies to the next item only, and the cursor stays on this line, so the control
  // must follow at once. A width of -FLT_MIN fills the row to the right edge.
  ImGui::SetNextItemWidth(-FLT_MIN);
}

float checkLabelIndent() { return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x; }

// Needs at least one label, passed untranslated because tr is applied here. A value outside the
// list shows the nearest end and stays unchanged until an entry is picked.
void indexCombo(const char* id, float width, int& value, std::initializer_list<const char*> labels) {
  const int count = static_cast<int>(labels.size());
  const char* const* items = labels.begin();
  ImGui::SetNextItemWidth(width);
  const int shown = std::clamp(value, 0, count - 1);
  if (ImGui::BeginCombo(id, tr(items[shown]))) {
    for (int i = 0; i < count; ++i) {
      if (ImGui::Selectable(tr(items[i]), i == shown)) value = i;
    }
    ImGui::EndCombo();
  }
}

// The value holds the number paired with a label, not its position, so the numbers may have gaps.
// A value that matches none leaves all buttons empty.
void radioRow(float scale, int& value, std::initializer_list<std::pair<const char*, int>> items) {
  bool first = true;
  for (const auto& [label, number] : items) {
    if (!first) ImGui::SameLine(0, 20 * scale);
    first = false;
    if (ImGui::RadioButton(tr(label), value == number)) value = number;
  }
}

void sectionTitle(const char* text) {
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::PushStyleColor(ImGuiCol_Text, withAlpha(palette::muted, 1));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// The caller owns the open state and draws the content itself when it is set. The return value
// reports the click, not whether the section is open.
bool collapsibleSection(const char* id, const char* label, int count, bool& open) {
  ImGui::Dummy(ImVec2(0, 4));
  const float fs = ImGui::GetFontSize();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // The whole row is clickable. ImGui refuses an invisible button of width 0, so at least one font
  // size is kept in a very narrow window.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(fs, ImGui::GetContentRegionAvail().x), fs));
  // Toggled before the painting, so the triangle shows the new state in the same frame.
  if (clicked) open = !open;
  const bool hovered = ImGui::IsItemHovered();
  handCursorWhenHovered();
  const ImU32 color = styleColor(hovered ? palette::text : palette::muted, 1);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Everything is measured in font sizes: at 20 the triangle's centre lies 8 to the right and 10
  // down, and m is 4.8.
  const float cx = top.x + 0.4f * fs, cy = top.y + 0.5f * fs, m = 0.24f * fs;
  if (open) {
    list->AddTriangleFilled(ImVec2(cx - m, cy - 0.55f * m), ImVec2(cx + m, cy - 0.55f * m), ImVec2(cx, cy + 0.85f * m), color);
  } else {
    list->AddTriangleFilled(ImVec2(cx - 0.55f * m, cy - m), ImVec2(cx - 0.55f * m, cy + m), ImVec2(cx + 0.85f * m, cy), color);
  }
  char text[512];
  // A negative count means no number is shown, while 0 still reads "(0)".
  if (count < 0) std::snprintf(text, sizeof text, "%s", label);
  else std::snprintf(text, sizeof text, "%s  (%d)", label, count);
  list->AddText(ImVec2(top.x + 0.95f * fs, top.y), color, text);
  return clicked;
}

void infoBullet(const char* text) {
  const float fs = ImGui::GetFontSize();
  const ImVec2 c = ImGui::GetCursorScreenPos();
  // The dot is painted at the cursor without moving it; the indent that follows then leaves its
  // room beside the text, and wrapped lines stay clear of it.
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(c.x + 0.3f * fs, c.y + 0.52f * fs), 0.11f * fs,
                                              styleColor(palette::muted, 1));
  ImGui::Indent(0.85f * fs);
  ImGui::PushStyleColor(ImGuiCol_Text, withAlpha(palette::muted, 1));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::Unindent(0.85f * fs);
}

void separatorLine() {
  const ImVec2 wp = ImGui::GetWindowPos();
  // The line lies in the gap after the previous item and takes no space of its own. It spans the
  // full window width, past the padding, and the half-unit offsets aim at pixel centres so it
  // stays crisp.
  const float y = ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y + 1.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(wp.x + 0.5f, y), ImVec2(wp.x + ImGui::GetWindowWidth() + 0.5f, y),
                                      styleColor(palette::border, 0.2f), 1.0f);
}

// [SECTION] Buttons and tabs

bool roundIconButton(const char* id, int icon, float size, bool selected, const char* tooltip) {
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(size, size));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 c(min.x + size / 2, min.y + size / 2);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (hovered) {
    list->AddCircleFilled(c, size / 2, styleColor(ImVec4(1, 1, 1, 1), ImGui::IsItemActive() ? 0.14f : 0.08f));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (tooltip) ImGui::SetTooltip("%s", tooltip);
  }
  // Selection wins over hover, so a selected button keeps its accent colour under the mouse.
  const ImVec4& color = selected ? palette::accent : hovered ? palette::text : palette::muted;
  drawIcon(list, icon, c.x, c.y, size / 2, styleColor(color, 1), 1.5f * b());
  return clicked;
}

// Puts a single button into a window of its own, so it can float anywhere on the display. The
// window ID must differ between buttons shown at the same time.
bool floatingRoundButton(const char* windowId, ImVec2 position, float size, int icon, float alpha,
                         const ImVec4& hoverColor, bool& hovered) {
  ImGui::SetNextWindowPos(position, ImGuiCond_Always);
  // Without these three the window would keep its padding, border and minimum size, and the
  // clickable area would not match the circle. They are popped together at the end, whether or not
  // the window was drawn.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
  bool clicked = false;
  if (ImGui::Begin(windowId, nullptr, flags)) {
    clicked = ImGui::InvisibleButton("##btn", ImVec2(size, size));
    hovered = ImGui::IsItemHovered();
    // An almost invisible button skips the painting but has already registered hover and click, so
    // the caller can fade it in when the mouse finds it.
    if (alpha > 0.01f) {
      const ImVec2 min = ImGui::GetItemRectMin();
      const ImVec2 c(min.x + size / 2, min.y + size / 2);
      ImDrawList* list = ImGui::GetWindowDrawList();
      list->AddCircleFilled(c, size / 2, styleColor(palette::panel, alpha * 0.9f * 0.94f));
      list->AddCircle(c, size / 2 - 1, styleColor(palette::border, alpha * 1.4f * 0.2f), 0, 1.0f);
      const ImU32 color = hovered ? styleColor(hoverColor, hoverColor.w * alpha) : styleColor(palette::muted, alpha);
      drawIcon(list, icon, c.x, c.y, 0.45f * size, color, 1.6f * b());
    }
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  } else {
    // The caller's flag would otherwise keep the value from an earlier frame.
    hovered = false;
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  return clicked;
}

bool iconTextButton(const char* label, int icon) {
  // The visible label serves as the ID, since the button itself has the fixed name "##btn"; two
  // buttons with one label in the same scope need a "##" suffix, which is not drawn.
  ImGui::PushID(label);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float fs = ImGui::GetFontSize();
  const float i = 0.9f * fs;
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  const float w = std::ceil(text.x), h = text.y;
  const float height = 2 * style.FramePadding.y + h;
  // Padding, icon, a gap of 6 and the text: at scale 1 with font size 20 and a text 50 wide that
  // is 20 + 18 + 6 + 50 = 94. The offsets used for painting below must add up the same way.
  const bool clicked = ImGui::Button("##btn", ImVec2(2 * style.FramePadding.x + i + 6 * b() + w, height));
  const ImVec2 min = ImGui::GetItemRectMin();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImU32 color = styleColor(palette::text, 1);
  drawIcon(list, icon, min.x + style.FramePadding.x + i / 2, min.y + height / 2, i, color, 1.4f * b());
  list->AddText(ImVec2(min.x + style.FramePadding.x + i + 6 * b(), min.y + style.FramePadding.y), color, label,
                ImGui::FindRenderedTextEnd(label));
  ImGui::PopID();
  return clicked;
}

bool iconTab(const char* id, const char* label, int icon, bool active, const ImVec4& accent) {
  const float fs = ImGui::GetFontSize();
  const float i = 0.95f * fs;
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  const float w = std::ceil(text.x), h = text.y;
  // The width is 12 units of padding on each side, the icon, a gap of 8 and the text; the icon and
  // text positions below repeat these numbers.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(i + 24 * b() + 8 * b() + w, 18 * b() + h));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (hovered && !active) list->AddRectFilled(min, max, styleColor(ImVec4(1, 1, 1, 1), 0.04f), 6 * b());
  handCursorWhenHovered();
  const float mid = (min.y + max.y) / 2;
  const bool lit = hovered || active;
  // The accent keeps its own alpha when lit. Hovering lights icon and text as an active tab does,
  // but only the active one gets the underline.
  drawIcon(list, icon, min.x + 12 * b() + i / 2, mid, i, lit ? styleColor(accent, accent.w) : styleColor(palette::muted, 1),
           1.4f * b());
  list->AddText(ImVec2(min.x + 12 * b() + i + 8 * b(), mid - h / 2), styleColor(lit ? palette::text : palette::muted, 1),
                label, ImGui::FindRenderedTextEnd(label));
  if (active) {
    list->AddLine(ImVec2(min.x + 4 * b() + 0.5f, max.y - 1 + 0.5f), ImVec2(max.x - 4 * b() + 0.5f, max.y - 1 + 0.5f),
                  styleColor(palette::violet, 1), 2 * b());
  }
  return clicked;
}

// [SECTION] Searchable combo

bool searchableCombo(const char* id, const char* noneLabel, const std::vector<ComboItem>& items, std::string& value,
                     float width, char* filter, bool allowTyped) {
  // Kept so that the result also reports a change of value at the end.
  const std::string before = value;
  bool chosen = false;
  // A value that matches no item, such as one typed earlier, is shown as it is.
  std::string preview = value.empty() ? std::string(noneLabel) : value;
  for (const ComboItem& item : items) {
    if (item.key == value) {
      preview = item.label;
      break;
    }
  }
  ImGui::SetNextItemWidth(width);
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(std::max(width, 260.0f), 420.0f));
  if (ImGui::BeginCombo(id, preview.c_str())) {
    // Each opening starts with an empty search and the keyboard in the field. The buffer belongs
    // to the caller and must hold kComboFilterBytes.
    if (ImGui::IsWindowAppearing()) {
      filter[0] = 0;
      ImGui::SetKeyboardFocusHere();
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool enter = ImGui::InputTextWithHint("##filter", tr("Tippen zum Suchen …"), filter, kComboFilterBytes,
                                                ImGuiInputTextFlags_EnterReturnsTrue);
    const std::string typed = trimmed(filter);
    const std::string needle = asciiLowered(typed);
    if (ImGui::Selectable(noneLabel, value.empty())) {
      value.clear();
      chosen = true;
    }
    // Offered only when something other than blanks was typed.
    if (allowTyped && !needle.empty()) {
      char text[160];
      std::snprintf(text, sizeof text, tr("„%s“ verwenden"), typed.c_str());
      if (ImGui::Selectable(text) || enter) {
        // The lowered form is stored: " Jazz " becomes "jazz".
        value = needle;
        chosen = true;
        // A clicked entry closes the popup by itself, but the Enter key in the search field does
        // not.
        ImGui::CloseCurrentPopup();
      }
    }
    for (const ComboItem& item : items) {
      // An entry stays when the typed text occurs anywhere in its label or its key, ignoring ASCII
      // case; an empty search keeps them all.
      if (!needle.empty() && asciiLowered(item.label).find(needle) == std::string::npos &&
          asciiLowered(item.key).find(needle) == std::string::npos)
        continue;
      char text[512];
      // The key after "##" is not drawn but makes the ID unique, so two items with the same label
      // remain separate choices. Counts below 1 are left out.
      if (item.count < 1) std::snprintf(text, sizeof text, "%s##%s", item.label.c_str(), item.key.c_str());
      else std::snprintf(text, sizeof text, "%s  (%d)##%s", item.label.c_str(), item.count, item.key.c_str());
      if (ImGui::Selectable(text, item.key == value)) {
        value = item.key;
        chosen = true;
      }
    }
    ImGui::EndCombo();
  }
  // Choosing "none" while nothing is chosen still counts as a choice.
  return chosen || value != before;
}

// [SECTION] Text helpers

size_t copyToBuffer(char* buffer, size_t capacity, std::string_view text) {
  if (capacity == 0) return 0;
  // One byte is held back for the closing zero, so a buffer of 8 takes at most 7 bytes of text.
  const size_t n = utf8PrefixLength(text, capacity - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return n;
}

namespace {

float textWidth(ImFont* font, std::string_view text, float fontSize) {
  return font->CalcTextSizeA(fontSize, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

// `text` when it fits, else the longest head of whole characters that fits
// with "…" (just "…" where none does).
std::string cutToFit(ImFont* font, std::string_view text, float fontSize, float maxWidth, bool dropSpaces) {
  // Text that fits comes back whole; the search below may therefore assume that at least something
  // has to go.
  if (textWidth(font, text, fontSize) <= maxWidth) return std::string(text);
  // The head's width grows with its length, so it is found by halving (a
  // table cell cuts long titles every frame) rather than by dropping one
  // character a step.
  std::vector<size_t> ends;  // the byte length after each character but the last
  // UTF-8 continuation bytes have the form 10xxxxxx and are passed over, so a cut cannot split a
  // character. For "äb", three bytes long, only 2 is recorded.
  for (size_t i = 1; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
  auto head = [&](size_t n) {
    std::string h(text.substr(0, n));
    // Avoids a gap before the dots: "Love " becomes "Love…".
    if (dropSpaces)
      while (!h.empty() && h.back() == ' ') h.pop_back();
    return h;
  };
  auto fits = [&](size_t n) {
    const std::string h = head(n);
    return !h.empty() && textWidth(font, h + "…", fontSize) <= maxWidth;
  };
  // With 8 ends of which 5 fit, mid runs 4 (fits), 6 and 5 (do not), and lo stops at 5; ends[4] is
  // then the longest head that fits.
  size_t lo = 0, hi = ends.size();  // ends[0 .. lo) fit; ends[hi ..) do not
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (fits(ends[mid])) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return "…";
  return head(ends[lo - 1]) + "…";
}

std::string ellipsized(std::string_view text, float fontSize, float maxWidth, bool dropSpaces) {
  // Empty text yields the dots alone, which callers wanting a blank must handle themselves, as
  // fittedText does.
  if (text.empty()) return "…";
  // What is shortened here is shown: titles and names in any script reach the
  // next font bake, so they are drawn and measured with their own letters.
  noteShownText(text);
  return cutToFit(ImGui::GetFont(), text, fontSize, maxWidth, dropSpaces);
}

}  // namespace

// Works with the current font at a size of the caller's choice and drops blanks before the dots.
std::string ellipsizeText(std::string_view text, float fontSize, float maxWidth) {
  return ellipsized(text, fontSize, maxWidth, true);
}

// Measures with the given font, keeps blanks before the dots and does not note the text for the
// next font bake.
std::string ellipsizeText(ImFont* font, float fontSize, std::string_view text, float maxWidth) {
  return cutToFit(font, text, fontSize, maxWidth, false);
}

std::string ellipsize(std::string_view text, float maxWidth) {
  return ellipsized(text, ImGui::GetFontSize(), maxWidth, false);
}

void fittedText(std::string_view text) {
  const float room = ImGui::GetContentRegionAvail().x;
  // Handled before ellipsize, which would turn empty text into dots; the empty item still takes
  // its place in the layout.
  if (text.empty()) return ImGui::TextUnformatted("");
  const std::string shown = ellipsize(text, room);
  ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
}

namespace {

// The slider itself with its own text made clear, then the text on top.
template <typename T, typename Slide>
bool valueSlider(const char* id, T* v, const char* format, Slide slide) {
  // While the value is typed (Ctrl+click) the library shows a text field.
  if (ImGui::TempInputIsActive(ImGui::GetID(id))) return slide();
  // The slider formats and draws its value itself. Clear text hides that copy while the slider
  // keeps its behaviour; the colour is popped before the visible copy is drawn.
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
  const bool changed = slide();
  ImGui::PopStyleColor();
  char text[96];
  // The same format string serves the slider and this copy, so it must suit the value's type. The
  // value is read after the slide, so a drag shows without delay.
  ImFormatString(text, sizeof text, format, *v);
  const ImVec2 size = ImGui::CalcTextSize(text);
  if (size.x <= 0) return changed;
  const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  const float s = b();
  // Rounded down to whole pixels, since text at fractional positions looks blurred.
  const ImVec2 at(std::floor((lo.x + hi.x - size.x) / 2), std::floor((lo.y + hi.y - size.y) / 2));
  ImDrawList* list = ImGui::GetWindowDrawList();
  // A plate in the panel colour keeps the number readable where the grab passes beneath it.
  list->AddRectFilled(ImVec2(at.x - 4 * s, at.y - s), ImVec2(at.x + size.x + 4 * s, at.y + size.y + s),
                      styleColor(palette::panel, 0.85f), 4 * s);
  list->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text);
  return changed;
}

}  // namespace

// The lambda repeats the same ID because valueSlider looks it up to tell whether the value is
// being typed.
bool valueSliderFloat(const char* id, float* v, float lo, float hi, const char* format) {
  return valueSlider(id, v, format, [&] { return ImGui::SliderFloat(id, v, lo, hi, format); });
}

bool valueSliderInt(const char* id, int* v, int lo, int hi, const char* format) {
  return valueSlider(id, v, format, [&] { return ImGui::SliderInt(id, v, lo, hi, format); });
}

std::string joinAlbumYear(std::string_view album, std::string_view year, bool withYear) {
  // A year without an album stands alone, with no separator before it; with both, the album comes
  // first.
  if (withYear && !year.empty()) return album.empty() ? std::string(year) : std::string(album) + "  ·  " + std::string(year);
  return std::string(album);
}

std::string formatDate(std::string_view text) {
  // Only the shape YYYY-MM-DD is rearranged, to DD.MM.YYYY, and only in German. A bare year or any
  // other form is returned unchanged; the length test comes first so that the indexing stays in
  // range.
  if (!uiIsGerman() || text.size() != 10 || text[4] != '-' || text[7] != '-') return std::string(text);
  return std::string(text.substr(8, 2)) + "." + std::string(text.substr(5, 2)) + "." + std::string(text.substr(0, 4));
}

}  // namespace quor
