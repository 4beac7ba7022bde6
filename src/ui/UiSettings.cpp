// The settings window: its frame with the sidebar of pages, the shared page
// helpers, and the first page (Bild) with the director's status block.
//
// [SECTION] Tables
// [SECTION] Shared helpers
// [SECTION] Window and sidebar
// [SECTION] Page Bild
// [SECTION] Director status
#include "app/base/Settings.h"
#include "app/base/Translation.h"
#include "audio/AnalysisFrame.h"
#include "audio/Director.h"
#include "audio/SectionAnalysis.h"
#include "render/ModeCatalogue.h"
#include "ui/Icons.h"
#include "ui/SettingsPages.h"
#include "ui/Ui.h"
#include "ui/UiPages.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace quor {

// [SECTION] Tables

const SettingsPageRow settingsPages[kSettingsPageCount] = {
    {0, IconPalette, "Bild"},      {1, IconCaptions, "Einblendungen"}, {2, IconVolume, "Klang"},
    {3, IconPulse, "Analyse"},     {4, IconAlarmClock, "Wecker & Co."}, {5, IconBulb, "Raumlicht"},
    {6, IconPhone, "Fernsteuerung"}, {7, IconGear, "System"},          {8, IconInfo, "Info"},
    {9, IconHeart, "Kaffee"},
};

// [SECTION] Shared helpers

size_t formatCut(char* buffer, size_t capacity, const char* format, ...) {
  // Formats the whole text first and leaves the cutting to copyToBuffer, which therefore sees the
  // complete string. With no capacity there is not even room for the terminator, so nothing is
  // written.
  if (capacity == 0) return 0;
  va_list args;
  va_start(args, format);
  va_list copy;
  // vsnprintf uses up its argument list. The measuring pass works on a copy so that the second
  // pass can still read the arguments from the start.
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative result means the text could not be formatted. The buffer becomes an empty string,
  // and args is ended here because this path leaves before the regular va_end.
  if (needed < 0) {
    va_end(args);
    buffer[0] = 0;
    return 0;
  }
  // The measured length excludes the terminator. For five characters the string holds five, and
  // the size passed below is six, so the terminator lands on the one the string already keeps.
  std::string full(static_cast<size_t>(needed), '\0');
  std::vsnprintf(full.data(), full.size() + 1, format, args);
  va_end(args);
  return copyToBuffer(buffer, capacity, full);
}

// Draws a coloured dot with muted, wrapped text beside it. The dot goes to the draw list and takes
// no layout space, so the indent has to make room: the dot spans 8 scaled pixels and the text
// starts at 16. The indent must be undone at the end or the rows after it would shift.
void statusLine(const Ui& ui, const ImVec4& color, const char* text) {
  const float s = ui.uiScale;
  const ImVec2 c = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(c.x + 4 * s, c.y + ImGui::GetFontSize() / 2 + 1), 4 * s,
                                              styleColor(color, color.w));
  ImGui::Indent(16 * s);
  ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::Unindent(16 * s);
}

// Shared by directorSentence and drawDirectorStatus, so the sentence and the section badge agree
// on when nothing is playing.
bool directorQuiet(const AnalysisFrame& frame) { return frame.silence || !frame.section.musicPresent; }

// The order of the cases matters: silence wins over a build-up, and both are reported even without
// a director. Only the countdown needs one; with a null director and ordinary music the result is
// empty and the caller draws no sentence.
std::string directorSentence(const AnalysisFrame& frame, const Director* director, int cycleSeconds) {
  char text[200];
  if (directorQuiet(frame)) {
    formatCut(text, sizeof text, "%s", tr("Stille – die Regie wartet, bis wieder Musik läuft."));
  } else if (frame.section.current == Section::BuildUp) {
    formatCut(text, sizeof text, "%s", tr("Ein Aufbau läuft – die Regie hält den Modus und schneidet auf dem Drop."));
  } else if (director) {
    // Keeps the mood within the three values from 0 to 2 before it is cast back for the name
    // lookup.
    const int mood = std::clamp(static_cast<int>(director->mood), 0, 2);
    // The wait counts as at least 15 seconds, even if the slider is set to 10. With 10 set and 3.2
    // seconds gone, 11.8 is rounded up to 12. Once the time has run out the difference is zero or
    // negative, and the sentence shows 0.
    const double left = std::ceil(std::max(15.0, static_cast<double>(cycleSeconds)) - director->sinceChange);
    const int n = left < 1 ? 0 : static_cast<int>(left);
    // The translated format must keep %s before %d, since the arguments are passed in that order.
    formatCut(text, sizeof text,
              tr("Stimmung %s · nächster Wechsel bei einem neuen Teil, beim Drop oder spätestens in %d s"),
              tr(moodName(static_cast<MoodClass>(mood))), n);
  } else {
    return {};
  }
  return text;
}

// [SECTION] Window and sidebar

bool sidebarEntry(const SettingsPageRow& row, bool selected, float width, bool compact) {
  // One sidebar row: an invisible button takes the click, and the look is painted by hand over the
  // same rectangle. Returns whether it was clicked and leaves changing the page to the caller.
  const float s = themeScale();
  const float fs = ImGui::GetFontSize();
  // drawSettings computes the same height as rowHeight to place the bottom rows, so the two
  // formulas must change together.
  const float h = 16 * s + fs;
  // All rows use the button name "##page"; the page number on the ID stack keeps their ImGui IDs
  // apart.
  ImGui::PushID(row.page);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##page", ImVec2(width, h));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 q(p.x + width, p.y + h);
  if (selected) {
    list->AddRectFilled(p, q, styleColor(ImVec4(1, 1, 1, 1), 0.07f), 7 * s);
    list->AddRectFilled(ImVec2(p.x, p.y + 7 * s), ImVec2(p.x + 3 * s, q.y - 7 * s), styleColor(palette::violet, 1),
                        1.5f * s);
  } else if (hovered) {
    list->AddRectFilled(p, q, styleColor(ImVec4(1, 1, 1, 1), 0.04f), 7 * s);
  }
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The compact sidebar draws no label, so the tooltip is what names the page.
    if (compact) ImGui::SetTooltip("%s", tr(row.label));
  }
  const bool lit = selected || hovered;
  // Page 9 gets its own heart colour, but only when selected or hovered; otherwise its icon is
  // muted like the others.
  const ImVec4& iconColor = lit ? (row.page == 9 ? palette::heart : palette::text) : palette::muted;
  const float iconSize = 0.95f * fs;
  const float cy = p.y + h / 2;
  // Icons are centred in a compact row; otherwise they start 14 scaled pixels from the left, with
  // the label 10 behind them.
  const float cx = compact ? p.x + width / 2 : p.x + 14 * s + iconSize / 2;
  drawIcon(list, row.icon, cx, cy, iconSize, styleColor(iconColor, 1), 1.4f * s);
  if (!compact) {
    list->AddText(ImVec2(p.x + 14 * s + iconSize + 10 * s, cy - fs / 2), styleColor(lit ? palette::text : palette::muted, 1),
                  tr(row.label));
  }
  return clicked;
}

void Ui::drawSettings(UiContext& context, UiActions& actions) {
  const float s = uiScale;
  const ImGuiIO& io = ImGui::GetIO();
  const float W = io.DisplaySize.x, H = io.DisplaySize.y;
  // Position and size are applied on first use, so later moves and resizes by the user stay. The
  // pivot of one half centres the window on the given point.
  ImGui::SetNextWindowPos(ImVec2(W / 2, H / 2), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  // At scale 1, a 1920 by 1080 display gives 860 by 640, and an 800 by 600 one gives 776 by 576.
  ImGui::SetNextWindowSize(ImVec2(std::min(W - 24 * s, 860 * s), std::min(H - 24 * s, 640 * s)), ImGuiCond_FirstUseEver);
  // The minimum is capped by the display size so it cannot exceed the maximum: at scale 1 and a
  // width of 400, both are 400. The floor of 1 keeps the limits positive when the display reports
  // a size of zero.
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(std::max(W, 1.0f), 460 * s), std::min(std::max(H, 1.0f), 320 * s)),
                                      ImVec2(std::max(W, 1.0f), std::max(H, 1.0f)));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  // Opaque: the title card, the lyrics and the media bar lie under the rows
  // and would show through the theme's slightly clear window colour.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, palette::panel);
  const bool shown = ImGui::Begin("##settings", &settingsOpen, flags);
  // Begin has already painted the background, so the colour is popped at once and does not reach
  // windows opened further in.
  ImGui::PopStyleColor();
  if (!shown) {
    // ImGui wants End after every Begin, including one that returned false.
    ImGui::End();
    return;
  }
  clampWindowToDisplay();

  // Title and close button
  ImFont* title = uiFonts().large;
  // The large font may be null. Push and pop hang on the same test so that the font stack stays
  // balanced.
  if (title) ImGui::PushFont(title);
  ImGui::TextUnformatted(tr("Einstellungen"));
  if (title) ImGui::PopFont();
  ImGui::SameLine(ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x - 28 * s);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 2 * s);
  const ImVec2 closeAt = ImGui::GetCursorScreenPos();
  // Only clears the flag. The rest of the window is still laid out this frame, so each Begin meets
  // its End.
  if (ImGui::InvisibleButton("##close", ImVec2(28 * s, 28 * s))) settingsOpen = false;
  {
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(closeAt, ImVec2(closeAt.x + 28 * s, closeAt.y + 28 * s),
                        styleColor(ImVec4(1, 1, 1, 1), hovered ? 0.10f : 0.05f), 7 * s);
    drawIcon(list, IconClose, closeAt.x + 14 * s, closeAt.y + 14 * s, 0.45f * 28 * s,
             styleColor(hovered ? palette::text : palette::muted, 1), 1.5f * s);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  ImGui::Dummy(ImVec2(0, 2 * s));

  // Sidebar
  const bool compact = ImGui::GetContentRegionAvail().x < 620 * s;
  const float fs = ImGui::GetFontSize();
  float sidebarWidth = 44 * s;
  if (!compact) {
    // Fits the longest translated label. Of the 40 scaled pixels, 24 are the margin and gap left
    // of the text and the rest is space on the right; fs covers the icon.
    for (const SettingsPageRow& row : settingsPages)
      sidebarWidth = std::max(sidebarWidth, 40 * s + std::ceil(ImGui::CalcTextSize(tr(row.label)).x) + fs);
  }
  ImGui::BeginChild("##sidebar", ImVec2(sidebarWidth, 0), false, ImGuiWindowFlags_NoScrollbar);
  // The spacing of 2 scaled pixels is part of the bottom row calculation below and has to match
  // it.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 2 * s));
  const float rowHeight = 16 * s + fs;
  for (const SettingsPageRow& row : settingsPages) {
    if (row.page == 8) {
      // Info and Kaffee at the bottom, never above the rows before them.
      const float y = std::max(ImGui::GetWindowHeight() - 2 * (rowHeight + 2 * s), ImGui::GetCursorPosY() + 10 * s);
      ImGui::SetCursorPosY(y);
      const ImVec2 c = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddLine(ImVec2(c.x + 6 * s, c.y - 5 * s), ImVec2(c.x + sidebarWidth - 6 * s, c.y - 5 * s),
                                          styleColor(palette::border, 0.2f), 1.0f);
    }
    // The page number in the table is cast to and from SettingsPage, so it must equal the
    // enumerator's value. A click takes effect on the page drawn below in the same frame, while
    // rows already painted keep their old look until the next.
    if (sidebarEntry(row, row.page == static_cast<int32_t>(settingsPage), sidebarWidth, compact))
      settingsPage = static_cast<SettingsPage>(row.page);
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();

  // Divider and page
  ImGui::SameLine();
  {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // The last item is still the sidebar child, so its right edge places the divider. The half
    // pixel centres the thin line on a pixel column.
    const float x = ImGui::GetItemRectMax().x + 8 * s + 0.5f;
    const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowContentRegionMax().y;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, top.y), ImVec2(x, bottom), styleColor(palette::border, 0.2f), 1.0f);
  }
  // Reserves the strip the divider runs through, so that the page starts to its right.
  ImGui::Dummy(ImVec2(17 * s, 1));
  ImGui::SameLine();
  // The page gets a child window of its own and scrolls without moving the title or the sidebar.
  ImGui::BeginChild("##page", ImVec2(0, 0), false);
  switch (settingsPage) {
    case SettingsPage::Look: drawLookPage(context); break;
    case SettingsPage::Overlays: drawOverlaysPage(context); break;
    case SettingsPage::Playback: drawPlaybackPage(context); break;
    case SettingsPage::Audio: drawAudioPage(context); break;
    case SettingsPage::Extras: drawExtrasPage(context, actions); break;
    case SettingsPage::Light: drawLightPage(context); break;
    case SettingsPage::Remote: drawRemotePage(context); break;
    case SettingsPage::System: drawSystemPage(context, actions); break;
    case SettingsPage::Info: drawInfoPage(context, actions); break;
    case SettingsPage::Coffee: drawCoffeePage(*this); break;
  }
  ImGui::EndChild();
  ImGui::End();
}

// [SECTION] Page Bild

namespace {

// Paints a swatch with round ends that blends from a through b to c. Two circles form the ends and
// two gradient rectangles meet in the middle. It must be at least as wide as high: at 64 by 26 the
// radius is 13, and the rectangles run from 13 to 32 and from 32 to 51.
void pill(ImDrawList* list, ImVec2 p, ImVec2 q, const Color3& a, const Color3& b, const Color3& c) {
  const float r = (q.y - p.y) / 2;
  // GetColorU32 multiplies in the style alpha.
  auto col = [](const Color3& k) { return ImGui::GetColorU32(ImVec4(k.r, k.g, k.b, 1)); };
  list->AddCircleFilled(ImVec2(p.x + r, p.y + r), r, col(a), 24);
  list->AddCircleFilled(ImVec2(q.x - r, p.y + r), r, col(c), 24);
  const float mid = (p.x + q.x) / 2;
  // The corner colours go clockwise from the upper left, so a, b, b, a gives a gradient that runs
  // purely sideways.
  list->AddRectFilledMultiColor(ImVec2(p.x + r, p.y), ImVec2(mid, q.y), col(a), col(b), col(b), col(a));
  list->AddRectFilledMultiColor(ImVec2(mid, p.y), ImVec2(q.x - r, q.y), col(b), col(c), col(c), col(b));
}

// Shows a stored fraction as a percentage: 0.75 appears as 75, and a max of 200 allows up to 2.0.
// The field is written only when the slider moves, so just showing it does not alter the value by
// rounding.
void percentSlider(const char* id, float& field, float max) {
  float v = field * 100;
  if (valueSliderFloat(id, &v, 0, max, "%.0f %%")) field = v / 100;
}

}  // namespace

void Ui::drawLookPage(UiContext& context) {
  Settings& st = context.settings;
  const float s = uiScale;
  const float x = 150 * s;

  sectionTitle(tr("Modus"));
  const ModeInfo& mode = findModeInfo(st.mode);
  ImGui::Text("%s  ·  %s", tr(mode.name), tr(mode.subtitle));
  if (iconTextButton(tr("Alle Visualisierungen"), IconGrid)) {
    // Swaps the settings window for the mode menu by flags alone; the rest of this page is still
    // drawn this frame.
    modeMenuOpen = true;
    settingsOpen = false;
  }

  sectionTitle(tr("Automatischer Wechsel"));
  ImGui::Checkbox(tr("Modi automatisch wechseln"), &st.auto_cycle);
  if (st.auto_cycle) {
    if (ImGui::RadioButton(tr("Regie"), st.director)) st.director = true;
    ImGui::SameLine(0, 20 * s);
    if (ImGui::RadioButton(tr("Der Reihe nach"), !st.director)) st.director = false;
    // Read after the radio buttons, so a click on either already changes the rows below it in the
    // same frame.
    if (st.director) {
      hintText(tr("Quorvant hört zu: ruhige Stücke bekommen Polarlicht, Quallen oder Nebel, kraftvolle Tunnel, "
                  "Feuerwerk oder Metamorphose. Gewechselt wird, wenn ein neuer Teil des Lieds beginnt, beim Drop "
                  "oder spätestens nach der eingestellten Zeit – immer auf dem Schlag."));
      drawDirectorStatus(context);
      labelRow(tr("Spätestens nach"), x);
    } else {
      labelRow(tr("Alle"), x);
    }
    // Both ways of switching share this one value: for the director it is the latest moment for a
    // change, otherwise the interval.
    valueSliderInt("##cycle", &st.cycle_seconds, 10, 300, tr("%d Sekunden"));
    if (!st.director) ImGui::Checkbox(tr("Auf dem Beat wechseln"), &st.cycle_on_beat);
  }

  sectionTitle(tr("Farben"));
  {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // The ring around the chosen swatch reaches 3 scaled pixels out plus half its stroke, 3.75 in
    // all. The inset of 4.5 keeps it from being clipped at the edge.
    const float startX = ImGui::GetCursorPosX() + 4.5f * s;
    ImGui::SetCursorPosX(startX);
    // Runs one step past the presets for the swatch with the user's own colours. That index lies
    // outside palettePresets, so each read of the table is guarded by custom.
    for (int i = 0; i <= kPalettePresetCount; ++i) {
      const bool custom = i == kPalettePresetCount;
      const Color3 a = custom ? st.custom_color_1 : palettePresets[i].a;
      const Color3 b = custom ? st.custom_color_2 : palettePresets[i].b;
      const Color3 c = custom ? st.custom_color_3 : palettePresets[i].c;
      ImGui::PushID(i);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      if (ImGui::InvisibleButton("##pal", ImVec2(64 * s, 26 * s))) st.palette = i;
      const ImVec2 q = ImGui::GetItemRectMax();
      ImDrawList* list = ImGui::GetWindowDrawList();
      pill(list, p, q, a, b, c);
      if (st.palette == i) {
        list->AddRect(ImVec2(p.x - 3 * s, p.y - 3 * s), ImVec2(q.x + 3 * s, q.y + 3 * s), styleColor(palette::text, 1),
                      16 * s, 0, 1.5f * s);
      }
      if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", custom ? tr("Eigene Farben") : tr(palettePresets[i].name));
      }
      ImGui::PopID();
      if (i < kPalettePresetCount) {
        // Checks whether another swatch fits before staying on the line. At scale 1 with a spacing
        // of 8 and a right edge of 400, a swatch ending at 300 leaves room, as 372 is below 395.5;
        // one ending at 330 would need 402, so the next starts a new row.
        if (q.x + style.ItemSpacing.x + 64 * s < right - 4.5f * s) {
          ImGui::SameLine();
        } else {
          ImGui::SetCursorPosX(startX);
        }
      }
    }
  }
  if (st.palette >= kPalettePresetCount) {
    const ImGuiColorEditFlags flags = ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoAlpha;
    // ColorEdit3 reads and writes three floats from this address, so r, g and b must stay next to
    // each other and in this order in Color3.
    ImGui::ColorEdit3(tr("Tief"), &st.custom_color_1.r, flags);
    ImGui::SameLine();
    ImGui::ColorEdit3(tr("Mitte"), &st.custom_color_2.r, flags);
    ImGui::SameLine();
    ImGui::ColorEdit3(tr("Hoch"), &st.custom_color_3.r, flags);
  }
  ImGui::Dummy(ImVec2(0, 2 * s));
  ImGui::Checkbox(tr("Farbwanderung"), &st.color_cycle);
  helpText(tr("Die Farben ziehen langsam durch die Palette."));
  ImGui::Checkbox(tr("Farben aus dem Cover"), &st.cover_colors);
  helpText(tr("Die Palette übernimmt die Leitfarben des Covers, solange der Titel läuft."));

  sectionTitle(tr("Effekte"));
  labelRow(tr("Leuchten"), x);
  percentSlider("##glow", st.glow, 200);
  ImGui::Checkbox(tr("Bloom"), &st.bloom);
  if (st.bloom) {
    // Puts the slider in the same column as those of the labelled rows, and the tiny negative
    // width below stretches it to the right edge.
    ImGui::SameLine(x);
    ImGui::SetNextItemWidth(-FLT_MIN);
    percentSlider("##bloom", st.bloom_strength, 200);
  }
  ImGui::Checkbox(tr("Beat-Effekte"), &st.beat_effects);
  helpText(tr("Auf dem Schlag: leichter Kamera-Stoß und Farbsäume wie bei einer Linse."));
  labelRow(tr("Nachleuchten"), x);
  percentSlider("##trails", st.trails, 100);
  labelRow(tr("Partikel-Dichte"), x);
  percentSlider("##density", st.particle_density, 100);
  ImGui::Checkbox(tr("Sternenflug im Hintergrund"), &st.particles);
}

// [SECTION] Director status

void Ui::drawDirectorStatus(UiContext& context) {
  // Stands in when there is no analysis. It is static because frame refers to it for the rest of
  // the method.
  static const AnalysisFrame kNoAnalysis{};
  const AnalysisFrame& frame = context.analysis ? *context.analysis : kNoAnalysis;
  const float s = uiScale;
  const bool quiet = directorQuiet(frame);
  const char* text = tr("Stille");
  ImVec4 color = palette::muted;
  if (!quiet) {
    // Keeps the section within 0 to 5 before it is used for the name and colour lookups.
    const auto section = static_cast<Section>(std::clamp(static_cast<int>(frame.section.current), 0, 5));
    text = tr(sectionName(section));
    const Color3 c = sectionColor(section);
    color = ImVec4(c.r, c.g, c.b, 1.0f);
  }

  labelRow(tr("Musik gerade"), 150 * s);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float h = ImGui::GetFrameHeight();
  // The text starts at 0.75 of the height, behind the dot, so 1.1 heights plus the text leave 0.35
  // free on the right.
  const float width = 1.1f * h + std::ceil(ImGui::CalcTextSize(text).x);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  list->AddRectFilled(p, ImVec2(p.x + width, p.y + h), styleColor(color, 0.16f), h / 2);
  list->AddCircleFilled(ImVec2(p.x + 0.45f * h, p.y + h / 2), 0.14f * h, styleColor(color, color.w));
  list->AddText(ImVec2(p.x + 0.75f * h, p.y + (h - ImGui::GetFontSize()) / 2), styleColor(palette::text, 1), text);
  ImGui::Dummy(ImVec2(width, h));

  ImGui::SameLine(0, 14 * s);
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
  ImGui::TextUnformatted(tr("Spannung"));
  ImGui::PopStyleColor();
  ImGui::SameLine(0, 8 * s);
  // Takes the free width up to 160 scaled pixels but not less than 60. The lower limit is applied
  // last, so in a very narrow page the bar may run past the edge.
  const float w = std::max(std::min(ImGui::GetContentRegionAvail().x, 160 * s), 60 * s);
  const ImVec2 b = ImGui::GetCursorScreenPos();
  const float y = b.y + (h - 6 * s) / 2;
  list->AddRectFilled(ImVec2(b.x, y), ImVec2(b.x + w, y + 6 * s), styleColor(ImVec4(1, 1, 1, 1), 0.08f), 3 * s);
  // The stronger of the two values sets the bar, clamped because it scales the width. With buildUp
  // 0.4, breath 0.7 and a bar of 160 pixels, 112 are filled. Silence shows an empty bar whatever
  // the frame still holds.
  const float tension = quiet ? 0.0f : std::clamp(std::max(frame.section.buildUp, frame.section.breath), 0.0f, 1.0f);
  if (tension > 0.01f)
    list->AddRectFilled(ImVec2(b.x, y), ImVec2(b.x + w * tension, y + 6 * s), styleColor(ImVec4(1.0f, 0.72f, 0.35f, 1), 1),
                        3 * s);
  ImGui::Dummy(ImVec2(w, h));

  const std::string sentence = directorSentence(frame, context.director, context.settings.cycle_seconds);
  // Indented by the width of the label column so that the sentence lines up with the badge above
  // it.
  if (!sentence.empty()) helpText(sentence.c_str(), 150 * s);
}

}  // namespace quor
