// Index:
//   [SECTION] Save helpers
//   [SECTION] Opening and proposals
//   [SECTION] Tasks
//   [SECTION] Window
#include "library_ui/TagEditor.h"

#include "app/base/Translation.h"
#include "library/Library.h"
#include "library_ui/OnlineLookup.h"
#include "render/Image.h"
#include "ui/Icons.h"
#include "ui/UiFonts.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace quor {

namespace fs = std::filesystem;

namespace {

template <class T>
bool ready(const std::future<T>& f) {
  // wait_for on a future without a task is undefined, so valid is asked first.
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

const ImVec4 kGreen(0.42f, 0.86f, 0.60f, 1.0f);
const ImVec4 kAccent(0.663f, 0.702f, 0.839f, 1.0f);
const ImVec4 kOrange(1.0f, 0.72f, 0.36f, 1.0f);

}  // namespace

// [SECTION] Save helpers

std::vector<TagChange> collectTagChanges(const std::array<TagEditField, kTagFieldCount>& fields) {
  // A ticked proposal beats typed text in the same field. With field 1 ticked and field 3 only
  // edited, the result is the proposal for 1, then the text for 3.
  std::vector<TagChange> out;
  for (int i = 0; i < kTagFieldCount; ++i) {
    if (fields[i].take) out.push_back({i, fields[i].proposal});
    else if (fields[i].edited) out.push_back({i, fields[i].text});
  }
  return out;
}

CoverChange editorCoverChange(bool takeCover, const std::vector<uint8_t>& proposedBytes, bool removeCover) {
  // The flag says whether the cover changes at all: bytes with true replace it, no bytes with true
  // remove it, false leaves it alone. A tick without downloaded bytes falls through to the removal
  // choice.
  if (takeCover && !proposedBytes.empty()) return {proposedBytes, true};
  if (removeCover) return {{}, true};
  return {{}, false};
}

// [SECTION] Opening and proposals

TagEditor::~TagEditor() { waitForTasks(); }

void TagEditor::waitForTasks() {
  if (editorCancel) *editorCancel = true;
  // Destroying the futures of std::async waits for their tasks: search and
  // cover stop early through the flag, a save finishes its list.
  searchJob = {};
  coverJob = {};
  saveJob = {};
  parkedSearches_.clear();
  parkedCovers_.clear();
}

void TagEditor::park(std::future<std::vector<TagCandidate>>& f) {
  // Assigning over a running std::async future would block until its task ends. Moving it into the
  // list first leaves f empty, so the reset below costs nothing.
  if (f.valid()) parkedSearches_.push_back(std::move(f));
  f = {};
}

void TagEditor::park(std::future<std::vector<uint8_t>>& f) {
  if (f.valid()) parkedCovers_.push_back(std::move(f));
  f = {};
}

void TagEditor::pollParked() {
  // Destroying a future that is ready does not block. Its result is dropped unread, which is how a
  // superseded search or cover stays out of the editor.
  std::erase_if(parkedSearches_, [](const auto& f) { return ready(f); });
  std::erase_if(parkedCovers_, [](const auto& f) { return ready(f); });
}

void TagEditor::open(const std::vector<fs::path>& files) {
  // An empty list leaves the editor as it was, and the code below may rely on a first file.
  if (files.empty()) return;
  editorFiles = files;
  editorOpen = true;
  editorMessage.clear();
  candidates.clear();
  proposedCoverBytes.clear();
  proposedCoverDecoded = false;
  selectedCandidate = -1;
  takeCover = false;
  removeCover = false;
  proposedCover = Texture();
  // The flag is set before parking so that the old search and cover download can end early. It is
  // not reset here; startSearch makes a fresh one.
  if (editorCancel) *editorCancel = true;
  park(searchJob);
  park(coverJob);

  std::vector<TrackTags> tags;
  tags.reserve(files.size());
  // The tags are read right here on the interface thread, so a long list delays the opening.
  for (const auto& f : files) tags.push_back(readTags(f));
  anyFileHasCover = std::any_of(tags.begin(), tags.end(), [](const TrackTags& t) { return t.hasCover; });
  for (int i = 0; i < kTagFieldCount; ++i) {
    TagEditField& field = editFields[i];
    field.label = tagFieldLabel(i);
    field.edited = field.take = false;
    field.proposal.clear();
    const std::string first = getTagField(tags[0], i);
    // One differing file is enough to mark the field as mixed. The comparison is against the first
    // file, so a single file is never mixed.
    field.mixed = std::any_of(tags.begin(), tags.end(), [&](const TrackTags& t) { return getTagField(t, i) != first; });
    // A mixed field starts with an empty buffer; the flag is what tells it apart from a field that
    // is empty in every file.
    copyToBuffer(field.text, sizeof field.text, field.mixed ? std::string() : first);
  }
  // The current picture is loaded for a single file only. With several files anyFileHasCover alone
  // decides the caption.
  currentCoverBytes = files.size() == 1 ? findCover(files[0]) : std::vector<uint8_t>();
  currentCover = Texture();
  if (!currentCoverBytes.empty() && makeTextures) {
    currentCover = createImageTexture(decodeImage(currentCoverBytes.data(), currentCoverBytes.size()));
  }
}

void TagEditor::applyCandidate(size_t index) {
  if (index >= candidates.size()) return;
  selectedCandidate = static_cast<int>(index);
  const TagCandidate& candidate = candidates[index];
  for (int i = 0; i < kTagFieldCount; ++i) {
    TagEditField& field = editFields[i];
    field.proposal = getTagField(candidate.tags, i);
    // One set of changes goes to the whole list of files, so with several files these two fields
    // get no proposal.
    if (editorFiles.size() > 1 && (i == 0 || i == 6)) field.proposal.clear();
    // Ticked by itself only where nothing would be lost: the text is empty and the files agree. A
    // mixed field also has an empty text, hence the separate test.
    field.take = !field.proposal.empty() && !field.mixed && field.text[0] == 0;
  }
  proposedCoverBytes.clear();
  proposedCoverDecoded = false;
  proposedCover = Texture();
  // Decided before any bytes exist. If the download brings no usable picture, poll clears the tick
  // again, and without bytes editorCoverChange ignores it.
  takeCover = !anyFileHasCover;
  // A cover still loading for an earlier candidate goes aside; its bytes
  // never reach the editor.
  park(coverJob);
  if (!candidate.coverUrl.empty() || !candidate.fallbackCoverUrl.empty()) {
    if (!editorCancel) editorCancel = std::make_shared<std::atomic<bool>>(false);
    // The task gets copies of the candidate and the shared flag, so it stays valid when the editor
    // moves on to another candidate or file.
    CandidateCoverJob job{candidate, editorCancel};
    coverJob = std::async(std::launch::async, [job] { return downloadCandidateCover(job.candidate, *job.cancel); });
  }
}

void TagEditor::takeAllProposals() {
  // Unlike applyCandidate this also ticks fields that hold text or are mixed. Only proposals equal
  // to the present text are left out, as they change nothing.
  for (auto& field : editFields) field.take = !field.proposal.empty() && field.proposal != field.text;
  takeCover = !proposedCoverBytes.empty();
}

void TagEditor::fieldEdited(int i) {
  // Typing takes the tick off, because collectTagChanges would otherwise prefer the proposal over
  // what was just typed.
  editFields[i].edited = true;
  editFields[i].take = false;
}

// [SECTION] Tasks

void TagEditor::startSearch() {
  // searchJob must be empty before a new future is assigned to it, or the assignment would wait
  // for the old task.
  if (editorFiles.empty() || searching() || saving()) return;
  // The first file stands for the whole list. What the user typed into the first three fields
  // replaces its tags in the query, while empty or mixed fields keep the file's values.
  TrackTags tags = readTags(editorFiles[0]);
  for (int i : {0, 1, 2}) {
    if (!editFields[i].mixed && editFields[i].text[0] != 0) setTagField(tags, i, editFields[i].text);
  }
  // Every search gets its own flag. Reusing the old one would cancel the new search at once if
  // open or close had set it.
  TagSearchJob job{makeTrackQuery(tags, editorFiles[0]), std::make_shared<std::atomic<bool>>(false)};
  editorCancel = job.cancel;
  editorMessage.clear();
  // The services are copied into the task, so it does not touch the editor from its own thread.
  searchJob = std::async(std::launch::async, [job, bases = bases] { return lookupTrackOnline(job.query, *job.cancel, bases); });
}

void TagEditor::startSave(const fs::path& backupFolder) {
  if (saving()) return;
  // Files, changes and cover are copied at this moment; edits made while the save runs do not
  // reach it. The job has no cancel flag and works through to its end.
  TagSaveJob job{editorFiles, collectTagChanges(editFields), editorCoverChange(takeCover, proposedCoverBytes, removeCover),
                 backupFolder};
  saveJob = std::async(std::launch::async, [job = std::move(job)] { return runTagSave(job); });
}

void TagEditor::poll(ToolFrame& frame) {
  pollParked();
  // The search comes before the cover: applying the first candidate parks an older cover download,
  // so the check below already sees the new one.
  if (ready(searchJob)) {
    candidates = searchJob.get();
    searchJob = {};
    if (candidates.empty()) editorMessage = tr("Online nichts Passendes gefunden.");
    else applyCandidate(0);
  }
  if (ready(coverJob)) {
    proposedCoverBytes = coverJob.get();
    coverJob = {};
    proposedCover = Texture();
    proposedCoverDecoded = false;
    if (!proposedCoverBytes.empty()) {
      // Only a picture that decodes may be written: an error page served as
      // a cover would otherwise replace the file's picture.
      const Image image = decodeImage(proposedCoverBytes.data(), proposedCoverBytes.size());
      proposedCoverDecoded = !image.empty();
      if (proposedCoverDecoded && makeTextures) proposedCover = createImageTexture(image);
      if (!proposedCoverDecoded) proposedCoverBytes.clear();
    }
    // Covers both an empty download and bytes that did not decode, so no tick remains for a
    // picture that is not there.
    if (proposedCoverBytes.empty()) takeCover = false;
  }
  if (ready(saveJob)) {
    const std::vector<std::string> errors = saveJob.get();
    saveJob = {};
    // The files are refreshed even when there are errors, since some of them may have been written
    // before or after the one that failed.
    for (const auto& path : editorFiles) {
      if (frame.library) frame.library->refreshTrack(path);
      frame.touched.push_back(path);
    }
    frame.rowsChanged = true;
    if (errors.empty()) {
      // A save without errors closes the editor. Otherwise it stays open with the messages, and
      // the input is kept for another try.
      editorOpen = false;
    } else {
      editorMessage.clear();
      for (const auto& line : errors) editorMessage += trMessage(line) + "\n";
    }
  }
}

void TagEditor::close() {
  editorOpen = false;
  // Nothing is waited for here. The futures stay until a later open parks them or the destructor
  // collects them, and a running save goes on.
  if (editorCancel) *editorCancel = true;
}

// [SECTION] Window

void TagEditor::drawCoverBox(const Texture& texture, const char* caption, float s) {
  const float side = 120 * s, rounding = 6 * s;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos(), q(p.x + side, p.y + side);
  const float alpha = ImGui::GetStyle().Alpha;
  // A texture name of 0 means there is no picture, and a faint rectangle holds its place.
  if (texture.texture.get() != 0) {
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture.texture.get()));
    const ImU32 white = ImGui::GetColorU32(ImVec4(1, 1, 1, alpha));
    if (rounding < 0.5f) dl->AddImage(id, p, q, ImVec2(0, 0), ImVec2(1, 1), white);
    else dl->AddImageRounded(id, p, q, ImVec2(0, 0), ImVec2(1, 1), white, rounding);
  } else {
    dl->AddRectFilled(p, q, ImGui::GetColorU32(ImVec4(1, 1, 1, 0.05f * alpha)), rounding);
  }
  // Drawing into the list does not move the cursor, so the square is reserved here or the caption
  // would land on the picture.
  ImGui::Dummy(ImVec2(side, side));
  // Wrapped in the column beside the fields.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 160 * s);
  ImGui::TextUnformatted(caption);
  ImGui::PopTextWrapPos();
}

void TagEditor::draw(ToolFrame& frame) {
  const float s = frame.scale;
  placeToolWindow(shownBefore_, 860 * s, 640 * s, 560 * s, 360 * s, s);
  // Asked for in every frame, so the editor stays in front of the other windows.
  ImGui::SetNextWindowFocus();
  ImGui::Begin("##tageditor", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
  clampWindowToDisplay();
  // Results are taken over before the widgets are drawn, so fields, candidates and covers below
  // match within the frame. This may already clear editorOpen; the rest is still drawn to close
  // the ImGui calls.
  poll(frame);

  toolTitle(tr("Tags bearbeiten"));
  ImGui::SameLine();
  if (editorFiles.size() == 1) {
    noteShownText(fileNameUtf8(editorFiles[0]));
    ImGui::TextUnformatted(fileNameUtf8(editorFiles[0]).c_str());
  } else {
    ImGui::Text("%zu %s", editorFiles.size(), tr("Titel – leere Felder bleiben, wie sie sind"));
  }
  separatorLine();
  ImGui::Dummy(ImVec2(0, 4 * s));

  const bool withProposals = selectedCandidate >= 0;
  // Leaves 170 units on the right for the covers and 16 for the gap, both scaled.
  ImGui::BeginChild("##fields", ImVec2(ImGui::GetContentRegionAvail().x - 170 * s - 16 * s, 330 * s), false);
  if (ImGui::BeginTable("##ft", withProposals ? 3 : 2, ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn("l", ImGuiTableColumnFlags_WidthFixed, 120 * s);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch, 1);
    if (withProposals) ImGui::TableSetupColumn("p", ImGuiTableColumnFlags_WidthStretch, 1);
    for (int i = 0; i < kTagFieldCount; ++i) {
      TagEditField& field = editFields[i];
      ImGui::PushID(i);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(trColumn(field.label).c_str());
      ImGui::TableNextColumn();
      ImGui::SetNextItemWidth(-FLT_MIN);
      const ImGuiInputTextFlags flags = tagFieldIsNumber(i) ? ImGuiInputTextFlags_CharsDecimal : 0;
      if (ImGui::InputTextWithHint("##v", field.mixed ? tr("(verschieden)") : "", field.text, sizeof field.text, flags))
        fieldEdited(i);
      if (withProposals) {
        ImGui::TableNextColumn();
        if (!field.proposal.empty()) {
          // A checkbox appears only where the proposal would change something.
          if (field.proposal != field.text) {
            ImGui::Checkbox("##take", &field.take);
            ImGui::SameLine();
            ImGui::TextColored(field.take ? kGreen : kAccent, "%s", field.proposal.c_str());
          } else {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(tr("= gleich"));
          }
        }
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();

  ImGui::SameLine(0, 16 * s);
  ImGui::BeginGroup();
  // One file without a cover of its own may still show the folder's picture
  // (as the player does): the caption says where it comes from.
  const char* single = anyFileHasCover             ? "Aktuelles Cover"
                       : !currentCoverBytes.empty() ? "Kein eingebettetes Cover – Bild aus dem Ordner"
                                                    : "Kein Cover";
  const char* caption = editorFiles.size() == 1 ? single : (anyFileHasCover ? "Cover vorhanden" : "ohne Cover");
  drawCoverBox(currentCover, tr(caption), s);
  if (anyFileHasCover) ImGui::Checkbox(tr("Cover entfernen"), &removeCover);
  // Without textures the decoded flag stands in for the picture, so the checkbox can also be
  // reached without a GL context.
  if (proposedCover.texture.get() != 0 || (proposedCoverDecoded && !makeTextures)) {
    ImGui::Dummy(ImVec2(0, 4 * s));
    drawCoverBox(proposedCover, tr("Online-Cover"), s);
    // Taking the new cover withdraws a wish to remove the old one.
    if (ImGui::Checkbox(tr("übernehmen"), &takeCover) && takeCover) removeCover = false;
  } else if (coverLoading()) {
    ImGui::TextUnformatted(tr("Lade Cover …"));
  }
  ImGui::EndGroup();

  sectionTitle(tr("Online vervollständigen (MusicBrainz, iTunes)"));
  ImGui::BeginDisabled(searching() || saving());
  if (iconTextButton(tr("Online suchen"), 25)) startSearch();
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  // Always one text item, so the list below starts on a line of its own.
  const char* status = searching()            ? tr("Suche bei MusicBrainz und iTunes …")
                       : !candidates.empty() ? tr("Vorschlag wählen – angehakte Felder werden übernommen")
                                             : "";
  ImGui::TextUnformatted(status);

  const ImGuiStyle& style = ImGui::GetStyle();
  // The list takes what is left after one row of buttons, and a message takes a further 40 scaled
  // units.
  float listHeight = ImGui::GetContentRegionAvail().y - (ImGui::GetFontSize() + 2 * style.FramePadding.y) -
                     style.ItemSpacing.y - 10 * s;
  if (!editorMessage.empty()) listHeight -= 40 * s;
  ImGui::BeginChild("##cands", ImVec2(0, std::max(listHeight, 1.0f)), true);
  for (size_t i = 0; i < candidates.size(); ++i) {
    const TagCandidate& c = candidates[i];
    const bool year = !c.tags.year.empty();
    char label[1024];
    // ImGui hides the part after ## but uses it for the identity, so two candidates with the same
    // text remain separate entries.
    std::snprintf(label, sizeof label, "%3d %%   %s – %s   ·   %s%s%s%s   ·   %s##c%zu", c.score, c.tags.title.c_str(),
                  c.tags.artist.c_str(), c.tags.album.c_str(), year ? " (" : "", c.tags.year.c_str(), year ? ")" : "",
                  c.source.c_str(), i);
    noteShownText(label);  // titles in any script
    // Applying a candidate changes fields and cover but not the list, so the loop can go on.
    if (ImGui::Selectable(label, selectedCandidate == static_cast<int>(i))) applyCandidate(i);
  }
  ImGui::EndChild();
  noteShownText(editorMessage);
  if (!editorMessage.empty()) ImGui::TextColored(kOrange, "%s", editorMessage.c_str());

  ImGui::BeginDisabled(saving());
  if (selectedCandidate >= 0) {
    if (ImGui::Button(tr("Alles vom Vorschlag übernehmen"))) takeAllProposals();
    ImGui::SameLine();
  }
  const std::string saveLabel = std::string(saving() ? tr("Speichere …") : tr("Speichern")) + "##save";
  if (ImGui::Button(saveLabel.c_str())) startSave(tagBackupFolder(frame.library));
  ImGui::SameLine();
  // Lies in the disabled group, so the editor cannot be cancelled while a save runs.
  if (ImGui::Button(tr("Abbrechen"))) editorOpen = false;
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr("Vor dem Schreiben werden die bisherigen Tags gesichert."));
  ImGui::End();
  // Catches both the cancel button and a finished save, so a cover download or search left over
  // can end early.
  if (!editorOpen && editorCancel) *editorCancel = true;
}

}  // namespace quor
