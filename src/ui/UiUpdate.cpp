// The updater in the interface: the toast in the lower left corner and the
// "Updates" section of the Info page. Both read a fresh status every frame.
//
// [SECTION] Decisions
// [SECTION] Progress and release notes
// [SECTION] Toast
// [SECTION] Settings section
#include "ui/UiUpdate.h"

#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "app/base/Translation.h"
#include "platform/open_url.h"
#include "ui/Icons.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"
#include "update/Updater.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace quor {

using update::UpdateState;
using update::UpdateStatus;

// [SECTION] Decisions

int encodeVersion(const VersionNumber& v) { return v.major * 1000000 + v.minor * 1000 + v.patch; }

// Compares in the encoded form that the skip button stores, so 1.8.0 matches 1008000. A version
// that cannot be parsed counts as not skipped.
bool isSkippedVersion(std::string_view version, int skipped) {
  const VersionNumber v = parseVersion(version);
  return v.valid && encodeVersion(v) == skipped;
}

// An open settings window suppresses the toast in every state. Full screen holds back only the
// offer of a new version; a running or finished installation and a failed one still show.
bool updateToastWanted(const UpdateStatus& status, int skippedVersion, bool fullscreen, bool settingsOpen) {
  if (settingsOpen) return false;
  switch (status.state) {
    case UpdateState::Available:
      return !isSkippedVersion(status.version, skippedVersion) && !fullscreen;
    case UpdateState::Installing:
    case UpdateState::Installed:
      return true;
    case UpdateState::Error:
      return status.installFailed;  // a failed check never shows a toast
    default:
      return false;
  }
}

std::vector<ChangelogEntry> newerChangelogEntries(std::string_view changelog) {
  std::vector<ChangelogEntry> kept;
  const VersionNumber running = parseVersion(update::kRunningVersion);
  // The entries are moved out of the parsed list, which is discarded after the loop. The version
  // is parsed before the move, while the entry still holds its text.
  for (ChangelogEntry& e : parseChangelog(changelog)) {
    const VersionNumber v = parseVersion(e.version);
    // An entry whose heading is not a valid version is dropped, since it cannot be ordered against
    // the running one.
    if (v.valid && compareVersions(v, running) > 0) kept.push_back(std::move(e));
  }
  return kept;
}

// Megabytes are decimal here: 12,345,678 of 50,000,000 bytes reads "12.3 / 50.0 MB".
std::string updateProgressLabel(uint64_t done, uint64_t total) {
  char label[64];
  std::snprintf(label, sizeof label, "%.1f / %.1f MB", static_cast<double>(done) / 1e6, static_cast<double>(total) / 1e6);
  return label;
}

float updateProgressFraction(uint64_t done, uint64_t total) {
  // A total of 0 means the size is not known yet; the bar stays empty instead of dividing by zero.
  if (total == 0) return 0.0f;
  // The division is done in double because a float cannot hold large byte counts exactly. More
  // bytes than announced still give a full bar, 1.
  return std::clamp(static_cast<float>(static_cast<double>(done) / static_cast<double>(total)), 0.0f, 1.0f);
}

// Only the host of the address goes into the text, so the note names whichever server is in use.
std::string updatePrivacyNote(std::string_view manifestUrl) {
  return formatText(tr("Einmal am Tag fragt Quorvant bei {} nach einer neuen Version – ohne Daten über dich oder "
                       "deine Musik. Installiert wird nur, wenn du es bestätigst."),
                    urlHost(manifestUrl));
}

// [SECTION] Progress and release notes

void drawUpdateProgress(const UpdateStatus& status, float width) {
  // Label and bar are computed from the same snapshot, so they agree within a frame.
  const std::string label = updateProgressLabel(status.doneBytes, status.totalBytes);
  ImGui::ProgressBar(updateProgressFraction(status.doneBytes, status.totalBytes), ImVec2(width, 0), label.c_str());
}

void Ui::drawReleaseNotes(const std::string& version, const std::string& changelog) {
  // Parsing happens once per version, not each frame. The toast and the settings section share
  // this cache, and its key is the version alone: a changed changelog under the same version is
  // not parsed again.
  if (version != releaseNotesVersion) {
    releaseNotesVersion = version;
    releaseNotes = newerChangelogEntries(changelog);
  }
  if (releaseNotes.empty()) return;
  ImGui::PushTextWrapPos(0.0f);
  for (const ChangelogEntry& e : releaseNotes) {
    // With a single entry the version heading is left out, as the text above the notes names the
    // version already.
    if (releaseNotes.size() > 1) {
      ImGui::PushStyleColor(ImGuiCol_Text, palette::violet);
      ImGui::Text("%s %s", tr("Version"), e.version.c_str());
      ImGui::PopStyleColor();
    }
    for (const ChangelogSection& s : e.sections) {
      ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
      // Section names are looked up for translation, while the items below are shown as the
      // changelog has them.
      ImGui::TextUnformatted(tr(s.name.c_str()));
      ImGui::PopStyleColor();
      for (const std::string& item : s.items) {
        ImGui::Bullet();
        ImGui::TextWrapped("%s", item.c_str());
      }
    }
  }
  ImGui::PopTextWrapPos();
}

// [SECTION] Toast

void Ui::drawUpdateToast(UiContext& context, UiActions& actions) {
  // The flag is cleared before the early returns, so any frame without a toast counts as hidden
  // and the next appearance is placed anew.
  const bool wasVisible = updateToastVisible;
  updateToastVisible = false;
  if (!context.updater || coffeeToastShown) return;
  // A local copy: a click on install or cancel further down does not change which branch the rest
  // of this frame takes.
  const UpdateStatus status = context.updater->status();
  const int state = static_cast<int>(status.state);
  bool isNew = !wasVisible;
  if (state != updateToastState) {
    updateToastState = state;
    // Entering another state than Available lifts an earlier dismissal. Whoever put off the offer
    // and then starts the update from the settings thus still sees its progress and result.
    if (status.state != UpdateState::Available) updateToastDismissed = false;
    isNew = true;
  }
  if (updateToastDismissed) return;
  if (!updateToastWanted(status, context.settings.update_skipped, context.fullscreen, settingsOpen)) return;
  updateToastVisible = true;

  const ImGuiIO& io = ImGui::GetIO();
  const float s = uiScale;
  const float m = 18 * s;
  const float reserved = std::max(0.0f, mediaBarReserve);
  // A new toast or a new state is placed for four frames, since its height depends on content that
  // is measured one frame late. After that position and size are no longer forced, so the user can
  // move and resize it.
  if (isNew) updateToastPlaceFrames = 4;
  const bool placing = updateToastPlaceFrames > 0;
  if (placing) {
    --updateToastPlaceFrames;
    // The pivot (0, 1) anchors the lower left corner, so the window grows upwards. With a height
    // of 1080, scale 1 and 60 reserved for the media bar, its lower edge sits at 1080 - 18 - 60 =
    // 1002.
    ImGui::SetNextWindowPos(ImVec2(m, io.DisplaySize.y - m - reserved), ImGuiCond_Always, ImVec2(0, 1));
    // A height of 0 lets ImGui fit the window to its content; the width is 460 scaled units or
    // less on a narrow display.
    ImGui::SetNextWindowSize(ImVec2(std::min(io.DisplaySize.x - 2 * m, 460 * s), 0), ImGuiCond_Always);
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(io.DisplaySize.x, 300 * s), 0),
                                      ImVec2(io.DisplaySize.x, io.DisplaySize.y));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing;
  if (!ImGui::Begin("##update-toast", nullptr, flags)) {
    // ImGui wants End after each Begin, even one that returned false.
    ImGui::End();
    return;
  }
  // Runs every frame because the user may have dragged the toast, or the display may have shrunk.
  clampWindowToDisplay();
  const float fontSize = ImGui::GetFontSize();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  drawIcon(ImGui::GetWindowDrawList(), IconInfo, start.x + fontSize * 0.5f, start.y + fontSize * 0.55f, fontSize,
           styleColor(palette::accent, ImGui::GetStyle().Alpha), 1.5f * s);
  // Leaves room for the icon, which is painted on the draw list and takes no layout space; text
  // and buttons both follow this indent.
  const float indent = 8 * s + fontSize;
  ImGui::Indent(indent);
  ImGui::PushTextWrapPos(0.0f);
  char text[256];
  switch (status.state) {
    case UpdateState::Available: {
      std::snprintf(text, sizeof text, tr("Quorvant %s ist da."), status.version.c_str());
      ImGui::TextUnformatted(text);
      const float anchorY = io.DisplaySize.y - m - reserved;
      // Estimates what the window needs besides the notes: the button row, the padding above and
      // below, and one line of text.
      const float rest = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().WindowPadding.y * 2 +
                         ImGui::GetTextLineHeightWithSpacing();
      // While placing, the window has no settled size, so the limit comes from the display: at
      // most 320 scaled units. Later it comes from the window's own remaining room less the button
      // row, so the notes follow a resize.
      float limit = placing ? std::min(320 * s, anchorY - rest) : ImGui::GetContentRegionAvail().y -
                                                                    ImGui::GetFrameHeightWithSpacing();
      // Besides keeping three lines readable this keeps the upper bound from falling below the
      // lower one, which std::clamp does not allow.
      limit = std::max(limit, 3 * fontSize);
      // The child follows its content, measured in the previous frame.
      const float height = std::clamp(updateNotesHeight, 3 * fontSize, limit);
      ImGui::BeginChild("##update-notes", ImVec2(0, height), false, ImGuiWindowFlags_NoBackground);
      drawReleaseNotes(status.version, status.changelog);
      // The cursor after the last item is the full content height, even when the child scrolls;
      // the next frame uses it for the height.
      updateNotesHeight = ImGui::GetCursorPosY();
      ImGui::EndChild();
      break;
    }
    case UpdateState::Installing:
      std::snprintf(text, sizeof text, tr("Lade Quorvant %s …"), status.version.c_str());
      ImGui::TextUnformatted(text);
      drawUpdateProgress(status, -1);
      break;
    case UpdateState::Installed:
      std::snprintf(text, sizeof text, tr("Quorvant %s ist installiert und startet nach einem Neustart."),
                    status.version.c_str());
      ImGui::TextUnformatted(text);
      break;
    // Only a failed installation gets here, as updateToastWanted has turned the other states away.
    default:
      ImGui::TextUnformatted(tr("Das Update hat nicht geklappt. Die bisherige Version bleibt erhalten."));
      ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
      // The translated string is a temporary that lives until the end of this statement, long
      // enough for the text to be drawn.
      ImGui::TextUnformatted(trMessage(status.message).c_str());
      ImGui::PopStyleColor();
      break;
  }
  ImGui::PopTextWrapPos();

  switch (status.state) {
    case UpdateState::Available:
      if (status.canSelfInstall) {
        if (ImGui::Button(tr("Jetzt aktualisieren"))) context.updater->install();
      } else if (ImGui::Button(tr("Herunterladen"))) {
        openUrl(status.pageUrl);
        // Opening the page does not change the updater's state here, so the toast has to be hidden
        // explicitly.
        updateToastDismissed = true;
      }
      ImGui::SameLine();
      if (ImGui::Button(tr("Später"))) updateToastDismissed = true;
      ImGui::SameLine();
      if (ImGui::Button(tr("Überspringen"))) {
        const VersionNumber v = parseVersion(status.version);
        // The next frame's updateToastWanted then returns false for this version. Skipping 1.8.0
        // stores 1008000; 1.8.1 encodes to 1008001 and is offered again.
        if (v.valid) context.settings.update_skipped = encodeVersion(v);
      }
      // Refers to the item drawn last, so it must directly follow the skip button.
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Diese Version nicht mehr anbieten"));
      break;
    case UpdateState::Installed:
      // Only raises the request; the restart is left to whoever handles the actions.
      if (ImGui::Button(tr("Jetzt neu starten"))) actions.restartForUpdate = true;
      ImGui::SameLine();
      if (ImGui::Button(tr("Später"))) updateToastDismissed = true;
      break;
    case UpdateState::Error:
      if (ImGui::Button(tr("Herunterladen"))) openUrl(status.pageUrl);
      ImGui::SameLine();
      if (ImGui::Button(tr("Schließen"))) updateToastDismissed = true;
      break;
    case UpdateState::Installing:
      // A download from a slow server must not leave the user waiting for ever.
      if (ImGui::Button(tr("Abbrechen"))) context.updater->cancelInstall();
      break;
    default:
      break;
  }
  ImGui::Unindent(indent);
  ImGui::End();
}

// [SECTION] Settings section

void Ui::drawUpdateSettings(UiContext& context, UiActions& actions) {
  sectionTitle(tr("Updates"));
  // A run without an updater ends here, since everything below dereferences the pointer.
  if (!context.updater) {
    ImGui::TextDisabled("%s", tr("In diesem Lauf nicht verfügbar."));
    return;
  }
  const UpdateStatus status = context.updater->status();
  const float s = uiScale;
  char text[256];
  auto colored = [](const ImVec4& color, const char* t) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(t);
    ImGui::PopStyleColor();
  };
  switch (status.state) {
    case UpdateState::NotChecked:
      colored(palette::muted, tr("Noch nicht gesucht."));
      break;
    case UpdateState::Checking:
      colored(palette::muted, tr("Suche nach Updates …"));
      break;
    case UpdateState::UpToDate:
      colored(palette::success, tr("Quorvant ist aktuell."));
      break;
    case UpdateState::Available:
      std::snprintf(text, sizeof text, tr("Version %s ist verfügbar."), status.version.c_str());
      colored(palette::accent, text);
      // Unlike the toast, this section shows a skipped version too, with a note beside the button,
      // so the choice can still be reversed by installing.
      drawReleaseNotes(status.version, status.changelog);
      if (status.canSelfInstall) {
        if (ImGui::Button(tr("Jetzt aktualisieren"))) context.updater->install();
      } else {
        if (ImGui::Button(tr("Herunterladen"))) openUrl(status.pageUrl);
      }
      if (isSkippedVersion(status.version, context.settings.update_skipped)) {
        ImGui::SameLine();
        ImGui::TextDisabled("%s", tr("(übersprungen)"));
      }
      if (!status.canSelfInstall)
        helpText(tr("Quorvant kann sich hier nicht selbst ersetzen (kein Schreibrecht im Programmordner)."));
      break;
    case UpdateState::Installing:
      std::snprintf(text, sizeof text, tr("Lade Quorvant %s …"), status.version.c_str());
      ImGui::TextUnformatted(text);
      // A fixed width here; the toast passes -1, which ImGui reads as reaching to the right edge.
      drawUpdateProgress(status, 320 * s);
      if (ImGui::Button(tr("Abbrechen"))) context.updater->cancelInstall();
      break;
    case UpdateState::Installed:
      std::snprintf(text, sizeof text, tr("Quorvant %s ist installiert und startet nach einem Neustart."),
                    status.version.c_str());
      colored(palette::success, text);
      if (ImGui::Button(tr("Jetzt neu starten"))) actions.restartForUpdate = true;
      break;
    case UpdateState::Error:
      // One state covers two failures, a search and an installation; the flag picks the sentence
      // before it is translated.
      colored(palette::warning, tr(status.installFailed ? "Das Update hat nicht geklappt." : "Die Suche hat nicht geklappt."));
      ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
      ImGui::TextWrapped("%s", trMessage(status.message).c_str());
      ImGui::PopStyleColor();
      break;
  }
  // A new search is offered only when none is running and no update is on offer, being installed
  // or waiting for a restart.
  if (status.state == UpdateState::NotChecked || status.state == UpdateState::UpToDate ||
      status.state == UpdateState::Error) {
    if (ImGui::Button(tr("Nach Updates suchen"))) context.updater->check(true);
  }
  ImGui::Checkbox(tr("Automatisch nach Updates suchen"), &context.settings.update_check);
  // Built anew each frame, so the note follows a change of language or address at once.
  helpText(updatePrivacyNote(context.updater->manifestUrlInUse()).c_str());
}

}  // namespace quor
