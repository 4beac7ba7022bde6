// The Info page: name and version, the updates section, the compiled-in
// changelog and the credits.
//
// [SECTION] Credits tables
// [SECTION] Page
#include "app/base/Translation.h"
#include "platform/open_url.h"
#include "ui/Changelog.h"
#include "ui/Ui.h"
#include "ui/UiFonts.h"
#include "ui/UiPages.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"
#include "update/Updater.h"

#include <imgui.h>

#include <cstdint>
#include <cstdio>

namespace quor {

// [SECTION] Credits tables

// The rows come from the build's list of what it links (cmake/Dependencies.cmake).
const CreditRow kSoftwareCreditRows[] = {
#include "ui/SoftwareCredits.inc"
};
// A view of the table above, which lives as long as the program; its length follows the number of
// rows in the included list.
const std::span<const CreditRow> softwareCredits(kSoftwareCreditRows);

// Descriptions stay in German here, as the keys for tr(); linkText translates them when drawing.
const CreditRow serviceCredits[5] = {
    {"radio-browser.info", "https://www.radio-browser.info/", "Senderverzeichnis der Community"},
    {"MusicBrainz", "https://musicbrainz.org/", "Offene Musikdatenbank für die Tag-Vervollständigung"},
    {"Cover Art Archive", "https://coverartarchive.org/", "Album-Cover zu MusicBrainz-Einträgen"},
    {"iTunes Search API", "https://performance-partners.apple.com/search-api",
     "Tags, Genres und Cover, auch für Radiotitel"},
    {"LRCLIB", "https://lrclib.net/", "Zeitgenaue Songtexte"},
};

// Joins up to three parts: a released version 1.2 with a date that is also the running one reads
// "Version 1.2  ·  date  ·  installiert". An entry without a date skips that part, and
// "Unreleased" gets a label instead of a number.
std::string changelogHeader(const ChangelogEntry& entry) {
  std::string header = entry.version == "Unreleased" ? std::string(tr("In Arbeit"))
                                                     : std::string(tr("Version")) + " " + entry.version;
  if (!entry.date.empty()) header += "  ·  " + formatDate(entry.date);
  if (entry.version == update::kRunningVersion) header += std::string("  ·  ") + tr("installiert");
  return header;
}

// Draws one credits row: the name as a link, then the description from `column` on. The name is
// plain text, so hover, underline and click are worked out by hand from its rectangle.
void linkText(float column, const char* name, const char* url, const char* description) {
  ImGui::PushStyleColor(ImGuiCol_Text, palette::accent);
  ImGui::TextUnformatted(name);
  ImGui::PopStyleColor();
  // Asks about the item drawn last, so it has to stand before the description is drawn.
  if (ImGui::IsItemHovered()) {
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(lo.x + 0.5f, hi.y + 0.5f), ImVec2(hi.x + 0.5f, hi.y + 0.5f),
                                        styleColor(palette::accent, 1), 1.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Goes through "%s" because the tooltip takes a format string, and a percent sign in an
    // address would be read as one.
    ImGui::SetTooltip("%s", url);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) openUrl(url);
  }
  ImGui::SameLine(column);
  ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
  // 0 wraps at the right edge of the window's content, so long descriptions continue below
  // themselves.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(tr(description));
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// [SECTION] Page

void Ui::drawInfoPage(UiContext& context, UiActions& actions) {
  const float s = uiScale;

  // Header: the logo when it loaded, the name large, the version muted.
  if (logoImage.texture.get() != 0) {
    const float side = 48 * s;
    // The texture's number is widened to pointer size first, since the library's texture handle is
    // cast from that.
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(logoImage.texture.get())), ImVec2(side, side));
    ImGui::SameLine(0, 12 * s);
  }
  // The group makes name and version one block beside the logo; without it the version would start
  // at the left edge below.
  ImGui::BeginGroup();
  // The title font is null until the fonts are baked. Push and pop test the same pointer, so they
  // stay paired.
  if (uiFonts().title) ImGui::PushFont(uiFonts().title);
  ImGui::TextUnformatted("Quorvant");
  if (uiFonts().title) ImGui::PopFont();
  char version[64];
  // The translation serves as the format string, so every language's text must keep exactly one
  // %s.
  std::snprintf(version, sizeof version, tr("Version %s"), update::kRunningVersion);
  ImGui::TextColored(palette::muted, "%s", version);
  ImGui::EndGroup();

  drawUpdateSettings(context, actions);

  sectionTitle(tr("Änderungsprotokoll"));
  if (changelog.empty())
    ImGui::TextColored(ImGui::GetStyle().Colors[ImGuiCol_TextDisabled], "%s", tr("Kein Änderungsprotokoll vorhanden."));
  // changelogOpen holds the open state of the entry with the same index; the loop ends with the
  // shorter of the two lists.
  for (size_t i = 0; i < changelog.size() && i < changelogOpen.size(); ++i) {
    const ChangelogEntry& entry = changelog[i];
    // All entries share the label "##release"; the index keeps their widget IDs apart.
    ImGui::PushID(static_cast<int>(i));
    const std::string header = changelogHeader(entry);
    collapsibleSection("##release", header.c_str(), -1, changelogOpen[i]);
    if (changelogOpen[i]) {
      float indent = 0.95f * ImGui::GetFontSize();
      // The library reads an indent of 0 as its default spacing. Naming that value here keeps
      // Indent and Unindent equal.
      if (indent == 0) indent = ImGui::GetStyle().IndentSpacing;
      ImGui::Indent(indent);
      for (const ChangelogSection& section : entry.sections) {
        // Compares the raw German name from the changelog, before translation, so the colours hold
        // in every language. Names other than these two get violet.
        const ImVec4 color = section.name == "Neu"       ? palette::accent
                             : section.name == "Behoben" ? palette::success
                                                         : palette::violet;
        ImGui::TextColored(color, "%s", tr(section.name.c_str()));
        for (const std::string& item : section.items) infoBullet(item.c_str());
      }
      ImGui::Unindent(indent);
      ImGui::Dummy(ImVec2(0, 4 * s));
    }
    ImGui::PopID();
  }

  sectionTitle(tr("Credits"));
  const float column = 170 * s;
  // Laid out by hand in the same columns as linkText, since this row has no address to open.
  ImGui::TextUnformatted("Quorvant");
  ImGui::SameLine(column);
  ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(tr("Idee, Gestaltung und Entwicklung: die Quorvant-Entwickler"));
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 2 * s));
  ImGui::TextColored(palette::violet, "%s", tr("Verwendete Software"));
  for (const CreditRow& row : softwareCredits) linkText(column, row.name, row.url, row.description);
  ImGui::Dummy(ImVec2(0, 2 * s));
  ImGui::TextColored(palette::violet, "%s", tr("Online-Dienste"));
  for (const CreditRow& row : serviceCredits) linkText(column, row.name, row.url, row.description);
  ImGui::Dummy(ImVec2(0, 4 * s));
  hintText(tr("Vielen Dank an alle, die diese Projekte bauen und pflegen. Die vollständigen Lizenzhinweise stehen in "
              "THIRD_PARTY_NOTICES.txt im Programmordner."));
}

}  // namespace quor
