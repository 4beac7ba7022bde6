// The mode menu: the eight categories on the left, the cards of the shown
// category on the right, each with its thumbnail, name, subtitle and number key.
//
// [SECTION] Catalogue by category
// [SECTION] Menu window
#include "app/base/Translation.h"
#include "render/EmbeddedResources.h"
#include "render/Image.h"
#include "ui/Icons.h"
#include "ui/ModeMenu.h"
#include "ui/Ui.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quor {

// [SECTION] Catalogue by category

ModeRows modesInCategory(int category) {
  // Only the first row and the count are kept, so the modes of a category must stand together in
  // the catalogue: rows 5, 6 and 7 give first 5 and count 3. A category without modes gives count
  // 0.
  ModeRows rows;
  for (int row = 0; row < kModeCount; ++row) {
    if (modeCatalogue[row].category != category) continue;
    if (rows.count == 0) rows.first = row;
    ++rows.count;
  }
  return rows;
}

// Walks in steps of `dir` past empty categories and returns the first mode of the next filled one.
// With a step of 1 or -1 the last round comes back to the starting category, so if it is the only
// filled one the result is its own first mode.
ModeId adjacentCategoryMode(ModeId mode, int dir) {
  int category = modeCatalogue[modeRowOf(mode)].category;
  for (int i = 0; i < kModeCategoryCount; ++i) {
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again: with eight categories, one step back from 0 gives -1, then 7.
    category = ((category + dir) % kModeCategoryCount + kModeCategoryCount) % kModeCategoryCount;
    const ModeRows rows = modesInCategory(category);
    if (!rows.empty()) return rows[0].id;
  }
  return mode;
}

namespace {

// The OpenGL texture number is widened to pointer size before it becomes the library's texture
// handle.
ImTextureID textureId(const Texture& t) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.texture.get())); }

}  // namespace

// [SECTION] Menu window

void Ui::drawModeMenu(UiContext& context) {
  if (!modeMenuOpen) {
    // -1 marks the menu as closed, so the next opening starts at the category of the mode then
    // running.
    modeMenuCategory = -1;
    return;
  }
  Settings& settings = context.settings;
  const float s = uiScale;
  const ImGuiIO& io = ImGui::GetIO();
  const float W = io.DisplaySize.x, H = io.DisplaySize.y;
  // True only in the first frame after opening. It lets the cards scroll to the current mode once;
  // doing so every frame would undo the user's own scrolling.
  bool followedMode = false;
  if (modeMenuCategory < 0) {
    modeMenuCategory = modeCatalogue[modeRowOf(settings.mode)].category;
    followedMode = true;
  }

  // Down to the media bar, never into it: on a low display the menu is as
  // low as the room between the top buttons and the bar (at least 120).
  const float free = H - 74 * s - (std::max(0.0f, mediaBarReserve) + 16 * s);
  // At scale 1 and a height of 720 with 80 reserved, 550 are free, the least height is 220 and the
  // menu opens at 550. At a height of 260 only 90 are free, so both become 120. The least height
  // never exceeds 220 units, which keeps the clamp's limits in order.
  const float least = std::min(220 * s, std::max(free, 120 * s));
  // Position and size apply only at the first appearance; after that the window stays where the
  // user moves it.
  ImGui::SetNextWindowPos(ImVec2(16 * s, 74 * s), ImGuiCond_FirstUseEver, ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(std::min(W - 32 * s, 820 * s), std::clamp(free, least, 620 * s)),
                           ImGuiCond_FirstUseEver);
  // The minimum is cut to the display size, so it cannot exceed the maximum on a tiny window, and
  // both stay at least 1.
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(std::max(1.0f, W), 440 * s), std::min(std::max(1.0f, H), least)),
                                      ImVec2(std::max(1.0f, W), std::max(1.0f, H)));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  if (!ImGui::Begin("##modemenu", &modeMenuOpen, flags)) {
    ImGui::End();
    return;
  }
  clampWindowToDisplay();

  // The pictures are decoded and uploaded once, at the first opening (not
  // without OpenGL: the cards then show their placeholders).
  if (!thumbnailsLoaded) {
    // Without OpenGL the loop does not run, yet the flag below is still set, so loading is not
    // tried again.
    for (int i = 0; initialized && i < kModeCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "thumbs/%02d.jpg", i);
      const EmbeddedResource* res = findResource(name);
      // Stored under the number in the file name, 7 for "thumbs/07.jpg", which the cards look up
      // by mode id. A missing picture leaves its texture empty.
      if (res && res->size > 0) modeThumbnails[static_cast<size_t>(i)] = loadImageResource(name);
    }
    thumbnailsLoaded = true;
  }

  // Header.
  if (uiFonts().large) ImGui::PushFont(uiFonts().large);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr("Visualisierungen"));
  if (uiFonts().large) ImGui::PopFont();
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 28 * s);
  // Takes effect in the next frame; this one is still drawn to its end.
  if (roundIconButton("##close", IconClose, 28 * s, false, tr("Schließen (V)"))) modeMenuOpen = false;
  ImGui::Dummy(ImVec2(0, 4 * s));

  const float fs = ImGui::GetFontSize();
  const ImGuiStyle& style = ImGui::GetStyle();
  // Keeps room under both lists for the hint: one text line, the item spacing and 6 units.
  const float regionHeight = ImGui::GetContentRegionAvail().y - (fs + style.ItemSpacing.y + 6 * s);
  const int currentCategory = modeCatalogue[modeRowOf(settings.mode)].category;

  // Categories.
  ImGui::BeginChild("##categories", ImVec2(168 * s, regionHeight), false, ImGuiWindowFlags_NoBackground);
  for (const ModeCategory& cat : modeCategories) {
    const ModeRows rows = modesInCategory(cat.id);
    if (rows.empty()) continue;
    // Every row uses the same button label, so the category id is what keeps the buttons apart.
    ImGui::PushID(cat.id);
    // A click only changes which cards are shown; the running mode changes with a click on a card.
    if (ImGui::InvisibleButton("##cat", ImVec2(160 * s, 34 * s))) modeMenuCategory = cat.id;
    const bool hovered = ImGui::IsItemHovered();
    // Read after the button, so the highlight follows a click in the same frame.
    const bool shown = modeMenuCategory == cat.id;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (shown || hovered) list->AddRectFilled(min, max, styleColor(ImVec4(1, 1, 1, 1), shown ? 0.07f : 0.04f), 8 * s);
    if (shown) list->AddRectFilled(ImVec2(min.x, min.y + 7 * s), ImVec2(min.x + 3 * s, max.y - 7 * s), styleColor(palette::accent, 1), 2 * s);
    const float y = min.y + (34 * s - fs) / 2;
    list->AddText(ImVec2(min.x + 14 * s, y), styleColor(shown ? palette::text : palette::muted, 1), tr(cat.name));
    char count[16];
    std::snprintf(count, sizeof count, "%d", rows.count);
    // The count is right-aligned, and the dot of the running mode's category sits to its left,
    // shifted by the same width.
    const float cw = std::ceil(ImGui::CalcTextSize(count).x);
    list->AddText(ImVec2(max.x - 10 * s - cw, y), styleColor(palette::muted, 0.6f), count);
    if (cat.id == currentCategory && 2.5f * s >= 0.5f)
      list->AddCircleFilled(ImVec2(max.x - 18 * s - cw, min.y + 17 * s), 2.5f * s, styleColor(palette::accent, 1));
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::PopID();
  }
  ImGui::EndChild();

  // Cards.
  ImGui::SameLine(0, 10 * s);
  ImGui::BeginChild("##modecards", ImVec2(0, regionHeight), false, ImGuiWindowFlags_NoBackground);
  // The scrollbar's width is always taken off, so the cards keep their size whether or not it is
  // showing.
  const float avail = ImGui::GetContentRegionAvail().x - style.ScrollbarSize;
  const int n = avail >= 510 * s ? 3 : 2;
  // With 600 available, a spacing of 8 and three columns a card is (600 - 16) / 3 = 194 wide after
  // rounding down, and its 16:9 picture 109 high.
  const float cw = std::floor((avail - static_cast<float>(n - 1) * style.ItemSpacing.x) / static_cast<float>(n));
  const float th = std::floor(cw * 9 / 16);
  // 8 units of padding above and below the texts, the picture, and the two lines; the name and
  // subtitle positions below rely on the same numbers.
  const float ch = 2 * 8 * s + th + 1.25f * fs + 0.86f * fs;
  const float textLimit = cw - 22 * s;
  const ModeRows rows = modesInCategory(modeMenuCategory);
  ImDrawList* list = ImGui::GetWindowDrawList();
  for (int p = 0; p < rows.count; ++p) {
    const ModeInfo& mode = rows[p];
    // No SameLine before the first card of a row, which is what starts a new row.
    if (p % n != 0) ImGui::SameLine();
    ImGui::PushID(mode.id);
    if (ImGui::InvisibleButton("##mode", ImVec2(cw, ch))) settings.mode = mode.id;
    const bool hovered = ImGui::IsItemHovered();
    // Compared after the click was handled, so the new card is marked at once.
    const bool current = settings.mode == mode.id;
    if (current && followedMode) ImGui::SetScrollHereY(0.5f);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    list->AddRectFilled(min, max, styleColor(ImVec4(1, 1, 1, 1), current ? 0.08f : hovered ? 0.06f : 0.035f), 10 * s);
    const ImVec2 thumbMax(max.x, min.y + th);
    const Texture& thumb = modeThumbnails[static_cast<size_t>(mode.id)];
    if (thumb.texture.get() != 0) {
      const ImU32 tint = styleColor(ImVec4(1, 1, 1, 1), hovered || current ? 1.0f : 0.86f);
      if (10 * s >= 0.5f) list->AddImageRounded(textureId(thumb), min, thumbMax, ImVec2(0, 0), ImVec2(1, 1), tint, 10 * s, ImDrawFlags_RoundCornersTop);
      else list->AddImage(textureId(thumb), min, thumbMax, ImVec2(0, 0), ImVec2(1, 1), tint);
    } else {
      list->AddRectFilled(min, thumbMax, styleColor(ImVec4(1, 1, 1, 1), 0.03f), 10 * s, ImDrawFlags_RoundCornersTop);
    }
    if (current) list->AddRect(min, max, styleColor(palette::accent, 0.9f), 10 * s, 0, 2 * s);
    else list->AddRect(min, max, styleColor(palette::border, 0.2f), 10 * s, 0, 1.0f);
    const char* name = tr(mode.name);
    const char* subtitle = tr(mode.subtitle);
    const ImVec2 namePos(min.x + 11 * s, min.y + th + 8 * s);
    list->AddText(ImGui::GetFont(), fs, namePos, styleColor(palette::text, 1), ellipsizeText(name, fs, textLimit).c_str());
    // The subtitle from the next larger bake, drawn at its own size.
    ImFont* small = fontForPixels(0.86f * fs);
    // The small font is current only while the subtitle is shortened; the drawing call below names
    // it itself.
    ImGui::PushFont(small);
    const std::string shortSubtitle = ellipsizeText(subtitle, 0.86f * fs, textLimit);
    ImGui::PopFont();
    list->AddText(small, 0.86f * fs, ImVec2(namePos.x, namePos.y + 1.25f * fs), styleColor(palette::muted, 1),
                  shortSubtitle.c_str());
    if (hovered) {
      ImGui::SetTooltip("%s", subtitle);
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    // Numbers count within the shown category, not through the catalogue, and end at 9 because
    // each stands for one digit key.
    if (p < 9) {
      char digit[4];
      std::snprintf(digit, sizeof digit, "%d", p + 1);
      const ImVec2 size = ImGui::CalcTextSize(digit);
      const float a = 4 * s + size.y;
      const ImVec2 b0(max.x - 7 * s - a, min.y + 7 * s);
      list->AddRectFilled(b0, ImVec2(b0.x + a, b0.y + a), styleColor(ImVec4(0, 0, 0, 1), 0.55f), 5 * s);
      list->AddText(ImVec2(b0.x + (a - std::ceil(size.x)) / 2, b0.y + (a - size.y) / 2), styleColor(palette::text, 0.8f), digit);
    }
    ImGui::PopID();
  }
  // Shown only while mode 0 is running and its category is open.
  if (settings.mode == 0 && modeMenuCategory == 0) {
    ImGui::Dummy(ImVec2(0, 4 * s));
    ImGui::Checkbox(tr("Bass in der Mitte (gespiegelt)"), &settings.mirror_bars);
  }
  // EndChild is due after every BeginChild, whatever that returned.
  ImGui::EndChild();

  ImGui::Dummy(ImVec2(0, 2 * s));
  hintText(tr("Pfeiltasten: Modus/Kategorie  ·  1–9: Auswahl  ·  Ziehen: drehen  ·  Rad: zoomen  ·  R: zurück"));
  ImGui::End();
}

}  // namespace quor
