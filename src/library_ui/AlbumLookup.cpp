// Index:
//   [SECTION] Texts and folder
//   [SECTION] Workers
//   [SECTION] Operations
//   [SECTION] Window
#include "library_ui/AlbumLookup.h"

#include "app/base/Translation.h"
#include "audio/DecodeFile.h"
#include "http/Http.h"
#include "library/Library.h"
#include "library/TagWriter.h"
#include "library_ui/OnlineLookup.h"
#include "library/TagFields.h"
#include "library_ui/TagMatching.h"
#include "render/Image.h"
#include "ui/UiFonts.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quor {

namespace fs = std::filesystem;

// [SECTION] Texts and folder

const char* albumPhaseText(int phase) {
  // The German texts also serve as the keys that draw passes to tr, so a changed wording here
  // needs the same change in the translations.
  switch (phase) {
    case ReadingTags: return "Lese Tags …";
    case Searching: return "Suche bei MusicBrainz …";
    case LoadingTracks: return "Lade Titelliste …";
    case Ready: return "Ausgabe wählen, Zuordnung prüfen, speichern.";
    case NoMatch: return "Keine passende Veröffentlichung gefunden – Album oder Interpret anpassen.";
    case Unreachable: return "MusicBrainz nicht erreichbar oder keine Daten.";
    case Writing: return "Schreibe …";
    case Saved: return "Gespeichert.";
    default: return "";
  }
}

// In these four phases a worker is under way. draw then ignores a new search or another release,
// and its close button reads as a cancel button.
bool albumPhaseBusy(int phase) { return phase == ReadingTags || phase == Searching || phase == LoadingTracks || phase == Writing; }
// From Ready on, trackIndex and proposed of the files belong to the loaded release. In the other
// phases they may still hold the values of an earlier one, so draw leaves the track column empty.
bool albumPhaseMapped(int phase) { return phase == Ready || phase == Writing || phase == Saved; }

std::vector<fs::path> albumFolderFiles(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return {};
  for (; it != end; it.increment(ec)) {
    if (ec) return {};
    // A separate error code: an entry whose type cannot be read is merely skipped, while an error
    // in ec gives up the whole listing.
    std::error_code typeError;
    if (it->is_regular_file(typeError) && isSupportedAudioFile(it->path())) out.push_back(it->path());
  }
  // A failed increment turns the iterator into the end iterator, so the loop ends before its own
  // check is reached. This check catches that case.
  if (ec) return {};
  // Directory order is unspecified; sorting gives the rows and the track matching the same order
  // on each run.
  std::sort(out.begin(), out.end());
  return out;
}

std::string trackLengthText(double seconds) {
  // NaN, infinite, zero and negative lengths become 0 and show as 0:00. Rounding comes before the
  // split into minutes and seconds: 59.6 becomes 60 and shows as 1:00, not 0:60.
  const long total = std::isfinite(seconds) && seconds > 0 ? std::lround(seconds) : 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", static_cast<int>(total / 60), static_cast<int>(total % 60));
  return buf;
}

std::string releaseTrackLabel(const ReleaseTrack& track, int discCount) {
  const std::string length = trackLengthText(track.lengthSeconds);
  char buf[1024];
  // Track 5 of 187 seconds reads "5. Title  (3:07)" on a single disc and "2-5. Title  (3:07)" on
  // the second of two.
  if (discCount < 2) std::snprintf(buf, sizeof buf, "%d. %s  (%s)", track.number, track.title.c_str(), length.c_str());
  else
    std::snprintf(buf, sizeof buf, "%d-%d. %s  (%s)", track.disc, track.number, track.title.c_str(), length.c_str());
  return buf;
}

// [SECTION] Workers

namespace {

// A stop callback that raises a local cancel flag for the online calls.
struct WorkerCancel {
  // Declared before the callback on purpose: with a stop already requested, the callback runs
  // inside its own constructor and needs the flag to exist. On destruction the callback is
  // unregistered first, while the flag is still there.
  std::atomic<bool> flag{false};
  std::stop_callback<std::function<void()>> callback;
  explicit WorkerCancel(std::stop_token st) : callback(st, std::function<void()>([this] { flag = true; })) {}
};

// The search's answer into the lookup: true when there is a release to load
// (the first is chosen), else the phase becomes `emptyPhase`.
bool takeReleases(AlbumLookup& lookup, std::vector<ReleaseCandidate> releases, int emptyPhase) {
  std::lock_guard lock(lookup.albumMutex);
  lookup.releases = std::move(releases);
  // An empty answer leaves selectedRelease as it was, which is -1 after open or restartSearch.
  if (lookup.releases.empty()) {
    lookup.phase = emptyPhase;
    return false;
  }
  // The choice and the phase change under the same lock as the list, so draw cannot see new
  // releases without a selected row. The caller must go on to load release 0, because that is what
  // leaves LoadingTracks.
  lookup.selectedRelease = 0;
  lookup.phase = LoadingTracks;
  return true;
}

}  // namespace

void albumLookupLoadRelease(AlbumLookup& lookup, int index, const std::atomic<bool>& cancel) {
  std::string id;
  std::vector<TrackTags> copies;
  {
    // The inputs are copied under the lock, the request below runs without it, and the lock is
    // taken again to publish. The interface thread can keep drawing during the download.
    std::lock_guard lock(lookup.albumMutex);
    if (index < 0 || static_cast<size_t>(index) >= lookup.releases.size()) return;
    id = lookup.releases[index].id;
    for (const auto& f : lookup.files) {
      TrackTags t = f.tags;
      // A file without a title is matched by the one makeTrackQuery derives from its tags and
      // path. This goes into the copy only; the file's own tags stay empty there and are shown and
      // compared that way.
      if (t.title.empty()) t.title = makeTrackQuery(f.tags, f.path).title;
      copies.push_back(std::move(t));
    }
  }
  std::optional<ReleaseDetail> detail = fetchReleaseDetail(id, cancel, lookup.bases);
  // After a cancel nothing is published. The phase is left to whoever requested the stop, since
  // the operations set a new one after joining this worker.
  if (cancel) return;
  std::lock_guard lock(lookup.albumMutex);
  // Stored even when empty, so that the tracks of the previously loaded release do not stay beside
  // the newly chosen one.
  lookup.detail = detail;
  if (!detail) {
    lookup.phase = Unreachable;
    return;
  }
  // The result runs parallel to copies and so to files: assigned[i] is the index into
  // detail->tracks for files[i], and a negative value means no track.
  const std::vector<int> assigned = assignReleaseTracks(copies, *detail);
  for (size_t i = 0; i < lookup.files.size() && i < assigned.size(); ++i) {
    AlbumLookupFile& f = lookup.files[i];
    f.trackIndex = assigned[i];
    // A message from an earlier save would hide the new changes in draw and would make
    // coverOptionChanged pass over this file.
    f.message.clear();
    if (assigned[i] < 0 || static_cast<size_t>(assigned[i]) >= detail->tracks.size()) {
      // Any index outside the track list is brought to -1, the one value that draw and the save
      // worker test for. With proposed equal to tags, such a file shows no changes.
      f.trackIndex = -1;
      f.proposed = f.tags;
      f.selected = false;
    } else {
      f.proposed = applyReleaseTrack(f.tags, detail->tracks[assigned[i]], *detail);
      // With the cover option on, a matched file is ticked even when its tags already agree,
      // because the picture alone is a reason to write it.
      f.selected = !tagsEqual(f.proposed, f.tags) || lookup.embedCover;
    }
  }
  lookup.phase = Ready;
}

void albumLookupSearchWorker(std::stop_token stop, AlbumLookup& lookup, std::vector<fs::path> paths,
                             std::string albumHint, std::string artistHint) {
  WorkerCancel cancel(stop);
  std::vector<AlbumLookupFile> files;
  std::vector<std::string> albums, artists;
  bool anyWithoutCover = false;
  for (const auto& p : paths) {
    // The files are collected locally and published in one step below, so a stop here leaves the
    // list empty, as open set it.
    if (stop.stop_requested()) return;
    AlbumLookupFile f;
    f.path = p;
    f.tags = readTags(p);
    f.proposed = f.tags;
    albums.push_back(f.tags.album);
    // The album artist is preferred because the track artist can differ from file to file on a
    // compilation, which would split the vote for the most frequent text.
    artists.push_back(f.tags.albumArtist.empty() ? f.tags.artist : f.tags.albumArtist);
    // One file without a picture is enough to turn the cover option on. If all files have one, it
    // starts switched off and existing pictures stay unless the user ticks it.
    anyWithoutCover = anyWithoutCover || !f.tags.hasCover;
    files.push_back(std::move(f));
  }
  // A hint from the caller wins over the text most files carry. The cut to 255 bytes leaves room
  // for the terminating zero in the 256-byte input fields.
  const std::string album = cutUtf8(!albumHint.empty() ? albumHint : mostFrequentText(albums), 255);
  const std::string artist = cutUtf8(!artistHint.empty() ? artistHint : mostFrequentText(artists), 255);
  const int count = static_cast<int>(files.size());
  {
    std::lock_guard lock(lookup.albumMutex);
    lookup.files = std::move(files);
    lookup.albumText = album;
    lookup.artistText = artist;
    // The input buffers belong to the interface thread, so the worker only leaves the texts here;
    // the next draw copies them and clears the flag.
    lookup.textsReady = true;
    lookup.embedCover = anyWithoutCover;
    lookup.phase = Searching;
  }
  std::vector<ReleaseCandidate> releases = lookupAlbumOnline(AlbumQuery{album, artist, count}, cancel.flag, lookup.bases);
  if (stop.stop_requested()) return;
  // An empty answer counts as NoMatch only if there was an album name to search for. Without one
  // the phase becomes Unreachable, whose text also covers missing data.
  if (takeReleases(lookup, std::move(releases), album.empty() ? Unreachable : NoMatch))
    albumLookupLoadRelease(lookup, 0, cancel.flag);
}

void albumLookupResearchWorker(std::stop_token stop, AlbumLookup& lookup, AlbumQuery query) {
  WorkerCancel cancel(stop);
  // The files and their tags stay as the first search read them; only the releases are fetched
  // again, with the texts the user typed.
  std::vector<ReleaseCandidate> releases = lookupAlbumOnline(query, cancel.flag, lookup.bases);
  if (stop.stop_requested()) return;
  if (takeReleases(lookup, std::move(releases), NoMatch)) albumLookupLoadRelease(lookup, 0, cancel.flag);
}

void albumLookupSelectWorker(std::stop_token stop, AlbumLookup& lookup, int index) {
  WorkerCancel cancel(stop);
  albumLookupLoadRelease(lookup, index, cancel.flag);
}

void albumLookupSaveWorker(std::stop_token stop, AlbumLookup& lookup, std::string coverUrl, fs::path backupFolder,
                           Library* library) {
  WorkerCancel cancel(stop);
  CoverChange cover;
  if (!coverUrl.empty()) {
    std::string body;
    // Fetched once for all files and before the first write. A failed download does not end the
    // save: the tags are still written, just without a new picture.
    const std::string error = http::fetch(coverUrl, body, 8u << 20, cancel.flag);
    // Only a picture that decodes replaces the files' pictures; anything
    // else (an error page served as 200, a stub) leaves them as they are.
    if (error.empty() && body.size() >= 101 && !decodeImage(body.data(), body.size()).empty())
      cover = {std::vector<uint8_t>(body.begin(), body.end()), true};
  }
  std::vector<size_t> indexes;
  {
    std::lock_guard lock(lookup.albumMutex);
    // The set of files is fixed before the first write. The indexes stay valid without the lock
    // because open, the one place that clears files, joins this worker first.
    for (size_t i = 0; i < lookup.files.size(); ++i)
      if (lookup.files[i].selected && lookup.files[i].trackIndex >= 0) indexes.push_back(i);
  }
  for (size_t i : indexes) {
    // A stop takes effect between two files: the one being written is finished, those already
    // written stay written, and the rest keep their ticks.
    if (stop.stop_requested()) break;
    fs::path path;
    TrackTags proposed;
    {
      // Path and tags are copied so that the slow write below runs without the lock, while draw
      // can already show the message set here.
      std::lock_guard lock(lookup.albumMutex);
      path = lookup.files[i].path;
      proposed = lookup.files[i].proposed;
      lookup.files[i].message = tr("schreibe …");
    }
    const std::string error = writeTags(path, proposed, cover, backupFolder);
    // Only a successful write refreshes the library's entry; without a library this step is
    // skipped.
    if (error.empty() && library) library->refreshTrack(path);
    std::lock_guard lock(lookup.albumMutex);
    AlbumLookupFile& f = lookup.files[i];
    f.message = error.empty() ? tr("gespeichert ✓") : trMessage(error);
    // The tick goes after a failure too, and the message tells the outcome. As the message is not
    // empty, coverOptionChanged will not tick the file again.
    f.selected = false;
    if (error.empty()) {
      // The written tags become the current ones, so the comparison with proposed has no tag
      // changes left to list for this file.
      f.tags = proposed;
      if (!cover.image.empty()) f.tags.hasCover = true;
    }
  }
  std::lock_guard lock(lookup.albumMutex);
  // Saved means the run is over, not that each file succeeded; failures stand in the rows'
  // messages.
  lookup.phase = Saved;
}

// [SECTION] Operations

AlbumLookup::~AlbumLookup() { stopWorker(); }

void AlbumLookup::stopWorker() {
  // Must be called without albumMutex: join blocks until the worker returns, and the worker may be
  // waiting for that mutex. If no worker was ever started, the request has no effect and joinable
  // is false.
  albumWorker.request_stop();
  if (albumWorker.joinable()) albumWorker.join();
}

// A folder without audio files, or one whose listing failed, gives an empty list, and open then
// does nothing.
void AlbumLookup::openForFolder(const fs::path& folder) { open(albumFolderFiles(folder), {}, {}); }

void AlbumLookup::open(const std::vector<fs::path>& paths, const std::string& albumHint, const std::string& artistHint) {
  // Returns before stopWorker, so a lookup already under way is not disturbed by an empty request.
  if (paths.empty()) return;
  // The old worker has to be gone before the state is cleared, or it could still publish its files
  // and releases into the new lookup.
  stopWorker();
  {
    std::lock_guard lock(albumMutex);
    phase = ReadingTags;
    files.clear();
    releases.clear();
    selectedRelease = -1;
    detail.reset();
    // Drops texts of the previous lookup that draw has not yet copied; otherwise they would appear
    // in the emptied input fields.
    textsReady = false;
  }
  // The buffers need no lock, as the workers do not touch them.
  albumInput[0] = artistInput[0] = 0;
  albumOpen = true;
  // The worker gets its own copies of the paths and hints, so the caller's objects may go as soon
  // as open returns.
  albumWorker = std::jthread([this, paths, a = cutUtf8(albumHint, 255), b = cutUtf8(artistHint, 255)](std::stop_token st) {
    albumLookupSearchWorker(st, *this, paths, a, b);
  });
}

void AlbumLookup::restartSearch(const std::string& album, const std::string& artist) {
  stopWorker();
  int count = 0;
  {
    std::lock_guard lock(albumMutex);
    phase = Searching;
    releases.clear();
    selectedRelease = -1;
    detail.reset();
    // The files are kept, and their number goes into the query along with the new texts.
    count = static_cast<int>(files.size());
  }
  AlbumQuery query{cutUtf8(album, 255), cutUtf8(artist, 255), count};
  albumWorker = std::jthread([this, query](std::stop_token st) { albumLookupResearchWorker(st, *this, query); });
}

void AlbumLookup::selectRelease(int index) {
  stopWorker();
  {
    std::lock_guard lock(albumMutex);
    // Set before the tracks arrive, so the clicked row is highlighted during the load.
    selectedRelease = index;
    phase = LoadingTracks;
  }
  albumWorker = std::jthread([this, index](std::stop_token st) { albumLookupSelectWorker(st, *this, index); });
}

void AlbumLookup::startSave(const fs::path& backupFolder, Library* library) {
  std::string coverUrl;
  {
    // Call this in phase Ready only, as the save button in draw does. The new thread already runs
    // when the assignment below joins the old one, so the old worker must have made its last
    // change by then.
    std::lock_guard lock(albumMutex);
    phase = Writing;
    // An empty address stands for no new picture: with the option off or no release loaded, the
    // worker skips the download.
    coverUrl = embedCover && detail ? detail->coverUrl : std::string();
  }
  // The previous worker ended in phase Ready; the assignment joins it.
  albumWorker = std::jthread([this, coverUrl, backupFolder, library](std::stop_token st) {
    albumLookupSaveWorker(st, *this, coverUrl, backupFolder, library);
  });
}

void AlbumLookup::coverOptionChanged() {
  for (auto& f : files) {
    // Ticks set by hand are overwritten here. A matched file with unchanged tags is ticked when
    // the option goes on and loses its tick when it goes off. Files with a save message keep their
    // state.
    if (f.trackIndex >= 0 && f.message.empty()) f.selected = !tagsEqual(f.proposed, f.tags) || embedCover;
  }
}

void AlbumLookup::close(ToolFrame& frame) {
  albumOpen = false;
  // Joined before the lock is taken, since the worker may need the mutex to finish.
  stopWorker();
  std::lock_guard lock(albumMutex);
  // All files of the lookup are reported, including those that were not written.
  for (const auto& f : files) frame.touched.push_back(f.path);
  frame.rowsChanged = true;
}

// [SECTION] Window

void AlbumLookup::draw(ToolFrame& frame) {
  const float s = frame.scale;
  placeToolWindow(shownBefore_, 980 * s, 640 * s, 620 * s, 360 * s, s);
  ImGui::Begin("##albumlookup", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
  clampWindowToDisplay();
  // Held while the window is built, because the rows refer directly to the shared vectors. It is a
  // unique_lock so that it can be released before the operations that join a worker or take the
  // mutex themselves.
  std::unique_lock lock(albumMutex);
  if (textsReady) {
    copyToBuffer(albumInput, sizeof albumInput, albumText);
    copyToBuffer(artistInput, sizeof artistInput, artistText);
    textsReady = false;
  }
  // Both hold for the rest of the frame, as the workers cannot change the phase while the lock is
  // held.
  const bool busy = albumPhaseBusy(phase), mapped = albumPhaseMapped(phase);
  toolTitle(tr("Album online ergänzen"));
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr(albumPhaseText(phase)));

  ImGui::SetNextItemWidth(300 * s);
  bool enter = ImGui::InputTextWithHint("##aq", tr("Album"), albumInput, sizeof albumInput,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(240 * s);
  // The earlier result stands to the right of the operator on purpose: in front, a true value
  // would skip the call, and the second field would be missing in that frame.
  enter = ImGui::InputTextWithHint("##aa", tr("Interpret"), artistInput, sizeof artistInput,
                                   ImGuiInputTextFlags_EnterReturnsTrue) || enter;
  ImGui::SameLine();
  ImGui::BeginDisabled(busy || albumInput[0] == 0);
  const bool search = iconTextButton(tr("Suchen"), 25);
  ImGui::EndDisabled();
  // The disabled button does not stop the Enter key in the fields, so the conditions are tested
  // again here.
  if ((enter || search) && !busy && albumInput[0] != 0) {
    // restartSearch joins the worker and locks the mutex itself, so holding on to it would
    // deadlock. End is called before the early return because each Begin needs its End.
    lock.unlock();
    restartSearch(albumInput, artistInput);
    ImGui::End();
    return;
  }

  ImGui::Dummy(ImVec2(0, 2 * s));
  const ImGuiStyle& style = ImGui::GetStyle();
  const float frameHeight = ImGui::GetFontSize() + 2 * style.FramePadding.y;
  // Room below for the hint (as many lines as it wraps to), the cover box
  // and the buttons.
  const char* hint = tr("Album, Albuminterpret, Jahr sowie Track- und Disc-Nummern werden aus der gewählten "
                        "Veröffentlichung vereinheitlicht; Titel, Interpret und Genre nur ergänzt, wenn sie fehlen. "
                        "Vor jeder Änderung werden die bisherigen Tags gesichert.");
  ImFont* small = uiFonts().small;
  if (small) ImGui::PushFont(small);
  // CalcTextSize measures in the current font, hence the push before it; without a small font the
  // current one is used.
  const float hintHeight =
      ImGui::CalcTextSize(hint, nullptr, false, ImGui::GetContentRegionAvail().x).y + 2 + style.ItemSpacing.y;
  if (small) ImGui::PopFont();
  // At least 1, because ImGui reads a height of zero or less as relative to the remaining space,
  // which would push the controls below out of a small window.
  const float listHeight = std::max(1.0f, ImGui::GetContentRegionAvail().y -
                                              (2 * (frameHeight + style.ItemSpacing.y) +
                                               (hintHeight + style.ItemSpacing.y) + 10 * s));
  // At scale 1, 800 available units give a list of 304; 960 would give 364.8 and are capped at
  // 330.
  const float listWidth = std::min(0.38f * ImGui::GetContentRegionAvail().x, 330 * s);
  // A click is only noted here and acted on after the unlock at the end, since selectRelease
  // clears no list but does join the worker and lock the mutex.
  int clicked = -1;
  ImGui::BeginChild("##releases", ImVec2(listWidth, listHeight), true);
  const float fh = ImGui::GetFontSize();
  for (size_t i = 0; i < releases.size(); ++i) {
    const ReleaseCandidate& r = releases[i];
    noteShownText(r.title);
    noteShownText(r.artistCredit);
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // The row has an empty visible label and room for two lines, which are then drawn over it and
    // clipped to its rectangle. The index pushed as ID tells the equally named rows apart.
    if (ImGui::Selectable("##rel", selectedRelease == static_cast<int>(i), 0, ImVec2(0, 6 * s + 2 * fh)) && !busy &&
        selectedRelease != static_cast<int>(i))
      clicked = static_cast<int>(i);
    const ImVec2 q = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(p, q, true);
    const float alpha = style.Alpha;
    dl->AddText(ImVec2(p.x + 4 * s, p.y + 2 * s), ImGui::GetColorU32(ImVec4(0.918f, 0.941f, 1.0f, alpha)), r.title.c_str());
    char line[1024];
    // A date such as 2004-05-17 shows as 2004, and a missing one as a question mark.
    const std::string year = r.date.empty() ? "?" : r.date.substr(0, 4);
    std::snprintf(line, sizeof line, "%s · %s%s%s · %s · %d %s · %d %%", r.artistCredit.c_str(), year.c_str(),
                  r.country.empty() ? "" : " ", r.country.c_str(), r.mediaSummary.c_str(), r.trackCount, trCount("Titel", r.trackCount),
                  r.score);
    dl->AddText(ImVec2(p.x + 4 * s, p.y + 2 * s + fh), ImGui::GetColorU32(ImVec4(0.663f, 0.702f, 0.839f, alpha)), line);
    dl->PopClipRect();
    ImGui::PopID();
  }
  if (releases.empty() && !busy) ImGui::TextUnformatted(tr("Keine Treffer."));
  ImGui::EndChild();

  ImGui::SameLine();
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
  if (ImGui::BeginTable("##albummap", 4, flags, ImVec2(0, listHeight))) {
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 28 * s);
    ImGui::TableSetupColumn(tr("Datei"), ImGuiTableColumnFlags_WidthStretch, 2);
    ImGui::TableSetupColumn(tr("Track der Veröffentlichung"), ImGuiTableColumnFlags_WidthStretch, 2);
    ImGui::TableSetupColumn(tr("Änderungen"), ImGuiTableColumnFlags_WidthStretch, 1.6f);
    ImGui::TableHeadersRow();
    for (size_t i = 0; i < files.size(); ++i) {
      AlbumLookupFile& f = files[i];
      const bool hasTrack = f.trackIndex >= 0;
      ImGui::PushID(static_cast<int>(i));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // Ticks can be changed only for files with a track, and not during the write, when the
      // worker already has its list.
      ImGui::BeginDisabled(!(mapped && hasTrack && phase != Writing));
      ImGui::Checkbox("##ok", &f.selected);
      ImGui::EndDisabled();
      ImGui::TableNextColumn();
      std::string name;
      // Without a title the row shows the file name; track 5 with a title shows "5. Title", and an
      // unknown track number is left out.
      if (f.tags.title.empty()) name = fileNameUtf8(f.path);
      else if (f.tags.track >= 1) name = std::to_string(f.tags.track) + ". " + f.tags.title;
      else name = f.tags.title;
      // Titles and save messages may hold characters the fonts do not have yet.
      noteShownText(name);
      noteShownText(f.message);
      ImGui::TextUnformatted(name.c_str());
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", pathUtf8(f.path).c_str());
      ImGui::TableNextColumn();
      if (mapped) {
        if (detail && hasTrack && static_cast<size_t>(f.trackIndex) < detail->tracks.size())
          ImGui::TextUnformatted(releaseTrackLabel(detail->tracks[f.trackIndex], detail->discCount).c_str());
        else if (!hasTrack)
          ImGui::TextColored(ImVec4(1.0f, 0.72f, 0.36f, 1.0f), "%s", tr("keine Zuordnung"));
      }
      ImGui::TableNextColumn();
      // A message from saving takes precedence over the list of changes. A dash marks a matched
      // file that has nothing to change, while an empty cell means there is no match.
      std::string changes = f.message;
      if (changes.empty() && mapped && hasTrack) {
        changes = describeTagChanges(f.tags, f.proposed, embedCover);
        if (changes.empty()) changes = "–";
      }
      if (!changes.empty()) {
        ImGui::TextUnformatted(changes.c_str());
        if (ImGui::IsItemHovered()) {
          std::string lines = describeTagChangeLines(f.tags, f.proposed);
          if (embedCover) lines += (lines.empty() ? "" : "\n") + std::string(tr("Cover"));
          if (!lines.empty()) ImGui::SetTooltip("%s", lines.c_str());
        }
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }

  hintText(hint);
  ImGui::BeginDisabled(!mapped || phase == Writing);
  // The checkbox reports true in the frame it is toggled, and the ticks are recomputed at once
  // under the lock held here, so the count on the save button already fits.
  if (ImGui::Checkbox(tr("Cover aus dem Cover Art Archive einbetten (ersetzt vorhandene)"), &embedCover))
    coverOptionChanged();
  ImGui::EndDisabled();
  int ticked = 0;
  // The same condition by which the save worker picks its files, so the number on the button is
  // the number it will take.
  for (const auto& f : files) ticked += f.selected && f.trackIndex >= 0 ? 1 : 0;
  char saveLabel[160];
  std::snprintf(saveLabel, sizeof saveLabel, "%s (%d)##save", tr("Ausgewählte speichern"), ticked);
  // After a save the phase is Saved, so the button stays disabled until a release has been loaded
  // again.
  ImGui::BeginDisabled(phase != Ready || ticked == 0);
  const bool save = ImGui::Button(saveLabel);
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool closeClicked = ImGui::Button((std::string(busy ? tr("Abbrechen") : tr("Schließen")) + "##close").c_str());
  if (save) {
    lock.unlock();
    startSave(tagBackupFolder(frame.library), frame.library);
    ImGui::End();
    return;
  }
  // selectRelease and close both take the mutex, which is not recursive, and both wait for the
  // worker.
  lock.unlock();
  if (clicked >= 0) selectRelease(clicked);
  ImGui::End();
  if (closeClicked) close(frame);
}

}  // namespace quor
