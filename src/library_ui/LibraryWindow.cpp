// Drawing the library window: frame and top line, sidebar, button row, music
// folders, footer, and the bodies of the track views (group lists, album
// grid, track table with selection, double click and drag and drop).
//
// [SECTION] Tool windows and the context menu
// [SECTION] Frame
// [SECTION] Sidebar
// [SECTION] Button row
// [SECTION] Music folders
// [SECTION] Footer
// [SECTION] Group lists
// [SECTION] Album grid
// [SECTION] Track table

#include "library_ui/LibraryWindow.h"

#include "app/base/TextUtil.h"
#include "library/LibraryFold.h"

#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "ui/Icons.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace quor {

namespace fs = std::filesystem;

namespace {

// The name fields of the queue's save popup and of the rename popup live as
// long as the program: the save field keeps its text between openings.
char saveQueueNameBuffer[96] = {};
char renamePlaylistBuffer[96] = {};

// Text colour of the row that shows the queue's current entry. drawTrackTable pushes it for the
// whole row, so all cells of that row take it. The frame around a hovered album card uses the same
// three colour values, written out there.
const ImVec4 kCurrentEntry{0.416f, 0.659f, 1.0f, 1.0f};
// The album grid takes red, green and blue from here for the icon of a card without a cover and
// sets its own opacity, so the fourth value plays no part there.
const ImVec4 kHint{0.663f, 0.702f, 0.839f, 1.0f};

// The random device is made at the first call and kept for the rest of the program. Each call
// draws a new value from it, used as a shuffle seed or, reduced by a modulo, as a random start
// row.
uint32_t freshSeed() {
  static std::random_device device;
  return device();
}

// Shuffle off with a new seed: a play from the library starts in list order.
void straightOrder(PlayQueue& queue) {
  // Both fields are set before rebuildOrder, so that the rebuild already works with the new
  // values.
  queue.shuffle = false;
  queue.shuffleSeed = freshSeed();
  queue.rebuildOrder();
}

// Swaps the whole queue for the given paths and starts at `start`. The order matters: the queue is
// filled before playIndex needs an entry to play, and queueDirty is set before saveIfDirty is
// asked to write.
void replaceQueue(MediaController& media, const std::vector<fs::path>& paths, size_t start) {
  media.queue.clear();
  media.queue.append(media.makeQueueEntries(paths));
  media.queueDirty = true;
  // The start is held inside the queue: with 3 entries a start of 5 becomes 2. The empty queue is
  // tested on its own because size() - 1 is unsigned and would wrap round to a huge index instead
  // of giving 0.
  media.playIndex(std::min(start, media.queue.entries.empty() ? size_t(0) : media.queue.entries.size() - 1));
  media.saveIfDirty();
}

}  // namespace

// [SECTION] Tool windows and the context menu

namespace {

// Makes the frame a tool window is drawn with. It is made afresh for each draw, so the touched
// files and the rowsChanged mark that takeToolFrame reads afterwards belong to that one draw.
ToolFrame toolFrame(MediaController& media, float scale) {
  ToolFrame frame;
  frame.library = &media.library;
  frame.scale = scale;
  return frame;
}

// Files whose tags changed: their thumbnails go, the rows are rebuilt, and
// their queue entries show the new titles.
void takeToolFrame(LibraryWindow& window, MediaController& media, const ToolFrame& frame) {
  // Clearing rowKey is how the window asks for new rows: the key rebuildRows puts together starts
  // with the view number and so is not empty, which makes it differ from the cleared one. The tool
  // windows are drawn before rebuildRows in draw, so with the window open the changed tags show in
  // the same frame.
  for (const auto& path : frame.touched) window.thumbnails.invalidate(path);
  if (!frame.touched.empty()) media.refreshQueueEntries(frame.touched);
  if (frame.rowsChanged || !frame.touched.empty()) window.rowKey.clear();
}

}  // namespace

void LibraryWindow::openTagEditor(const std::vector<fs::path>& files) { tagEditor.open(files); }
void LibraryWindow::openAlbumLookupForFolder(const fs::path& folder) { albumLookup.openForFolder(folder); }
void LibraryWindow::openTagBatch(const std::vector<fs::path>& paths) { tagBatch.open(paths); }
void LibraryWindow::openAlbumLookup(const std::vector<fs::path>& paths, const std::string& album,
                                    const std::string& artist) {
  albumLookup.open(paths, album, artist);
}

// The frame is filled while the tool draws, so takeToolFrame has to come after the draw. The batch
// and album lookup windows below follow the same three steps.
void LibraryWindow::drawTagEditor(MediaController& media) {
  ToolFrame frame = toolFrame(media, uiScale);
  tagEditor.draw(frame);
  takeToolFrame(*this, media, frame);
}

void LibraryWindow::drawTagBatch(MediaController& media) {
  ToolFrame frame = toolFrame(media, uiScale);
  tagBatch.draw(frame);
  takeToolFrame(*this, media, frame);
}

void LibraryWindow::drawAlbumLookup(MediaController& media) {
  ToolFrame frame = toolFrame(media, uiScale);
  albumLookup.draw(frame);
  takeToolFrame(*this, media, frame);
}

void LibraryWindow::openContextMenu() {
  // The selected paths are copied in row order when the menu opens. What the menu calls the
  // selected files therefore stays the same while it is open, even if the rows are rebuilt
  // underneath. The copy also marks the menu as live: drawContextMenu draws nothing while it is
  // empty.
  menuSelection = selectedPaths();
  ImGui::OpenPopup("##ctx");
}

void LibraryWindow::drawContextMenu(MediaController& media) {
  if (menuSelection.empty()) return;
  // Drawing the items gets the view, the selection, the playlists and the restore state. The
  // selected paths and the two row lists are still empty at that point and are filled after a
  // choice, so a frame in which the menu is merely open copies no paths.
  ContextMenuInput input;
  input.view = view;
  input.selection = &selection;
  input.currentPlaylist = currentPlaylist;
  input.playlists = media.library.listPlaylists();
  input.restoreRunning = restoreTask.running();
  const ContextMenuResult result = drawContextMenuItems(input);
  if (result.choice == ContextChoice::None) return;
  input.selected = std::move(menuSelection);
  // A vector that was moved from is valid, but its content is unspecified. The clear makes it
  // surely empty, which the test at the top of this method and the one after the table rely on.
  menuSelection.clear();
  // The rows as they are now: the queue's entries may have moved while the
  // menu was open.
  for (size_t i = 0; i < rows.size(); ++i) {
    input.rowPaths.push_back(rows[i]->path);
    // rowEntries runs parallel to rowPaths. If a search leaves the queue entries 2 and 5, the rows
    // 0 and 1 get the entries 2 and 5, so a removal hits the entry that is meant and not the row
    // number.
    input.rowEntries.push_back(entryIndex(i));
  }
  switch (result.choice) {
    case ContextChoice::None: break;
    case ContextChoice::EditTags: openTagEditor(input.selected); break;
    case ContextChoice::CompleteTags: openTagBatch(input.selected); break;
    // The restore runs as a job of restoreTask. Its result is picked up by the poll at the start
    // of draw, in a later frame, and becomes a toast there.
    case ContextChoice::Restore: restoreTask.start(input.selected, tagBackupFolder(&media.library)); break;
    default:
      // The playback, queue and playlist choices. A playlist that could not be saved leaves its
      // text in the member notice, which the next draw turns into a toast.
      if (applyContextChoice(media, input, result, &notice)) rowKey.clear();
      // After a removal the selection would still hold paths whose rows are meant to be gone, so
      // it is emptied. The rows are rebuilt here whatever applyContextChoice returned.
      if (result.choice == ContextChoice::RemoveFromQueue || result.choice == ContextChoice::RemoveFromPlaylist) {
        selection.clear();
        rowKey.clear();
      }
  }
}

void LibraryWindow::drawRadioView(MediaController& media, Actions& actions) {
  RadioViewFrame frame;
  frame.scale = uiScale;
  frame.searchText = searchText;
  // Station icons come from the same thumbnail store as the album covers, looked up by address
  // instead of by file. The function captures this window and lives no longer than the local
  // frame, unless the callee copies it.
  frame.favicon = [this](const std::string& url) { return thumbnails.textureForUrl(url); };
  RadioViewActions radioActions;
  radio.drawRadioView(media, view, frame, radioActions);
  // The marks are only ever set here, not reset, so a request that another part of the window has
  // already put into actions survives. The dialog context is handed on for an import alone.
  if (radioActions.importStations) actions.importStations = true;
  if (radioActions.exportStations) actions.exportStations = true;
  if (radioActions.importStations) actions.dialogContext = radioActions.dialogContext;
}
// Any view other than the favourites and the recent stations gets the number of search results, so
// the caller has to ask for radio views only. The footer does so by testing for kViewFavorites and
// above.
size_t LibraryWindow::radioStationCount(MediaController& media) const {
  if (view == kViewFavorites) return media.stations.favorites.size();
  if (view == kViewRecentStations) return media.stations.recent.size();
  return radio.stationResults.size();
}

// [SECTION] Frame

void LibraryWindow::draw(MediaController& media, float scale, float bottomReserve, Actions& actions) {
  {
    // The job is polled before the test for an open window, so a restore that was started from the
    // menu is finished and reported even when the library window has been closed meanwhile.
    ToolFrame restored = toolFrame(media, uiScale);
    if (std::optional<std::string> toast = restoreTask.poll(&media.library, restored)) {
      takeToolFrame(*this, media, restored);
      actions.toast = *toast;
    }
  }
  // The toast of a finished restore goes first. The notice waits in its member until a frame finds
  // the toast free, and the exchange empties it, so that it is handed out once.
  if (!notice.empty() && actions.toast.empty()) actions.toast = std::exchange(notice, {});
  thumbnails.pump();
  // While the window is closed, the tool windows keep the scale it was last drawn with. The very
  // first call takes the given scale in any case, because there is no earlier one to keep.
  if (windowOpen || !uiScaleKnown) uiScale = scale;
  uiScaleKnown = true;
  // The three tool windows stand beside the library window and are drawn whether it is open or
  // not, so an editor that was opened from it stays when it closes.
  if (tagEditor.editorOpen) drawTagEditor(media);
  if (tagBatch.batchOpen) drawTagBatch(media);
  if (albumLookup.albumOpen) drawAlbumLookup(media);
  if (!windowOpen) {
    // Forgetting that the window was shown makes the next opening place and size it afresh,
    // fitting the display as it is then.
    shownBefore_ = false;
    return;
  }
  uiScale = scale;
  const float s = scale;
  const ImGuiIO& io = ImGui::GetIO();
  const float dw = std::max(1.0f, io.DisplaySize.x);
  const float dh = std::max(1.0f, io.DisplaySize.y);
  if (!shownBefore_) {
    // With a display of 1280 by 800, scale 1 and a bottom reserve of 100, the width is min(1248,
    // 1180) = 1180 and the height max(800 - 74 - 100 - 16, 260) = 610. The window then starts at x
    // = 50, y = 74. It is forced in this first frame only; later the user's own position and size
    // hold.
    const float w = std::min(dw - 32 * s, 1180 * s);
    const float h = std::max(dh - 74 * s - bottomReserve - 16 * s, 260 * s);
    ImGui::SetNextWindowPos(ImVec2((dw - w) / 2, 74 * s), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(w, h), ImGuiCond_Always);
    shownBefore_ = true;
  }
  // The minimum is itself limited by the display: on one narrower than 560 scaled pixels the plain
  // minimum would be larger than the maximum.
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(dw, 560 * s), std::min(dh, 260 * s)), ImVec2(dw, dh));
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
      ImGuiWindowFlags_NoSavedSettings;
  // Begin returns false when nothing of the window would be seen. ImGui wants End in that case as
  // well, so it is called before leaving.
  if (!ImGui::Begin("##librarywindow", &windowOpen, flags)) {
    ImGui::End();
    return;
  }
  clampWindowToDisplay();
  // A search filters the view it was typed in: another view (or playlist)
  // starts unfiltered, and the field's hint names the view it searches.
  const std::string scope = std::to_string(view) + (view == kViewPlaylist ? "\n" + currentPlaylist : std::string());
  // The scope is the view number, for a playlist followed by its name, so renaming the shown
  // playlist counts as a change too. A chosen artist, genre or album is not part of it and keeps
  // the search. The reset stands before rebuildRows, so the new view's rows are already built
  // without the old text.
  if (scope != searchScope_) {
    searchScope_ = scope;
    if (searchBuffer[0] != 0 || !searchText.empty()) setSearch("");
    // A field still being edited would write its old text back.
    if (ImGui::GetActiveID() == ImGui::GetID("##libsearch")) ImGui::ClearActiveID();
  }
  // Everything below draws from the rows, groups and albums built here. Clicks further down change
  // view, selectedGroup, selectedAlbum or rowKey without touching these lists, so the pointers and
  // references used while drawing stay valid; the next call picks the changes up.
  rebuildRows(media, ImGui::GetTime());

  // Top line.
  ImGui::PushFont(uiFonts().large ? uiFonts().large : ImGui::GetFont());
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr("Bibliothek"));
  ImGui::PopFont();
  ImGui::SameLine(0, 18 * s);
  // The field gives way on narrow windows so that the karaoke box still
  // fits before the close button.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float karaokeWidth = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(tr("Karaoke")).x;
  const float searchWidth = std::min(ImGui::GetContentRegionAvail().x - 48 * s, 320 * s);
  const float roomy = ImGui::GetContentRegionAvail().x - 48 * s - 14 * s - karaokeWidth;
  // Of the free width, 48 scaled pixels stay for the right end. At scale 1 with a karaoke box 100
  // wide, 600 free pixels give the full 320; 400 give 400 - 48 - 14 - 100 = 238; 200 would give
  // 38, so the lower limit of 80 applies.
  ImGui::SetNextItemWidth(std::max(std::min(searchWidth, roomy), 80 * s));
  // The recently heard stations and the station search have nothing the
  // field could filter.
  const bool searchable = view != kViewRecentStations && view != kViewStationSearch;
  std::string hint = tr("Titel, Interpret, Album, Genre suchen …");
  if (searchable) {
    char named[224];
    // The translated text is the format string, so every translation of it has to keep exactly one
    // %s. A long playlist name is cut to what fits the buffer.
    std::snprintf(named, sizeof named, tr("In „%s“ suchen …"), viewLabel().c_str());
    hint = named;
  }
  noteShownText(hint);
  ImGui::BeginDisabled(!searchable);
  // Typing changes the text alone and clears no rowKey: searchText is part of the key rebuildRows
  // compares, so the rows follow with the next draw.
  if (ImGui::InputTextWithHint("##libsearch", hint.c_str(), searchBuffer, sizeof searchBuffer))
    searchText = foldForSearch(searchBuffer, false);
  ImGui::EndDisabled();
  ImGui::SameLine(0, 14 * s);
  // The box works on a copy. The switch itself is left to the caller through actions, and the next
  // frame reads the state from media again.
  bool karaoke = media.karaoke;
  if (ImGui::Checkbox(tr("Karaoke"), &karaoke)) actions.toggleKaraoke = true;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Nur Titel mit mitlaufendem Songtext zeigen"));
  ImGui::SameLine(ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x - 28 * s);
  if (roundIconButton("##close", 2, 28 * s, false, tr("Schließen (L)"))) windowOpen = false;

  ImGui::Dummy(ImVec2(0, 2 * s - ImGui::GetStyle().ItemSpacing.y));
  // Below the body there is room for the footer's line, its spacing and a small gap. The lower
  // limit of 1 matters because BeginChild reads a height of 0 as all that is left and a negative
  // one as a distance from the lower edge.
  const float bodyHeight = std::max(
      1.0f, ImGui::GetContentRegionAvail().y - (ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y + 6 * s));
  // "Musikordner" stays below the sidebar's scrolling part: the empty
  // library's texts send the user there, and it must be in view at once.
  const float foldersHeight = 20 * s + ImGui::GetStyle().ItemSpacing.y;
  const float foldersGap = 6 * s;
  ImGui::BeginGroup();
  ImGui::BeginChild("##libside", ImVec2(190 * s, std::max(1.0f, bodyHeight - foldersHeight - foldersGap)), false,
                    ImGuiWindowFlags_NoBackground);
  drawSidebar(media);
  // As wide as the entries above, whose scroll bar takes its share.
  const float foldersWidth = 190 * s - (ImGui::GetScrollMaxY() > 0 ? ImGui::GetStyle().ScrollbarSize : 0.0f);
  // The scroll range above is asked of the current window, so it has to be read before this
  // EndChild; afterwards it would be that of the library window.
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, foldersGap - ImGui::GetStyle().ItemSpacing.y));
  // Both parts and the gap add up to bodyHeight, with the spacing ImGui puts between items counted
  // in. At scale 1, a spacing of 4 and a body of 500, the scrolling part is 470, then come 4 + 2 +
  // 4 for the gap and 20 for this part: 500.
  ImGui::BeginChild("##libsidefolders", ImVec2(foldersWidth, foldersHeight - ImGui::GetStyle().ItemSpacing.y), false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  drawFoldersEntry(media);
  ImGui::EndChild();
  ImGui::EndGroup();
  ImGui::SameLine(0, 10 * s);
  ImGui::BeginChild("##libmain", ImVec2(0, bodyHeight), false, ImGuiWindowFlags_NoBackground);
  if (view < kViewFavorites) drawViewHeader(media, actions);
  // The view is read again here because the sidebar may have changed it in this frame, and so may
  // the header, which goes back to all titles when a playlist is deleted.
  switch (view) {
    case kViewArtists:
    case kViewGenres:
      // The list on the left sets selectedGroup or selectedUnknown, and the table beside it shows
      // the rows filtered by them. Without a choice, the artists show all tracks and the genres
      // none, as fillRows decides.
      drawGroupList(view == kViewArtists ? "##artists" : "##genres", groups, selectedGroup);
      ImGui::SameLine(0, 8 * s);
      drawTrackTable(media, "##grouptracks", false);
      break;
    case kViewAlbums:
      if (selectedAlbum.empty()) drawAlbumGrid(media);
      else drawTrackTable(media, "##albumtracks", false);
      break;
    case kViewQueue: drawTrackTable(media, "##queue", true); break;
    case kViewPlaylist: drawTrackTable(media, "##playlist", true); break;
    case kViewMusicFolders: drawMusicFolders(media, actions); break;
    case kViewFavorites:
    case kViewRecentStations:
    case kViewStationSearch: drawRadioView(media, actions); break;
    default: drawTrackTable(media, "##tracks", false); break;
  }
  ImGui::EndChild();
  drawFooter(media);
  ImGui::End();
}

// [SECTION] Sidebar

namespace {

// A view's entry in the sidebar (a playlist is named by its own name).
const char* viewName(int view) {
  switch (view) {
    case kViewArtists: return tr("Interpreten");
    case kViewAlbums: return tr("Alben");
    case kViewGenres: return tr("Genres");
    case kViewRecentlyAdded: return tr("Zuletzt hinzugefügt");
    case kViewRecentlyPlayed: return tr("Zuletzt gespielt");
    case kViewMostPlayed: return tr("Meistgespielt");
    case kViewIncomplete: return tr("Unvollständige Tags");
    case kViewQueue: return tr("Warteschlange");
    case kViewMusicFolders: return tr("Musikordner");
    case kViewFavorites: return tr("Favoriten");
    case kViewRecentStations: return tr("Zuletzt gehört");
    case kViewStationSearch: return tr("Sender suchen");
    default: return tr("Alle Titel");
  }
}

}  // namespace

std::string LibraryWindow::viewLabel() const {
  // A playlist's name comes from a file in the playlist folder, and file names on Linux are plain
  // bytes that need not be valid UTF-8, so it is cleaned before it is shown.
  return view == kViewPlaylist ? sanitizeUtf8(currentPlaylist) : std::string(viewName(view));
}

void LibraryWindow::drawSidebarEntry(const char* label, int viewNumber, long count) {
  const float s = uiScale;
  char id[160];
  // ImGui shows the part before ## and uses the whole text as the identity, so entries whose
  // labels are alike in some language still stay apart by their view number.
  std::snprintf(id, sizeof id, "%s##%d", label, viewNumber);
  if (ImGui::Selectable(id, view == viewNumber, 0, ImVec2(0, 20 * s))) {
    // Choosing an entry drops the group, album and row selection of the view before. This also
    // happens when the entry of the shown view is clicked again, which leads from an open album
    // back to the grid.
    view = viewNumber;
    selectedGroup.clear();
    selectedUnknown = false;
    selectedAlbum.clear();
    // A single click on an album card waits for a possible second one. Without this reset it would
    // still open its album the next time the grid is drawn.
    pendingAlbum.clear();
    selection.clear();
    rowKey.clear();
  }
  // A negative count means that the entry has no number; 0 is shown as such.
  if (count >= 0) {
    char number[24];
    std::snprintf(number, sizeof number, "%ld", count);
    const float w = ImGui::CalcTextSize(number).x;
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - w);
    ImGui::TextDisabled("%s", number);
  }
}

void LibraryWindow::drawSidebar(MediaController& media) {
  const float s = uiScale;
  Library& library = media.library;
  sectionTitle(tr("Bibliothek"));
  // The count is the size of the snapshot rebuildRows has taken: the whole library, whatever the
  // search or the karaoke filter hides.
  drawSidebarEntry(viewName(kViewAll), kViewAll, long(snapshot ? snapshot->size() : 0));
  drawSidebarEntry(viewName(kViewArtists), kViewArtists, -1);
  drawSidebarEntry(viewName(kViewAlbums), kViewAlbums, -1);
  drawSidebarEntry(viewName(kViewGenres), kViewGenres, -1);
  sectionTitle(tr("Verlauf"));
  drawSidebarEntry(viewName(kViewRecentlyAdded), kViewRecentlyAdded, -1);
  drawSidebarEntry(viewName(kViewRecentlyPlayed), kViewRecentlyPlayed, -1);
  drawSidebarEntry(viewName(kViewMostPlayed), kViewMostPlayed, -1);
  drawSidebarEntry(viewName(kViewIncomplete), kViewIncomplete, -1);
  sectionTitle(tr("Wiedergabe"));
  drawSidebarEntry(viewName(kViewQueue), kViewQueue, long(media.queue.entries.size()));
  sectionTitle(tr("Radio"));
  drawSidebarEntry(viewName(kViewFavorites), kViewFavorites, long(media.stations.favorites.size()));
  drawSidebarEntry(viewName(kViewRecentStations), kViewRecentStations, -1);
  drawSidebarEntry(viewName(kViewStationSearch), kViewStationSearch, -1);

  sectionTitle(tr("Playlists"));
  // Listed afresh every frame: files added or removed outside show at once.
  for (const std::string& name : library.listPlaylists()) {
    const std::string label = name + "##pl";
    if (ImGui::Selectable(label.c_str(), view == kViewPlaylist && currentPlaylist == name, 0, ImVec2(0, 20 * s))) {
      view = kViewPlaylist;
      currentPlaylist = name;
      pendingAlbum.clear();
      selection.clear();
      rowKey.clear();
    }
    if (ImGui::BeginDragDropTarget()) {
      // The payload's row number is not read. The drag source has made sure that the dragged row
      // is part of the selection, so the selected paths are what gets added. Rows dragged out of
      // the queue or a playlist carry another type and are not accepted here.
      if (ImGui::AcceptDragDropPayload("QV_FILES")) dropOnPlaylist(media, name);
      ImGui::EndDragDropTarget();
    }
  }
  ImGui::SetNextItemWidth(-FLT_MIN);
  // Enter creates the playlist, leaving the field does not. The text is emptied only after the
  // list was saved, so a name that failed can be corrected and tried again.
  if (ImGui::InputTextWithHint("##newpl", tr("+ Neue Playlist"), newPlaylistBuffer, sizeof newPlaylistBuffer,
                               ImGuiInputTextFlags_EnterReturnsTrue) &&
      newPlaylistBuffer[0] != 0) {
    if (createPlaylist(library, newPlaylistBuffer)) newPlaylistBuffer[0] = 0;
  }
}

void LibraryWindow::drawFoldersEntry(MediaController& media) {
  Library& library = media.library;
  size_t folders = 0;
  {
    // library.mutex guards the folder list. Only its size is taken under the lock, and the entry
    // is drawn after the lock is released.
    std::lock_guard lock(library.mutex);
    folders = library.musicFolders.size();
  }
  drawSidebarEntry(viewName(kViewMusicFolders), kViewMusicFolders, long(folders));
}

void LibraryWindow::dropOnPlaylist(MediaController& media, const std::string& name) {
  // The playlist is read, extended and written back as a whole. Files it already holds are added
  // again: 3 entries and 2 dropped files make 5, even if one of the two was there before.
  std::vector<fs::path> paths = media.library.loadPlaylist(name);
  for (fs::path& p : selectedPaths()) paths.push_back(std::move(p));
  savePlaylistOrNotice(media.library, name, paths, &notice);
  rowKey.clear();
}

bool LibraryWindow::createPlaylist(Library& library, const std::string& name) {
  // A list that is not on disk is not shown: the sidebar lists the files.
  if (!savePlaylistOrNotice(library, name, {}, &notice)) return false;
  view = kViewPlaylist;
  currentPlaylist = name;
  rowKey.clear();
  return true;
}

// [SECTION] Button row

void LibraryWindow::drawViewHeader(MediaController& media, Actions&) {
  const float s = uiScale;
  Library& library = media.library;
  const bool albumOpen = view == kViewAlbums && !selectedAlbum.empty();
  // selectedAlbum has the form of albumKey, the artist, a line break and the album:
  // "Artist\nAlbum" splits at 6 into "Artist" and "Album". With no album open, the text is empty,
  // find gives npos and both parts are empty.
  const size_t split = selectedAlbum.find('\n');
  const std::string albumPart = split == std::string::npos ? std::string() : selectedAlbum.substr(split + 1);
  const std::string artistPart = selectedAlbum.substr(0, split);
  if (albumOpen) {
    if (ImGui::Button(tr("‹ Alle Alben"))) {
      selectedAlbum.clear();
      selection.clear();
      rowKey.clear();
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(albumPart.empty() ? tr("(unbekanntes Album)") : albumPart.c_str());
    ImGui::SameLine();
    ImGui::TextDisabled("%s", artistPart.c_str());
    ImGui::SameLine();
  }
  // Neither the folder view nor the album grid shows track rows the buttons below could act on.
  if (view == kViewMusicFolders || (view == kViewAlbums && !albumOpen)) return;

  // The listed paths only for a button pressed: a frame copies none of them.
  PlayQueue& queue = media.queue;
  // Covers the buttons that work on the listed rows. Those for saving and emptying the queue and
  // for renaming and deleting a playlist come after the matching EndDisabled, so an empty playlist
  // can still be deleted.
  ImGui::BeginDisabled(rows.empty());
  if (iconTextButton(tr("Abspielen"), 9)) {
    // In the queue view the queue stays as it is and starts at its entry 0, whatever a search
    // shows. In the other views the shown rows become the new queue, with shuffle turned off
    // before playing begins.
    if (view == kViewQueue) {
      if (!queue.entries.empty()) media.playIndex(0);
    } else {
      straightOrder(queue);
      if (!rows.empty()) replaceQueue(media, visiblePaths(), 0);
    }
  }
  ImGui::SameLine();
  if (iconTextButton(tr("Zufällig"), 16)) {
    // Flag, seed and order are set before the queue is replaced. In the queue view this is all
    // that happens: the order changes and no entry is started from here.
    queue.shuffle = true;
    queue.shuffleSeed = freshSeed();
    queue.rebuildOrder();
    if (view != kViewQueue && !rows.empty()) {
      // A random row to begin with: a draw of 1005 with 100 rows gives row 5. The rows are tested
      // for being empty first, as a modulo by 0 is undefined.
      const size_t k = size_t(freshSeed()) % rows.size();
      replaceQueue(media, visiblePaths(), k);
    }
  }
  if (view != kViewQueue) {
    ImGui::SameLine();
    if (ImGui::Button(tr("Anhängen"))) media.appendToQueue(visiblePaths());
  }
  ImGui::SameLine();
  // Without a selection the button takes all shown rows. With one, it takes those selected files
  // that are among the shown rows.
  if (ImGui::Button(tr("Tags online ergänzen"))) openTagBatch(selection.empty() ? visiblePaths() : selectedPaths());
  if (albumOpen) {
    ImGui::SameLine();
    if (ImGui::Button(tr("Album online ergänzen")) && !rows.empty()) openAlbumLookup(visiblePaths(), albumPart, artistPart);
  }
  ImGui::EndDisabled();

  if (view == kViewQueue) {
    ImGui::SameLine();
    if (ImGui::Button(tr("Als Playlist speichern"))) ImGui::OpenPopup("##savequeue");
    ImGui::SameLine();
    // No rowKey is cleared here: in the queue view the key holds the number of entries, the
    // current one and the queue's revision, so the rows follow by themselves.
    if (ImGui::Button(tr("Leeren"))) media.clearQueue();
    if (ImGui::BeginPopup("##savequeue")) {
      ImGui::SetNextItemWidth(220 * s);
      bool save = ImGui::InputTextWithHint("##n", tr("Name"), saveQueueNameBuffer, sizeof saveQueueNameBuffer,
                                           ImGuiInputTextFlags_EnterReturnsTrue);
      ImGui::SameLine();
      save |= ImGui::Button(tr("Speichern"));
      // Enter and the button both save, and an empty name does nothing and leaves the popup open.
      // All entries of the queue are written, also those a search hides. If saving fails, the
      // popup closes but the name stays in its buffer for the next try.
      if (save && saveQueueNameBuffer[0] != 0) {
        std::vector<fs::path> all;
        for (const QueueEntry& e : queue.entries) all.push_back(e.path);
        if (savePlaylistOrNotice(library, saveQueueNameBuffer, all, &notice)) saveQueueNameBuffer[0] = 0;
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }
  if (view == kViewPlaylist) {
    ImGui::SameLine();
    if (ImGui::Button(tr("Umbenennen"))) {
      // Filled anew at each opening, so a name typed and given up earlier does not come back.
      copyToBuffer(renamePlaylistBuffer, sizeof renamePlaylistBuffer, currentPlaylist);
      ImGui::OpenPopup("##renamepl");
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Löschen"))) ImGui::OpenPopup("##deletepl");
    if (ImGui::BeginPopup("##renamepl")) {
      ImGui::SetNextItemWidth(220 * s);
      bool rename = ImGui::InputText("##n", renamePlaylistBuffer, sizeof renamePlaylistBuffer,
                                     ImGuiInputTextFlags_EnterReturnsTrue);
      ImGui::SameLine();
      rename |= ImGui::Button(tr("Umbenennen"));
      // The name is tried only when it is not empty. If the move fails, for example because a
      // playlist of that name exists, the popup stays open and currentPlaylist keeps the old name,
      // which still matches the file.
      if (rename && renamePlaylistBuffer[0] != 0 && renamePlaylist(library, currentPlaylist, renamePlaylistBuffer)) {
        currentPlaylist = renamePlaylistBuffer;
        rowKey.clear();
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("##deletepl")) {
      ImGui::Text(tr("Playlist „%s“ löschen?"), currentPlaylist.c_str());
      if (ImGui::Button(tr("Löschen"))) {
        deletePlaylist(library, currentPlaylist);
        // Leaving the playlist view keeps the next rebuild from loading the playlist that was just
        // to be deleted. currentPlaylist may keep the name, since the sidebar marks a playlist
        // only in the playlist view.
        view = kViewAll;
        rowKey.clear();
        ImGui::CloseCurrentPopup();
      }
      ImGui::SameLine();
      if (ImGui::Button(tr("Abbrechen"))) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
  }
  ImGui::Dummy(ImVec2(0, 2 * s - ImGui::GetStyle().ItemSpacing.y));
}

// [SECTION] Music folders

void LibraryWindow::drawMusicFolders(MediaController& media, Actions& actions) {
  const float s = uiScale;
  Library& library = media.library;
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped("%s", tr("Quorvant liest diese Ordner samt Unterordnern ein (MP3, FLAC, WAV, OGG, Opus, M4A und "
                              "AAC) und schaut alle 10 Minuten nach neuen oder gelöschten Dateien."));
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 4 * s - ImGui::GetStyle().ItemSpacing.y));
  if (iconTextButton(tr("Ordner hinzufügen"), 22)) actions.addMusicFolder = true;
  ImGui::SameLine();
  // A scan already running blocks the button, so no second one is started from here.
  ImGui::BeginDisabled(library.isScanning());
  if (ImGui::Button(tr("Jetzt neu einlesen"))) library.startScan();
  ImGui::EndDisabled();
  ImGui::Dummy(ImVec2(0, 6 * s - ImGui::GetStyle().ItemSpacing.y));
  // Local copies: removing a folder inside the loop changes the library but not the list the loop
  // walks through.
  const std::vector<fs::path> folders = library.folders();
  const std::vector<fs::path> away = library.unreachableFolders();
  if (folders.empty()) ImGui::TextDisabled("%s", tr("Noch keine Ordner."));
  for (size_t i = 0; i < folders.size(); ++i) {
    // The remove buttons share one label, so the index is what makes them different to ImGui.
    ImGui::PushID(int(i));
    if (roundIconButton("##rm", 23, ImGui::GetFrameHeight(), false, tr("Aus der Bibliothek nehmen (Dateien bleiben)"))) {
      library.removeFolder(folders[i]);
      media.saveIfDirty();
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(sanitizeUtf8(pathToUtf8(folders[i])).c_str());
    if (std::any_of(away.begin(), away.end(), [&](const fs::path& f) { return pathsEqual(f, folders[i]); })) {
      ImGui::SameLine();
      ImGui::TextColored(palette::warning, "%s", tr("nicht erreichbar"));
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tr("Der Ordner fehlt gerade oder ist nicht lesbar. Seine Titel bleiben in der "
                                   "Bibliothek, bis er wieder da ist."));
    }
    ImGui::PopID();
  }
  // ImGui adds ItemSpacing.y after an item, so it is taken off the height beforehand. With a
  // spacing of 4 at scale 1 the item is 6 high and the step comes to 10.
  ImGui::Dummy(ImVec2(0, 10 * s - ImGui::GetStyle().ItemSpacing.y));
  const std::string hint = std::string(tr("Vor jeder Tag-Änderung sichert Quorvant die bisherigen Tags (Kontextmenü: "
                                          "„Vorherige Tags wiederherstellen“):")) +
                           " " + pathToUtf8(library.dataFolder / "tag-backups");
  hintText(hint.c_str());
}

// [SECTION] Footer

void LibraryWindow::drawFooter(MediaController& media) {
  char first[128];
  if (view >= kViewFavorites) {
    std::snprintf(first, sizeof first, "%zu %s", radioStationCount(media),
                  trCount("Sender", static_cast<long long>(radioStationCount(media))));
  } else if (view == kViewAlbums && selectedAlbum.empty()) {
    std::snprintf(first, sizeof first, "%zu %s", albums.size(), trCount("Alben", static_cast<long long>(albums.size())));
  } else {
    // The total time was added up when the rows were built, so no frame walks through them for it.
    // 12 rows of 3725 seconds together read "1:02:05" after their count.
    std::snprintf(first, sizeof first, "%zu %s · %s", rows.size(), trCount("Titel", static_cast<long long>(rows.size())), formatDuration(rowsSeconds).c_str());
  }
  std::string line = first;
  const bool listView = view == kViewQueue || view == kViewPlaylist || view >= kViewFavorites;
  // One addition at most follows the count: a running scan goes before the karaoke figures, and
  // these before the number of selected titles.
  if (media.library.isScanning()) {
    line += "   ·   ";
    line += tr("Lese Musikordner ein …");
    line += ' ';
    line += std::to_string(media.library.scannedCount());
  } else if (media.karaoke && !listView) {
    const KaraokeStats k = media.karaokeIndex.stats();
    char progress[128];
    // While the index is incomplete, the line tells how many titles were checked; once all are
    // known, how many have text. The translated texts are format strings and have to keep both
    // numbers in this order.
    if (k.known < k.total) std::snprintf(progress, sizeof progress, trCounts("Karaoke: %d von %d Titeln geprüft", k.known, k.total), k.known,
                    k.total);
    else std::snprintf(progress, sizeof progress, trCounts("Karaoke: %d von %d Titeln haben Text", k.withKaraoke, k.total),
                    k.withKaraoke, k.total);
    line += "   ·   ";
    line += progress;
  } else if (!selection.empty()) {
    line += "   ·   ";
    // Counts paths, not rows: a file that stands twice in a list counts once, and selected files
    // that a search hides still count.
    line += std::to_string(selection.size());
    line += ' ';
    line += tr("ausgewählt");
  }
  ImGui::TextDisabled("%s", line.c_str());
}

// [SECTION] Group lists

void LibraryWindow::drawGroupList(const char* id, const std::vector<GroupEntry>& entries, const std::string& chosen) {
  const float s = uiScale;
  ImGui::BeginChild(id, ImVec2(230 * s, 0));
  ImGuiListClipper clipper;
  clipper.Begin(int(entries.size()));
  // The clipper hands out just the entries in view, so a list of thousands of names costs no more
  // per frame than a short one.
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const GroupEntry& g = entries[size_t(i)];
      const bool unknown = g.name.empty();
      // An empty selectedGroup can mean that nothing is chosen or that the group without a name
      // is. selectedUnknown tells the two apart, so the unnamed entry is marked by that flag and
      // the others by their name.
      const bool isChosen = unknown ? selectedUnknown : (!selectedUnknown && chosen == g.name);
      noteShownText(g.name);
      ImGui::PushID(i);
      if (ImGui::Selectable(unknown ? tr("(unbekannt)") : g.name.c_str(), isChosen)) {
        selectedGroup = g.name;
        selectedUnknown = unknown;
        selection.clear();
        rowKey.clear();
      }
      ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 30 * s);
      ImGui::TextDisabled("%d", g.count);
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
}

// [SECTION] Album grid

void LibraryWindow::playAlbum(MediaController& media, const std::string& key) {
  // The tracks come from the whole snapshot and not from the shown rows, so the album plays
  // completely even when the search or the karaoke filter hides part of it.
  std::vector<const LibraryTrack*> tracks;
  for (const LibraryTrack& t : *snapshot) {
    if (albumKey(t) == key) tracks.push_back(&t);
  }
  // Tracks with equal disc and track numbers, such as files without numbers, keep the order of the
  // snapshot because the sort is stable. Disc 1 track 2, disc 2 track 1 and disc 1 track 1 come
  // out as 1/1, 1/2, 2/1.
  std::stable_sort(tracks.begin(), tracks.end(), [](const LibraryTrack* a, const LibraryTrack* b) {
    if (a->tags.disc != b->tags.disc) return a->tags.disc < b->tags.disc;
    return a->tags.track < b->tags.track;
  });
  std::vector<fs::path> paths;
  for (const LibraryTrack* t : tracks) paths.push_back(t->path);
  straightOrder(media.queue);
  media.playList(paths, 0);
}

void LibraryWindow::drawAlbumGrid(MediaController& media) {
  const float s = uiScale;
  const ImGuiIO& io = ImGui::GetIO();
  // A double click plays the album and a single one opens it, so a single click has to wait until
  // no second can follow. Clicked at 10.00 with a double click time of 0.30, the album opens with
  // the first frame after 10.30.
  if (!pendingAlbum.empty() && albumClickDue(ImGui::GetTime(), pendingAlbumTime, io.MouseDoubleClickTime)) {
    selectedAlbum = pendingAlbum;
    pendingAlbum.clear();
    selection.clear();
    rowKey.clear();
  }
  ImGui::BeginChild("##albums", ImVec2(0, 0));
  if (albums.empty()) {
    ImGui::TextDisabled("%s", tr("Keine Alben – füge unter „Musikordner“ deine Musik hinzu."));
    ImGui::EndChild();
    return;
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  const float c = 150 * s;
  const float g = 14 * s;
  // n cards need n * c + (n - 1) * g, which fits while n is at most (width + g) / (c + g). At
  // scale 1 a width of 800 gives 814 / 164, so 4 cards: they take 642, while a fifth would need
  // 806. At least one card is placed however narrow the space is.
  const int perRow = std::max(1, int((ImGui::GetContentRegionAvail().x + g) / (g + c)));
  const float line = ImGui::GetFontSize() + style.ItemSpacing.y;
  const float rowHeight = c + g + 2 * line;
  // Rounded up so that a last, partly filled row counts: 10 albums with 4 per row give 13 / 4 = 3
  // rows.
  const int rowCount = int((albums.size() + size_t(perRow) - 1) / size_t(perRow));
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float alpha = style.Alpha;
  ImGuiListClipper clipper;
  // Given the height beforehand, the clipper can compute which rows are in view. Each row drawn
  // below must therefore advance by exactly rowHeight.
  clipper.Begin(rowCount, rowHeight);
  while (clipper.Step()) {
    for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
      const ImVec2 rowStart = ImGui::GetCursorScreenPos();
      for (int col = 0; col < perRow; ++col) {
        const size_t index = size_t(r) * size_t(perRow) + size_t(col);
        if (index >= albums.size()) break;
        const AlbumCard& card = albums[index];
        const ImVec2 p0(rowStart.x + float(col) * (c + g), rowStart.y);
        const ImVec2 p1(p0.x + c, p0.y + c);
        ImGui::PushID(int(index));
        ImGui::SetCursorScreenPos(p0);
        ImGui::InvisibleButton("##card", ImVec2(c, c));
        // The first press notes the card and its time. A second press within the double click time
        // clears the note and plays the album, so it does not open as well.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
          if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            pendingAlbum.clear();
            playAlbum(media, card.key);
          } else {
            pendingAlbum = card.key;
            pendingAlbumTime = ImGui::GetTime();
          }
        }
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##albummenu");
        // Asked here because it refers to the item drawn last; the entries of the popup would take
        // the button's place.
        const bool hovered = ImGui::IsItemHovered();
        if (ImGui::BeginPopup("##albummenu")) {
          if (ImGui::MenuItem(tr("Album online ergänzen"))) {
            std::vector<fs::path> paths;
            // As in playAlbum, all tracks of the album are collected from the snapshot, so the
            // lookup gets the whole album under any filter.
            for (const LibraryTrack& t : *snapshot) {
              if (albumKey(t) == card.key) paths.push_back(t.path);
            }
            openAlbumLookup(paths, card.album, card.artist);
          }
          ImGui::EndPopup();
        }
        // Covers are asked for inside the clipped loop, so cards far out of view request none. A
        // texture of 0 means there is nothing to draw, and the card gets a plain surface with an
        // icon instead.
        const unsigned texture = thumbnails.textureForFile(card.coverPath);
        const float radius = 8 * s;
        if (texture != 0) {
          const ImU32 tint = ImGui::GetColorU32(ImVec4(1, 1, 1, alpha));
          const ImTextureID id = (ImTextureID)(intptr_t)texture;
          if (radius < 0.5f) list->AddImage(id, p0, p1, ImVec2(0, 0), ImVec2(1, 1), tint);
          else list->AddImageRounded(id, p0, p1, ImVec2(0, 0), ImVec2(1, 1), tint, radius);
        } else {
          list->AddRectFilled(p0, p1, ImGui::GetColorU32(ImVec4(1, 1, 1, 0.05f * alpha)), radius);
          drawIcon(list, 26, p0.x + c / 2, p0.y + c / 2, 0.3f * c,
                   ImGui::GetColorU32(ImVec4(kHint.x, kHint.y, kHint.z, 0.5f * alpha)), 2 * s);
        }
        const char* albumName = card.album.empty() ? tr("(unbekanntes Album)") : card.album.c_str();
        if (hovered) {
          list->AddRect(p0, p1, ImGui::GetColorU32(ImVec4(0.416f, 0.659f, 1.0f, alpha)), radius, 0, 2 * s);
          ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
          ImGui::SetTooltip("%s\n%s%s%s\n%d %s · %s", albumName, card.artist.c_str(),
                            card.year.empty() ? "" : " · ", card.year.c_str(), card.trackCount, trCount("Titel", card.trackCount),
                            tr("Doppelklick spielt ab"));
        }
        // Album and artist wrap at the card's width, so a long name can take more lines than the
        // row has room for. The clip keeps that text out of the next row of cards.
        ImGui::PushClipRect(ImVec2(p0.x, p1.y), ImVec2(p1.x, rowStart.y + rowHeight), true);
        ImGui::SetCursorScreenPos(ImVec2(p0.x, p1.y + 4 * s));
        // A group keeps the second line in the card's column.
        ImGui::BeginGroup();
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + c);
        noteShownText(albumName);
        noteShownText(card.artist);
        ImGui::TextUnformatted(albumName);
        ImGui::TextDisabled("%s", card.artist.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndGroup();
        ImGui::PopClipRect();
        ImGui::PopID();
      }
      // The cards have moved the cursor about. It goes back to the start of the row, and one item
      // of the full row size makes the step: its height leaves out the spacing that ImGui adds
      // after it, so the row advances by rowHeight as the clipper was told.
      ImGui::SetCursorScreenPos(rowStart);
      ImGui::Dummy(ImVec2(float(perRow) * (c + g) - g, rowHeight - style.ItemSpacing.y));
    }
  }
  ImGui::EndChild();
}

// [SECTION] Track table

void LibraryWindow::drawTrackTable(MediaController& media, const char* id, bool listMode) {
  const float s = uiScale;
  if (rows.empty()) {
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(0, 20 * s - ImGui::GetStyle().ItemSpacing.y));
    const char* text = tr("Keine Treffer.");
    if (view == kViewQueue) text = tr("Die Warteschlange ist leer. Doppelklick auf Titel in der Bibliothek spielt sie ab.");
    else if (view == kViewPlaylist) text = tr("Diese Playlist ist leer. Ziehe Titel aus der Bibliothek auf ihren Namen links.");
    else if (view == kViewGenres) text = tr("Wähle links ein Genre.");
    else if (view == kViewIncomplete) text = tr("Alle Titel haben vollständige Tags.");
    else if (!snapshot || snapshot->empty())
      text = tr("Noch keine Musik in der Bibliothek. Füge unter „Musikordner“ deine Musikordner hinzu.");
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
    ImGui::EndGroup();
    return;
  }
  // These are the views whose order has a meaning of its own: the queue and the playlists keep
  // their entries' order, the history views go by time or plays, and an open album by disc and
  // track. fillRows does not use sortColumn for them either.
  const bool sortable = !listMode && view != kViewRecentlyAdded && view != kViewRecentlyPlayed &&
                        view != kViewMostPlayed && !(view == kViewAlbums && !selectedAlbum.empty());
  ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                          ImGuiTableFlags_Hideable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                          ImGuiTableFlags_SizingStretchProp;
  if (sortable) flags |= ImGuiTableFlags_Sortable;
  // The short columns (number, year, duration, plays) are as wide as their
  // header in either language, with room for the sort arrow, or their
  // widest value: a share of the width cut them on smaller windows. Only a
  // table too narrow for that keeps the shares. The widths belong to the
  // scale: a new scale lays the table out afresh.
  const float arrow = std::floor(ImGui::GetFontSize() * 0.65f + ImGui::GetStyle().FramePadding.x);
  auto fitting = [&](const char* header, const char* widest) {
    float w = ImGui::CalcTextSize(widest).x;
    // Both the German header and its translation are measured, so the column keeps its width when
    // the language changes. With 21.3 for the value, 30.2 and 26 for the headers and 12 for the
    // arrow, the result is 42.2 rounded up to 43.
    for (const char* text : {header, findTranslation(header).value_or(header)}) w = std::max(w, ImGui::CalcTextSize(text).x);
    return std::ceil(w + arrow);
  };
  const float shortWidths[4] = {fitting("#", "999"), fitting("Jahr", "8888"), fitting("Dauer", "88:88:88"),
                                fitting("Gespielt", "8888")};
  // Fixed widths are used when the short columns take at most a third of the table: widths of 40,
  // 45, 60 and 65 add up to 210 and need 630 pixels.
  const bool roomy = ImGui::GetContentRegionAvail().x >= 3 * (shortWidths[0] + shortWidths[1] + shortWidths[2] + shortWidths[3]);
  char tableId[64];
  // ImGui keeps column widths by the table's identity, so mode and scale are part of it:
  // "##tracks" at scale 1.25 becomes "##tracks-roomy-125". Fixed widths and shares are thus not
  // mixed up.
  std::snprintf(tableId, sizeof tableId, "%s-%s-%ld", id, roomy ? "roomy" : "narrow", std::lround(s * 100));
  if (!ImGui::BeginTable(tableId, 8, flags, ImVec2(0, 0))) return;
  const std::string titleHeader = trColumn("Titel");
  const ImGuiTableColumnFlags shortFlags = roomy ? ImGuiTableColumnFlags_WidthFixed : ImGuiTableColumnFlags_None;
  auto shortWidth = [&](int i, float share) { return roomy ? shortWidths[i] : share; };
  ImGui::TableSetupScrollFreeze(0, 1);
  // The last argument is the number compareRows switches on. It has to stay with its column when
  // columns are added or moved in the code, and it holds when the user drags a column elsewhere.
  ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_PreferSortAscending | shortFlags, shortWidth(0, 0.35f), 0);
  ImGui::TableSetupColumn(titleHeader.c_str(), 0, 2.2f, 1);
  ImGui::TableSetupColumn(tr("Interpret"), ImGuiTableColumnFlags_DefaultSort, 1.6f, 2);
  ImGui::TableSetupColumn(tr("Album"), 0, 1.6f, 3);
  ImGui::TableSetupColumn(tr("Jahr"), shortFlags, shortWidth(1, 0.5f), 4);
  ImGui::TableSetupColumn(tr("Genre"), 0, 0.9f, 5);
  ImGui::TableSetupColumn(tr("Dauer"), shortFlags, shortWidth(2, 0.55f), 6);
  ImGui::TableSetupColumn(tr("Gespielt"), ImGuiTableColumnFlags_PreferSortDescending | shortFlags, shortWidth(3, 0.55f), 7);
  ImGui::TableHeadersRow();
  if (sortable) {
    ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
    if (specs && specs->SpecsDirty && specs->SpecsCount > 0) {
      // The column is taken by its user number, not its position. rowsDirty makes the next
      // rebuildRows sort again although the key is unchanged, and SpecsDirty has to be reset here
      // because ImGui leaves that to the program.
      sortColumn = int(specs->Specs[0].ColumnUserID);
      sortAscending = specs->Specs[0].SortDirection == ImGuiSortDirection_Ascending;
      rowsDirty = true;
      specs->SpecsDirty = false;
    }
  }

  const ImGuiIO& io = ImGui::GetIO();
  // What the user does is noted during the loop and carried out after the table; -1 means that it
  // did not happen.
  int doubleClicked = -1;
  int dropFrom = -1;
  int dropTo = -1;
  bool openMenu = false;
  ImGuiListClipper clipper;
  clipper.Begin(int(rows.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const LibraryTrack& t = *rows[size_t(i)];
      const std::string key = pathToUtf8(t.path);
      ImGui::TableNextRow(0, 22 * s);
      ImGui::PushID(i);
      // Compared with the current entry as it was when these rows were built, not with the live
      // queue, so mark and rows belong together. entryIndex turns the row into its entry, which
      // differs under a search.
      const bool current = view == kViewQueue && queueCurrentAtBuild && entryIndex(size_t(i)) == *queueCurrentAtBuild;
      if (current) ImGui::PushStyleColor(ImGuiCol_Text, kCurrentEntry);
      ImGui::TableSetColumnIndex(0);
      char label[24] = "";
      // Lists number their rows by place, starting at 1; other views show the track number and
      // leave it out when it is below 1. Equal labels do no harm because the row index was pushed
      // as identity.
      if (listMode) std::snprintf(label, sizeof label, "%d", i + 1);
      else if (t.tags.track >= 1) std::snprintf(label, sizeof label, "%d", int(t.tags.track));
      const ImGuiSelectableFlags selFlags = ImGuiSelectableFlags_SpanAllColumns |
                                            ImGuiSelectableFlags_AllowDoubleClick |
                                            ImGuiSelectableFlags_AllowItemOverlap;
      // The selection holds paths, so a file that stands twice in a list is marked in both rows.
      // The cell spans all columns, which makes the whole row react to clicks and drags.
      if (ImGui::Selectable(label, selection.count(key) != 0, selFlags, ImVec2(0, 20 * s))) {
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) doubleClicked = i;
        else clickRow(size_t(i), io.KeyCtrl, io.KeyShift);
      }
      if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) rightClickRow(size_t(i));
      // Pressing the right button settles the selection and releasing it opens the menu, so
      // openContextMenu already finds the row under the mouse selected.
      if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) openMenu = true;
      if (ImGui::BeginDragDropSource()) {
        // Dragging a row outside the selection makes it the whole selection; dragging a selected
        // one takes all selected rows along. Whoever accepts the files relies on this.
        if (!selection.count(key)) {
          selection.clear();
          selection.insert(key);
        }
        const int data = i;
        // The type decides where the drag can land: rows of a list move within that list, files go
        // onto a playlist in the sidebar. ImGui copies the bytes, so the local variable may end
        // with this block.
        ImGui::SetDragDropPayload(listMode ? "QV_ROW" : "QV_FILES", &data, sizeof data);
        const size_t count = selection.empty() ? size_t(1) : selection.size();
        ImGui::Text("%zu %s", count, trCount("Titel", static_cast<long long>(count)));
        ImGui::EndDragDropSource();
      }
      if (listMode && ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("QV_ROW")) {
          // The size is checked before the bytes are read as a row number. dropFrom and dropTo are
          // set together, so a move has both ends or none.
          if (payload->DataSize == int(sizeof(int))) {
            std::memcpy(&dropFrom, payload->Data, sizeof(int));
            dropTo = i;
          }
        }
        ImGui::EndDragDropTarget();
      }
      // A text cut by its column ends in "…"; fittedText also notes its
      // letters for the next font bake (titles in any script).
      const std::string title = t.displayTitle();
      ImGui::TableSetColumnIndex(1);
      fittedText(title);
      ImGui::TableSetColumnIndex(2);
      fittedText(t.tags.artist);
      ImGui::TableSetColumnIndex(3);
      fittedText(t.tags.album);
      ImGui::TableSetColumnIndex(4);
      fittedText(t.tags.year);
      ImGui::TableSetColumnIndex(5);
      fittedText(t.tags.genre);
      ImGui::TableSetColumnIndex(6);
      if (t.tags.duration > 0) fittedText(formatDuration(t.tags.duration));
      ImGui::TableSetColumnIndex(7);
      if (t.playCount >= 1) ImGui::Text("%d", int(t.playCount));
      if (current) ImGui::PopStyleColor();
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
  // OpenPopup and BeginPopup find each other by an identity that depends on the identities pushed
  // at the time. Opening it here, after the table and its rows, puts both on the same level.
  if (openMenu) openContextMenu();
  if (ImGui::BeginPopup("##ctx")) {
    drawContextMenu(media);
    ImGui::EndPopup();
  } else if (!menuSelection.empty()) {
    menuSelection.clear();  // closed without a choice
  }

  // Carried out after the table: the rows stay as they were while drawn.
  if (doubleClicked >= 0) playRow(media, size_t(doubleClicked));
  if (dropFrom >= 0 && dropTo >= 0) moveListRow(media, size_t(dropFrom), size_t(dropTo));
}

void LibraryWindow::playRow(MediaController& media, size_t row) {
  // In the queue the double click jumps to that entry and changes neither the queue nor its
  // shuffle. Elsewhere all shown rows become the list to play, in their order, beginning at the
  // clicked one: the third of 8 filtered rows starts at index 2 of 8 paths.
  if (row >= rows.size()) return;
  if (view == kViewQueue) {
    media.playIndex(entryIndex(row));
  } else {
    straightOrder(media.queue);
    media.playList(visiblePaths(), row);
  }
}

bool LibraryWindow::moveListRow(MediaController& media, size_t from, size_t to) {
  // With a search text the rows are a filtered list: a move there would
  // not say where the entry belongs among the hidden ones.
  if (from == to || from >= rows.size() || to >= rows.size() || !searchText.empty()) return false;
  if (view == kViewQueue) {
    // Without a search text, rows and entries match one to one, and entryIndex gives the same
    // numbers. The entry is moved in memory and queueDirty marks the queue for the next save.
    media.queue.move(entryIndex(from), entryIndex(to));
    media.queueDirty = true;
  } else if (view == kViewPlaylist) {
    std::vector<fs::path> paths = visiblePaths();
    const fs::path moved = paths[from];
    paths.erase(paths.begin() + std::ptrdiff_t(from));
    // The entry ends at place `to` in both directions. In A B C D, moving 0 to 2 leaves B C D and
    // inserts at 2: B C A D. Moving 3 to 1 gives A D B C. When `to` was the last row, it equals
    // the shortened size and the entry is appended.
    paths.insert(paths.begin() + std::ptrdiff_t(std::min(to, paths.size())), moved);
    savePlaylistOrNotice(media.library, currentPlaylist, paths, &notice);
  } else {
    return false;
  }
  // Needed above all for the playlist: its key holds the name and not the entries, so without this
  // the old order would stay on screen.
  rowKey.clear();
  return true;
}

}  // namespace quor
