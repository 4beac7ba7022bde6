// The music panel with its queue and radio tabs.
//
// [SECTION] Panel window and tabs
// [SECTION] Queue tab
#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "ui/Icons.h"
#include "ui/Ui.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>

namespace quor {

namespace {
// The panel's least height (times the scale): its title, tabs, buttons and
// filter line.
constexpr float kMusicPanelLeast = 120;
}  // namespace

// [SECTION] Panel window and tabs

void Ui::drawMusicPanel(UiContext& context, UiActions& actions) {
  // Leaves before Begin, so no ImGui call is left without its partner. The null test also covers
  // the `*context.media` handed to both tabs below.
  if (!musicPanelOpen || !context.media) return;
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float s = uiScale;
  const float W = std::max(io.DisplaySize.x, 1.0f), H = std::max(io.DisplaySize.y, 1.0f);
  bool restoring = false;
  // First showing: hung 16 px (scaled) from the right edge and 74 px from the top. On 1920 x 1080
  // at scale 1 with a bar reserve of 90, that gives w = 420, x = 1484 and h = 1080 - 74 - 106 =
  // 900.
  if (!queuePanelPlaced) {
    const float w = std::min(W - 32 * s, 420 * s);
    // Down to the media bar, never into it: on a low display the panel is
    // as low as the room between the top buttons and the bar.
    const float h = std::max(H - 74 * s - (std::max(mediaBarReserve, 0.0f) + 16 * s), kMusicPanelLeast * s);
    ImGui::SetNextWindowPos(ImVec2(W - w - 16 * s, 74 * s));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    queuePanelPlaced = true;
    queuePanelWanted = ImVec2(w, h);
  } else {
    // The wanted size outlives a smaller display. With 900 wanted, a window held to 600 by a low
    // display grows back to 900 once the display allows it. The half pixel keeps rounding from
    // triggering this, and std::max leaves the other side unshrunk.
    const ImVec2 fit(std::min(queuePanelWanted.x, W), std::min(queuePanelWanted.y, H));
    const ImVec2 last = queuePanelLastSize;
    if (last.x < fit.x - 0.5f || last.y < fit.y - 0.5f) {
      ImGui::SetNextWindowSize(ImVec2(std::max(last.x, fit.x), std::max(last.y, fit.y)));
      restoring = true;
    }
  }
  // The least size is itself capped by the display, so the minimum cannot exceed the maximum on a
  // tiny one: with W = 200 at scale 1, both widths are 200 rather than 300 against 200.
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(W, 300 * s), std::min(H, kMusicPanelLeast * s)), ImVec2(W, H));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoSavedSettings;
  // Opaque, as the settings window: the clock and the title card lie under it.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, palette::panel);
  const bool shown = ImGui::Begin("##library", &musicPanelOpen, flags);
  ImGui::PopStyleColor();
  // ImGui wants End for every Begin, also when Begin reports that nothing of the window is
  // visible.
  if (!shown) {
    ImGui::End();
    return;
  }
  clampWindowToDisplay();
  // A size change on an unchanged display, not asked for above, is the user's.
  const ImVec2 size = ImGui::GetWindowSize();
  // On a changed display the new size comes from the constraints, and while restoring it comes
  // from the code above. Neither may overwrite the wanted size, or the panel would stay small for
  // good.
  if (queuePanelDisplay.x == W && queuePanelDisplay.y == H && !restoring &&
      (size.x != queuePanelLastSize.x || size.y != queuePanelLastSize.y))
    queuePanelWanted = size;
  // Stored only after the comparison above, which needs the previous frame's values.
  queuePanelLastSize = size;
  queuePanelDisplay = ImVec2(W, H);

  if (uiFonts().large) ImGui::PushFont(uiFonts().large);
  ImGui::TextUnformatted(tr("Musik"));
  if (uiFonts().large) ImGui::PopFont();
  // Right-aligned to the inner edge: in a 420 wide window with padding 10 at scale 1, the button
  // runs from 382 to 410.
  ImGui::SameLine(ImGui::GetWindowWidth() - style.WindowPadding.x - 28 * s);
  // Only the flag changes here. The rest of the panel is still drawn so that End is reached, and
  // the guard at the top stops the next frame.
  if (roundIconButton("##close", IconClose, 28 * s, false, tr("Schließen (M)"))) musicPanelOpen = false;

  ImGui::Dummy(ImVec2(0, 2 * s));
  // Both tabs light their icon in the text colour.
  const ImVec4 accent(0.918f, 0.941f, 1.0f, 1.0f);
  // A click switches the flag at once, so the body below already belongs to the new tab, while the
  // clicked tab itself lights up on the next frame.
  if (iconTab("##playlist", tr("Warteschlange"), IconList, !radioTabActive, accent)) radioTabActive = false;
  ImGui::SameLine(0, 2 * s);
  if (iconTab("##radio", tr("Radio"), IconRadio, radioTabActive, accent)) radioTabActive = true;
  separatorLine();
  ImGui::Dummy(ImVec2(0, 4 * s));

  if (radioTabActive) drawRadioTab(*context.media, context.settings);
  else drawQueueTab(*context.media, actions);
  ImGui::End();
}

// [SECTION] Queue tab

void Ui::drawQueueTab(MediaController& media, UiActions& actions) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiIO& io = ImGui::GetIO();
  const float s = uiScale;
  const float fs = ImGui::GetFontSize();
  const float frameH = fs + 2 * style.FramePadding.y;
  PlayQueue& queue = media.queue;

  if (iconTextButton(tr("Dateien"), IconPlus)) actions.openFiles = true;
  ImGui::SameLine();
  if (iconTextButton(tr("Ordner"), IconFolder)) actions.openFolder = true;
  ImGui::SameLine();
  if (iconTextButton(tr("Bibliothek"), IconList)) {
    libraryWindow.setOpen(true);
    musicPanelOpen = false;
  }
  // Room for three square buttons and two half gaps up to the padding. With width 420, padding 10,
  // frameH 24 and spacing 8 the row starts at 330 and ends at 410.
  ImGui::SameLine(ImGui::GetWindowWidth() - style.WindowPadding.x - 3 * frameH - 2 * (style.ItemSpacing.x / 2));
  if (roundIconButton("##shuffle", IconShuffle, frameH, queue.shuffle, tr("Zufällige Reihenfolge")))
    queue.setShuffle(!queue.shuffle);
  ImGui::SameLine(0, style.ItemSpacing.x / 2);
  static const char* const kRepeatTips[] = {"Wiederholen: aus", "Wiederholen: alle", "Wiederholen: Titel"};
  // Clamped because it indexes the three tips. The table holds untranslated keys, and tr() runs at
  // each use, so the static array does not freeze one language.
  const int repeat = std::clamp(queue.repeat, 0, 2);
  if (roundIconButton("##repeat", repeat == 2 ? IconRepeatOne : IconRepeat, frameH, repeat != 0,
                      tr(kRepeatTips[repeat])))
    queue.cycleRepeat();
  ImGui::SameLine(0, style.ItemSpacing.x / 2);
  if (roundIconButton("##clear", IconTrash, frameH, false, tr("Playlist leeren")) && !queue.entries.empty())
    ImGui::OpenPopup("##confirm-clear");
  if (ImGui::BeginPopup("##confirm-clear")) {
    ImGui::TextUnformatted(tr("Playlist leeren?"));
    if (ImGui::Button(tr("Leeren"))) {
      media.clearQueue();
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Abbrechen"))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  if (queue.entries.empty()) {
    ImGui::Dummy(ImVec2(0, 40 * s));
    // The corner is taken before the Dummy reserves the space, since drawing through the draw list
    // does not move the layout cursor. Without the Dummy the text would run over the icon.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(width, 52 * s));
    drawIcon(ImGui::GetWindowDrawList(), IconNote, top.x + width / 2, top.y + 22 * s, 40 * s,
             styleColor(palette::muted, 0.7f), 2 * s);
    ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(tr("Ziehe Musikdateien oder Ordner einfach ins Fenster – oder nutze „Dateien“ und „Ordner“. "
                              "MP3, FLAC, WAV, OGG, Opus und M4A werden unterstützt."));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // Selection and anchor are positions in the queue. Left standing, they would mark arbitrary
    // tracks once the queue is filled again.
    queueSeenSize = 0;
    queueSelection.clear();
    queueAnchorValid = false;
    return;
  }

  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##filter", tr("In der Playlist suchen …"), queueFilter, sizeof queueFilter);
  queueVisibleRows = queueFilterCache.visibleRows(queue.entries, queueFilter);
  // Entries added or removed elsewhere shift the positions behind the selection, so a changed
  // count drops it. Typing in the filter leaves the count alone and keeps the selection.
  if (queue.entries.size() != queueSeenSize) {
    queueSelection.clear();
    queueAnchorValid = false;
    queueSeenSize = queue.entries.size();
  }
  const QueueSelection selection{queueSelection, queueAnchor, queueAnchorValid};

  bool removeMarked = false;
  // Leaves one text line for the status below the list. The floor of 1 further down matters
  // because ImGui reads a child height of 0 or less as "fill the remaining space".
  const float listH = ImGui::GetContentRegionAvail().y - (fs + style.ItemSpacing.y + 4 * s);
  if (ImGui::BeginChild("##tracks", ImVec2(0, std::max(listH, 1.0f)), false)) {
    // Only the rows in view are built, which keeps long queues cheap. Here k counts filtered rows
    // and j is the position in queue.entries; selection and playback use j.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(queueVisibleRows.size()));
    while (clipper.Step()) {
      for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
        const size_t j = queueVisibleRows[static_cast<size_t>(k)];
        const QueueEntry& entry = queue.entries[j];
        std::string label = queueRowLabel(j, entry.displayText());
        noteShownText(label);  // titles in any script
        // A row cut by the panel's edge ends in "…".
        const size_t id = label.rfind("##t");
        // ImGui does not display what follows "##", so only the text before it is measured and
        // cut. The tail is put back because it belongs to the row's ID.
        const float room = ImGui::GetContentRegionAvail().x;
        if (id != std::string::npos && ImGui::CalcTextSize(label.c_str(), label.c_str() + id).x > room)
          label = ellipsize(std::string_view(label).substr(0, id), room) + label.substr(id);
        const bool current = queue.current && *queue.current == j;
        if (current) ImGui::PushStyleColor(ImGuiCol_Text, palette::accent);
        const bool clicked = ImGui::Selectable(label.c_str(), queueSelection.count(j) > 0,
                                               ImGuiSelectableFlags_AllowDoubleClick);
        if (current) ImGui::PopStyleColor();
        if (clicked) {
          if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            applyRowClick(selection, queueVisibleRows, j, static_cast<size_t>(k), {RowClick::Double});
            media.playIndex(j);
          } else {
            applyRowClick(selection, queueVisibleRows, j, static_cast<size_t>(k),
                          {RowClick::Plain, io.KeyShift, io.KeyCtrl});
          }
        }
        // The selection is updated on the press, while the context menu opens on the release, so
        // the menu's remove label already counts the right rows.
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
          applyRowClick(selection, queueVisibleRows, j, static_cast<size_t>(k), {RowClick::RightPress});
        // Without a name of its own the popup takes the ID of the last item, so this has to follow
        // the row's Selectable with no other item between.
        if (ImGui::BeginPopupContextItem()) {
          if (ImGui::MenuItem(tr("Abspielen"))) {
            queueSelection = {j};
            queueAnchor = j;
            queueAnchorValid = true;
            media.playIndex(j);
          }
          // Only noted here: removing inside the loop would shift the entries that
          // queueVisibleRows still points to. "Del" is mere menu text, the key is handled below.
          if (ImGui::MenuItem(queueRemoveLabel(queueSelection.size()).c_str(), "Del")) removeMarked = true;
          if (ImGui::MenuItem(tr("Alle markieren"), "Ctrl+A")) selectAllVisible(selection, queueVisibleRows);
          ImGui::EndPopup();
        }
      }
    }
  }
  ImGui::EndChild();

  // Keys act on the list only while no text field has the keyboard.
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !io.WantTextInput) {
    if (ImGui::IsKeyPressed(GLFW_KEY_DELETE, false) && !queueSelection.empty()) removeMarked = true;
    if (io.KeyCtrl && ImGui::IsKeyPressed(GLFW_KEY_A, false)) selectAllVisible(selection, queueVisibleRows);
  }
  // Menu and key meet here, after the list is drawn. The new count is stored so that the next
  // frame does not take this removal for a change from elsewhere.
  if (removeMarked && !queueSelection.empty()) {
    media.removeFromQueue(std::vector<size_t>(queueSelection.begin(), queueSelection.end()));
    queueSelection.clear();
    queueAnchorValid = false;
    queueSeenSize = queue.entries.size();
  }

  const std::string status = queueStatusText(queueSelection.size(), queueFilter[0] != '\0', queueVisibleRows.size(),
                                             queue.entries.size());
  // Passed as an argument, because TextDisabled takes a format string and a "%" in the text would
  // be read as a directive.
  ImGui::TextDisabled("%s", status.c_str());
}

}  // namespace quor
