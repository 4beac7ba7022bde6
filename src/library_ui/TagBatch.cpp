// Index:
//   [SECTION] Decisions
//   [SECTION] Workers
//   [SECTION] Window
#include "library_ui/TagBatch.h"

#include "app/base/Translation.h"
#include "library/Library.h"
#include "library/TagWriter.h"
#include "library_ui/OnlineLookup.h"
#include "library/TagFields.h"
#include "library_ui/TagMatching.h"
#include "render/Image.h"
#include "ui/UiFonts.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

namespace quor {

namespace fs = std::filesystem;

// [SECTION] Decisions

void applyBatchCandidates(TagBatchItem& item, const TrackTags& tags, const std::vector<TagCandidate>& candidates) {
  // Both copies start as the file's own tags, so a row without a match shows no change. The search
  // worker calls this with batchMutex held.
  item.current = item.proposed = tags;
  // Only the first candidate counts, so the list must arrive sorted best first. A top score of 54
  // ends here, 55 goes on to a proposal.
  if (candidates.empty() || candidates[0].score < 55) {
    item.status = tr("nichts gefunden");
    return;
  }
  item.hasCandidate = true;
  item.candidate = candidates[0];
  item.proposed = fillEmptyTags(tags, item.candidate.tags);
  // A cover is only ever added, never exchanged: the file must have none and the candidate must
  // name at least one address.
  item.addCover = !tags.hasCover && (!item.candidate.coverUrl.empty() || !item.candidate.fallbackCoverUrl.empty());
  // A missing cover alone is enough to make a row worth saving, even when the text tags are
  // already complete.
  if (!tagsEqual(item.proposed, tags) || item.addCover) {
    // A score of 60 is shown but left for the user to tick, while 80 arrives already ticked.
    item.selected = item.candidate.score >= 75;
    item.status = tr("Vorschlag");
  } else {
    item.selected = false;
    item.status = tr("schon vollständig");
  }
}

// [SECTION] Workers

void tagBatchSearchWorker(std::stop_token stop, TagBatch& batch) {
  // The lookup polls an atomic flag, not a stop token, so the callback turns one into the other.
  // It is declared after the flag and thus destroyed before it.
  std::atomic<bool> cancel{false};
  std::stop_callback onStop(stop, [&] { cancel = true; });
  size_t count = 0;
  {
    std::lock_guard lock(batch.batchMutex);
    // Reading the count once is enough: open joins the running worker before it replaces the rows.
    count = batch.batchItems.size();
  }
  for (size_t i = 0; i < count && !stop.stop_requested(); ++i) {
    fs::path path;
    {
      std::lock_guard lock(batch.batchMutex);
      // The path is copied so that reading the file and the slow online lookup run without the
      // lock and the window keeps drawing.
      path = batch.batchItems[i].path;
      batch.batchItems[i].status = tr("suche …");
    }
    const TrackTags tags = readTags(path);
    const std::vector<TagCandidate> candidates = lookupTrackOnline(makeTrackQuery(tags, path), cancel, batch.bases);
    // Held to the end of the loop body, so the window sees the row's result and the raised counter
    // together.
    std::lock_guard lock(batch.batchMutex);
    applyBatchCandidates(batch.batchItems[i], tags, candidates);
    ++batch.batchDone;
  }
}

// The folder is taken by value because the thread outlives the caller's reference. The library is
// only pointed to and must outlive the thread; it may be null.
void tagBatchWriteWorker(std::stop_token stop, TagBatch& batch, fs::path backupFolder, Library* library) {
  std::atomic<bool> cancel{false};
  std::stop_callback onStop(stop, [&] { cancel = true; });
  // The ticked rows are fixed at the start. Indexes stay valid because open refuses to replace the
  // rows while batchWriting is set.
  std::vector<size_t> indexes;
  {
    std::lock_guard lock(batch.batchMutex);
    for (size_t i = 0; i < batch.batchItems.size(); ++i)
      if (batch.batchItems[i].selected) indexes.push_back(i);
  }
  for (size_t i : indexes) {
    // A stop takes effect between files; a file already begun is carried through to its status.
    if (stop.stop_requested()) break;
    TagBatchItem row;
    {
      std::lock_guard lock(batch.batchMutex);
      // The worker works on its own copy, so download and write need no lock.
      row = batch.batchItems[i];
      batch.batchItems[i].status = tr("schreibe …");
    }
    CoverChange cover;
    if (row.addCover) {
      std::vector<uint8_t> bytes = downloadCandidateCover(row.candidate, cancel);
      // Only a picture that decodes replaces anything: an error page served
      // with status 200 must not become the cover.
      if (!bytes.empty() && !decodeImage(bytes.data(), bytes.size()).empty()) cover = {std::move(bytes), true};
    }
    const std::string error = writeTags(row.path, row.proposed, cover, backupFolder);
    // An empty error string means success, and only then is the library entry read again.
    if (error.empty() && library) library->refreshTrack(row.path);
    std::lock_guard lock(batch.batchMutex);
    TagBatchItem& item = batch.batchItems[i];
    item.status = error.empty() ? tr("gespeichert ✓") : trMessage(error);
    // The tick goes away on success and on failure. After a failure hasCandidate stays set, so the
    // row can be ticked again for another try.
    item.selected = false;
    if (error.empty()) item.hasCandidate = false;
  }
  // Cleared last and also after a stop, since open and the save button stay blocked until then.
  batch.batchWriting = false;
}

// [SECTION] Window

TagBatch::~TagBatch() {
  // Both workers use this object by reference, so the thread must have ended before any member is
  // destroyed. This can wait for the file in progress.
  batchThread.request_stop();
  if (batchThread.joinable()) batchThread.join();
}

void TagBatch::open(const std::vector<fs::path>& paths) {
  // A running write is never interrupted by a new list; the call then does nothing.
  if (paths.empty() || batchWriting) return;
  // This must happen before batchMutex is taken: the old worker needs that lock to finish, and
  // joining it while holding the lock would deadlock.
  batchThread = std::jthread();  // stops and joins a search still running
  {
    std::lock_guard lock(batchMutex);
    batchItems.clear();
    for (const auto& p : paths) {
      TagBatchItem item;
      item.path = p;
      item.status = tr("wartet");
      batchItems.push_back(std::move(item));
    }
  }
  batchDone = 0;
  batchOpen = true;
  batchThread = std::jthread([this](std::stop_token st) { tagBatchSearchWorker(st, *this); });
}

void TagBatch::startWrite(const fs::path& backupFolder, Library* library) {
  // Set before the thread starts, otherwise a quick worker could clear the flag first and it would
  // stay true for good.
  batchWriting = true;
  // draw calls this while holding batchMutex. Replacing the thread joins the old one, which cannot
  // block there: the button is enabled only when no worker needs the lock any more.
  batchThread = std::jthread(
      [this, backupFolder, library](std::stop_token st) { tagBatchWriteWorker(st, *this, backupFolder, library); });
}

int TagBatch::rowCount() {
  std::lock_guard lock(batchMutex);
  return static_cast<int>(batchItems.size());
}

void TagBatch::close(ToolFrame& frame) {
  batchOpen = false;
  batchThread.request_stop();
  // No lock is taken here because draw already holds batchMutex, and a std::mutex must not be
  // locked twice by one thread.
  for (const auto& item : batchItems) frame.touched.push_back(item.path);
  frame.rowsChanged = true;
}

void TagBatch::draw(ToolFrame& frame) {
  const float s = frame.scale;
  placeToolWindow(shownBefore_, 900 * s, 600 * s, 560 * s, 320 * s, s);
  ImGui::Begin("##tagbatch", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
  clampWindowToDisplay();
  toolTitle(tr("Tags online ergänzen"));

  // Held while the rows are drawn, since the checkboxes write straight into them. Workers wait for
  // that part of a frame at most.
  std::unique_lock lock(batchMutex);
  const int rows = static_cast<int>(batchItems.size());
  const int done = batchDone;
  const bool writing = batchWriting;
  const bool searching = done < rows;
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  if (writing) ImGui::TextUnformatted(tr("Schreibe …"));
  else if (searching) ImGui::Text("%d / %d %s", done, rows, tr("durchsucht (MusicBrainz erlaubt eine Anfrage pro Sekunde)"));
  else ImGui::TextUnformatted(tr("Fertig – nur leere Felder werden ergänzt, Vorhandenes bleibt."));
  ImGui::ProgressBar(rows > 0 ? static_cast<float>(done) / rows : 1.0f, ImVec2(-FLT_MIN, 4 * s), "");
  ImGui::Dummy(ImVec2(0, 4 * s));

  const ImGuiStyle& style = ImGui::GetStyle();
  const float tableHeight = ImGui::GetContentRegionAvail().y - (ImGui::GetFontSize() + 2 * style.FramePadding.y) -
                            style.ItemSpacing.y - 6 * s;
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
  int ticked = 0;
  // The height is kept at 1 or more because ImGui reads zero or negative sizes as relative to the
  // space left.
  if (ImGui::BeginTable("##batch", 4, flags, ImVec2(0, std::max(tableHeight, 1.0f)))) {
    const std::string titleHeader = trColumn("Titel");
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 28 * s);
    ImGui::TableSetupColumn(titleHeader.c_str(), ImGuiTableColumnFlags_WidthStretch, 2);
    ImGui::TableSetupColumn(tr("Ergänzt"), ImGuiTableColumnFlags_WidthStretch, 2.4f);
    ImGui::TableSetupColumn(tr("Status"), ImGuiTableColumnFlags_WidthStretch, 1);
    ImGui::TableHeadersRow();
    for (size_t i = 0; i < batchItems.size(); ++i) {
      TagBatchItem& item = batchItems[i];
      ImGui::PushID(static_cast<int>(i));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::BeginDisabled(!item.hasCandidate || writing);
      ImGui::Checkbox("##ok", &item.selected);
      ImGui::EndDisabled();
      ImGui::TableNextColumn();
      const std::string name = !item.current.title.empty() ? item.current.artist + " – " + item.current.title
                                                            : fileNameUtf8(item.path);
      // Names and status texts may hold characters the fonts do not have yet.
      noteShownText(name);
      noteShownText(item.status);
      ImGui::TextUnformatted(name.c_str());
      ImGui::TableNextColumn();
      if (item.hasCandidate) {
        std::string changes = describeTagChanges(item.current, item.proposed, item.addCover);
        if (changes.empty()) changes = "–";
        ImGui::TextUnformatted(changes.c_str());
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip("%s – %s\n%s (%s)\n%d %% · %s", item.proposed.artist.c_str(), item.proposed.title.c_str(),
                            item.proposed.album.c_str(), item.proposed.year.c_str(), item.candidate.score,
                            item.candidate.source.c_str());
      }
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(item.status.c_str());
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  // Counted after the table, so clicks of this frame are included and the number is right even
  // when the table is not drawn.
  for (const auto& item : batchItems) ticked += item.selected ? 1 : 0;

  char saveLabel[160];
  std::snprintf(saveLabel, sizeof saveLabel, "%s (%d)##save", tr("Ausgewählte speichern"), ticked);
  ImGui::BeginDisabled(searching || writing || ticked == 0);
  if (ImGui::Button(saveLabel)) startWrite(tagBackupFolder(frame.library), frame.library);
  ImGui::EndDisabled();
  ImGui::SameLine();
  // batchWriting is read afresh, not through the copy above, because the save button may have
  // started a write a moment ago.
  if (ImGui::Button((std::string(searching || batchWriting ? tr("Abbrechen") : tr("Schließen")) + "##close").c_str()))
    close(frame);
  lock.unlock();
  ImGui::End();
}

}  // namespace quor
