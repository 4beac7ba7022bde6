// The library window's model over a snapshot given to the library directly:
// views, filter, sort orders, groups and cards, the queue rows, selection
// and the text helpers.
#include "audio/MediaController.h"
#include "library_ui/LibraryWindow.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>

namespace quor {
namespace {

namespace fs = std::filesystem;

// Drives the library window's model without drawing it: a test gives the library a snapshot, sets
// the view, search, sort or selection on the window, lets it rebuild and compares what it lists.
// The rows are pointers into the snapshot the window holds, so they are read again after a
// rebuild. Whether a rebuild does new work depends on the row key, the dirty flag and changes in
// the library or queue, and several tests watch just that. The queue and playlist tests also go
// the other way, from a row back to the queue entry or saved list it stands for.
struct Rig {
  fs::path dir = test::makeScratchDir("library-model");
  std::unique_ptr<MediaController> media;
  LibraryWindow window;
  Rig() {
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    media = std::make_unique<MediaController>(dir / "data", std::move(o));
  }
  // The controller is shut down before its folder is deleted, and the error_code overload keeps a
  // failed removal from throwing out of the destructor.
  ~Rig() {
    media.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Rebuilds and names the rows by title.
  std::vector<std::string> titles() {
    // Called without a time, so a library change is taken at once. The polling interval comes into
    // play where a test passes a clock value.
    window.rebuildRows(*media);
    std::vector<std::string> out;
    for (const LibraryTrack* t : window.rows) out.push_back(t->displayTitle());
    return out;
  }
};

LibraryTrack track(const char* path, const char* title, const char* artist, const char* albumArtist,
                   const char* album, int disc, int number, const char* year, const char* genre, bool cover) {
  LibraryTrack t;
  t.path = path;
  t.tags.title = title;
  t.tags.artist = artist;
  t.tags.albumArtist = albumArtist;
  t.tags.album = album;
  t.tags.disc = disc;
  t.tags.track = number;
  t.tags.year = year;
  t.tags.genre = genre;
  t.tags.hasCover = cover;
  // A fixed minute per track makes the sum over the rows easy to check: one listed row gives 60
  // seconds.
  t.tags.duration = 60;
  return t;
}

// With title and artist left empty, a row takes its text from the library track of the same path
// or, failing that, from the file name.
QueueEntry entry(const char* path, const char* title = "", const char* artist = "") {
  QueueEntry e;
  e.path = path;
  e.title = title;
  e.artist = artist;
  return e;
}

// The order here is not path order: 00.mp3 stands fourth, but comes first in the library's
// snapshot. Zeta and Alpha share disc 1, track 1, so the path has to decide between them. Beta and
// Gamma have no album artist and join the album through their artist X, while Alpha's artist Y
// differs from its album artist.
std::vector<LibraryTrack> sampleTracks() {
  return {
      track("/m/A/01.mp3", "Alpha", "Y", "X", "Al", 1, 1, "2000", "Rock", true),
      track("/m/A/02.mp3", "Beta", "X", "", "Al", 2, 1, "2000", "Rock", true),
      track("/m/A/03.mp3", "Gamma", "X", "", "Al", 1, 2, "2000", "Rock", false),
      track("/m/A/00.mp3", "Zeta", "X", "X", "Al", 1, 1, "", "Rock", true),
      // Every text but the album artist, and a cover: complete.
      track("/m/B/ABC song.mp3", "Delta", "Z", "", "Bo", 0, 0, "1999", "Pop", true),
      track("/m/C/x.mp3", "\xC3\x84-Lied", "", "", "", 0, 0, "", "", true),
  };
}

// Seconds are rounded before they are split: 59.5 becomes 60 and shows 1:00, while 3599.4 becomes
// 3599 and shows 59:59. Negative and non-finite values give 0:00. Huge finite ones are capped at
// 1e15 seconds, which is 277777777777 hours, 46 minutes and 40 seconds.
TEST(LibraryModelText, FormatDuration) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0:00"},       {59.5, "1:00"},          {3599.4, "59:59"},   {3600, "1:00:00"},
               {-5, "0:00"},      {61, "1:01"},            {36000, "10:00:00"}, {std::nan(""), "0:00"},
               {INFINITY, "0:00"}, {-INFINITY, "0:00"},     {1e300, "277777777777:46:40"}};
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

// Empty text sorts after any other, so tracks with missing tags end up last in ascending order.
// Case is ignored for ASCII letters, a prefix comes before the longer text, and ä sorts behind z.
// The result is exactly -1, 0 or 1.
TEST(LibraryModelText, CompareTextAndAlbumKey) {
  const struct {
    const char* a;
    const char* b;
    int r;
  } cases[] = {{"", "a", 1}, {"a", "", -1}, {"", "", 0},  {"B", "a", 1},  {"a", "A", 0},
               {"ab", "a", 1}, {"a", "ab", -1}, {"\xC3\xA4", "z", 1}, {"Zz", "zZ", 0}};
  for (const auto& c : cases) EXPECT_EQ(compareText(c.a, c.b), c.r) << c.a << " / " << c.b;
  const std::vector<LibraryTrack> t = sampleTracks();
  // The key is the album artist, a newline and the album. The first track yields X although its
  // artist is Y; the second has no album artist and falls back to its artist X, so both land on
  // one card.
  EXPECT_EQ(albumKey(t[0]), "X\nAl");
  EXPECT_EQ(albumKey(t[1]), "X\nAl");
  EXPECT_EQ(albumKey(t[5]), "\n");
}

// Names are matched with their case, so "Albums" falls back to view 0 like any unknown name, while
// "albums" opens view 2.
TEST(LibraryModelOpen, NamesChooseTheViewAndKeepTheChoices) {
  const struct {
    const char* name;
    int view;
  } cases[] = {{"full", 0},       {"Albums", 0},  {"albums", 2}, {"artists", 1},     {"genres", 3},
               {"incomplete", 7}, {"queue", 8},   {"radio", 11}, {"stations", 11}, {"radiosearch", 13},
               {"playlist", 0},   {"", 0}};
  for (const auto& c : cases) {
    LibraryWindow w;
    w.selectedGroup = "G";
    w.selection.insert("/x");
    // A stale key is planted to show that opening clears it, which forces the next rebuild. The
    // chosen group and the selection survive.
    w.rowKey = "old";
    w.open(c.name);
    EXPECT_TRUE(w.windowOpen);
    EXPECT_EQ(w.view, c.view) << c.name;
    EXPECT_TRUE(w.rowKey.empty());
    EXPECT_EQ(w.selectedGroup, "G");
    EXPECT_EQ(w.selection.size(), 1u);
  }
}

TEST(LibraryModelRows, ViewsFilterAndOrder) {
  Rig rig;
  rig.media->library.replaceTracks(sampleTracks());
  using T = std::vector<std::string>;
  const std::string lied = "\xC3\x84-Lied";
  // Column 2 orders by album artist, or the artist where that is empty, then by album, disc, track
  // number and path. That is why Alpha, whose artist is Y, stands among the X tracks. The
  // descending album case is the full reverse, ties included. The artists view matches either
  // artist field and lists everything while nothing is chosen, whereas the genre view then lists
  // nothing. Gamma is incomplete for want of a cover and Zeta for want of a year.
  const struct {
    const char* name;
    int view;
    const char* search;
    const char* group;
    bool unknown;
    const char* album;
    int sortColumn;
    bool ascending;
    T titles;
  } cases[] = {
      {"all by artist", 0, "", "", false, "", 2, true, {"Zeta", "Alpha", "Gamma", "Beta", "Delta", lied}},
      {"file name only", 0, "abc", "", false, "", 2, true, {"Delta"}},
      {"upper case typed", 0, "ABC", "", false, "", 2, true, {"Delta"}},
      {"umlaut in the other case", 0, "\xC3\xA4-lied", "", false, "", 2, true, {lied}},
      {"umlaut as stored", 0, "\xC3\x84-Lied", "", false, "", 2, true, {lied}},
      {"umlaut as its bare vowel", 0, "a lied", "", false, "", 2, true, {lied}},
      {"album descending", 0, "", "", false, "", 3, false, {lied, "Delta", "Beta", "Gamma", "Alpha", "Zeta"}},
      {"title", 0, "", "", false, "", 1, true, {"Alpha", "Beta", "Delta", "Gamma", "Zeta", lied}},
      {"album artist X", 1, "", "X", false, "", 2, true, {"Zeta", "Alpha", "Gamma", "Beta"}},
      {"artist Y", 1, "", "Y", false, "", 2, true, {"Alpha"}},
      {"no artist chosen", 1, "", "", false, "", 1, true, {"Alpha", "Beta", "Delta", "Gamma", "Zeta", lied}},
      {"unknown artist", 1, "", "", true, "", 2, true, {lied}},
      {"genre unchosen", 3, "", "", false, "", 2, true, {}},
      {"genre Pop", 3, "", "Pop", false, "", 2, true, {"Delta"}},
      {"unknown genre", 3, "", "", true, "", 2, true, {lied}},
      {"incomplete", 7, "", "", false, "", 1, true, {"Gamma", "Zeta", lied}},
      {"album by disc", 2, "", "X\nAl", false, "", 2, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryWindow& w = rig.window;
    w.view = c.view;
    w.setSearch(c.search);
    w.selectedGroup = c.group;
    w.selectedUnknown = c.unknown;
    w.selectedAlbum = c.album;
    w.sortColumn = c.sortColumn;
    w.sortAscending = c.ascending;
    // The window is shared by all cases, so the flag makes sure that no rows of the previous case
    // are left standing.
    w.rowsDirty = true;
    if (c.view == 2) {
      w.selectedAlbum = c.group;  // the album key rides in the group column here
      w.selectedGroup.clear();
      // An opened album runs by disc, track number and path: Zeta and Alpha are both 1/1 and fall
      // back to 00 before 01, then Gamma at 1/2 and Beta at 2/1.
      EXPECT_EQ(rig.titles(), (T{"Zeta", "Alpha", "Gamma", "Beta"}));
    } else {
      EXPECT_EQ(rig.titles(), c.titles);
    }
  }
}

// A play or a measured gain moves the rows to the new snapshot in place;
// views that list or order by plays, a change of tags and a change of the
// sort build them anew.
TEST(LibraryModelRows, PlaysUpdateRowsInPlaceOtherChangesRebuild) {
  Rig rig;
  Library& library = rig.media->library;
  library.replaceTracks(sampleTracks());
  LibraryWindow& w = rig.window;
  const std::vector<std::string> byArtist = {"Zeta", "Alpha", "Gamma", "Beta", "Delta", "\xC3\x84-Lied"};
  ASSERT_EQ(rig.titles(), byArtist);
  // The counter rises when rows are filtered and sorted anew, not when their pointers are merely
  // moved to a newer snapshot.
  const long builds = w.rowBuilds;
  library.markPlayed("/m/A/03.mp3");
  EXPECT_EQ(rig.titles(), byArtist);
  EXPECT_EQ(w.rowBuilds, builds) << "a play sorts nothing";
  EXPECT_EQ(w.snapshot, library.snapshot());
  // Rows left on the old snapshot would still show the right titles but a play count of 0, so the
  // pointer itself is compared too.
  EXPECT_EQ(w.rows[2], findTrack(*w.snapshot, "/m/A/03.mp3")) << "rows point into the new snapshot";
  EXPECT_EQ(w.rows[2]->playCount, 1);
  EXPECT_EQ(w.rows[2]->displayTitle(), "Gamma");

  // Ordered by plays (descending): the played track comes first.
  w.sortColumn = 7;
  w.sortAscending = false;
  w.rowsDirty = true;
  EXPECT_EQ(rig.titles().front(), "Gamma");
  EXPECT_EQ(w.rowBuilds, builds + 1) << "a change of the sort sorts";
  // Two plays put Delta ahead of Gamma's one. The order now depends on plays, so the same call
  // that changed nothing above causes a new build.
  library.markPlayed("/m/B/ABC song.mp3");
  library.markPlayed("/m/B/ABC song.mp3");
  EXPECT_EQ(rig.titles().front(), "Delta");
  EXPECT_EQ(w.rowBuilds, builds + 2);

  // The most played view lists by plays.
  w.view = kViewMostPlayed;
  // Tracks that were never played are left out, which leaves Delta with two plays and Gamma with
  // one.
  EXPECT_EQ(rig.titles(), (std::vector<std::string>{"Delta", "Gamma"}));
  library.markPlayed("/m/A/01.mp3");
  // Alpha now ties with Gamma at one play and stands before it by path.
  EXPECT_EQ(rig.titles(), (std::vector<std::string>{"Delta", "Alpha", "Gamma"}));

  // Changed tags: built anew.
  w.view = kViewAll;
  w.sortColumn = 1;
  w.sortAscending = true;
  EXPECT_EQ(rig.titles().front(), "Alpha");
  const long before = w.rowBuilds;
  // A copy is edited, not the shared snapshot. The snapshot is in path order, so index 0 is
  // 00.mp3.
  auto tracks = *library.snapshot();
  tracks[0].tags.title = "Aaa";  // was Zeta
  library.replaceTracks(std::vector<LibraryTrack>(tracks.begin(), tracks.end()));
  EXPECT_EQ(rig.titles().front(), "Aaa");
  EXPECT_EQ(w.rowBuilds, before + 1);
}

// With the interface's clock, library changes reach the rows at most every
// kLibraryPollSeconds; a change of what is shown takes the newest at once.
TEST(LibraryModelRows, LibraryChangesAreTakenAFewTimesASecond) {
  Rig rig;
  Library& library = rig.media->library;
  library.replaceTracks(sampleTracks());
  LibraryWindow& w = rig.window;
  const double step = LibraryWindow::kLibraryPollSeconds;
  // The first build at time 100 starts the interval that the later times are measured from.
  w.rebuildRows(*rig.media, 100.0);
  ASSERT_EQ(w.rows.size(), 6u);
  // Looks the track up by title on each call, because a rebuild may replace the pointers. The -1
  // tells a missing row from an unplayed one.
  const auto playsOfGamma = [&] {
    for (const LibraryTrack* t : w.rows)
      if (t->displayTitle() == "Gamma") return t->playCount;
    return -1;
  };
  library.markPlayed("/m/A/03.mp3");
  w.rebuildRows(*rig.media, 100.0 + step / 2);
  EXPECT_EQ(playsOfGamma(), 0) << "too soon";
  library.markPlayed("/m/A/03.mp3");
  // A full interval counts as due: at 100 + step the window takes the newest snapshot, with both
  // plays in it.
  w.rebuildRows(*rig.media, 100.0 + step);
  EXPECT_EQ(playsOfGamma(), 2) << "both plays at once";
  library.markPlayed("/m/A/03.mp3");
  // Only half an interval has passed since the last take at 100 + step, so the third play stays
  // unseen.
  w.rebuildRows(*rig.media, 100.0 + step * 1.5);
  EXPECT_EQ(playsOfGamma(), 2);
  w.setSearch("gam");
  // The same clock value as before, so it is the changed search and not elapsed time that brings
  // in the third play.
  w.rebuildRows(*rig.media, 100.0 + step * 1.5);
  ASSERT_EQ(w.rows.size(), 1u);
  EXPECT_EQ(w.rows[0]->playCount, 3) << "a new search takes the newest snapshot";
  EXPECT_EQ(w.rowsSeconds, 60);
}

TEST(LibraryModelRows, GroupsAndAlbumCards) {
  Rig rig;
  rig.media->library.replaceTracks(sampleTracks());
  LibraryWindow& w = rig.window;
  w.view = 1;
  w.rebuildRows(*rig.media);
  ASSERT_EQ(w.groups.size(), 3u);
  EXPECT_EQ(w.groups[0].name, "X");
  // Tracks are grouped by album artist, falling back to the artist. Alpha therefore counts under
  // X, and its artist Y gets no group of its own.
  EXPECT_EQ(w.groups[0].count, 4);
  EXPECT_EQ(w.groups[1].name, "Z");
  EXPECT_EQ(w.groups[2].name, "");  // "(unbekannt)", last
  // The search text does not shrink the list.
  w.setSearch("delta");
  w.rebuildRows(*rig.media);
  EXPECT_EQ(w.groups.size(), 3u);
  EXPECT_EQ(w.rows.size(), 1u);

  w.setSearch("");
  w.view = 2;
  w.rebuildRows(*rig.media);
  // With no album chosen the albums view fills the cards and leaves the rows empty.
  EXPECT_TRUE(w.rows.empty());
  ASSERT_EQ(w.albums.size(), 3u);
  EXPECT_EQ(w.albums[0].key, "X\nAl");
  EXPECT_EQ(w.albums[0].trackCount, 4);
  // Zeta at 00.mp3 comes first by path but has no year, so the value comes from a later track. Its
  // cover is usable, which is why the cover path below does point to 00.mp3.
  EXPECT_EQ(w.albums[0].year, "2000");  // the first non-empty year
  EXPECT_EQ(w.albums[0].coverPath, fs::path("/m/A/00.mp3"));
  EXPECT_EQ(w.albums[1].artist, "Z");
  EXPECT_EQ(w.albums[2].key, "\n");
  // A search narrows the cards.
  w.setSearch("gamma");
  w.rebuildRows(*rig.media);
  ASSERT_EQ(w.albums.size(), 1u);
  // The card counts the tracks that match the search, not the four the album has.
  EXPECT_EQ(w.albums[0].trackCount, 1);
}

TEST(LibraryModelRows, UnknownGroupIsPartOfTheKey) {
  Rig rig;
  rig.media->library.replaceTracks(sampleTracks());
  LibraryWindow& w = rig.window;
  w.view = 1;
  // The first build leaves a key for this view with nothing chosen, the state the next one has to
  // differ from.
  EXPECT_EQ(rig.titles().size(), 6u);
  w.selectedUnknown = true;  // no rowKey reset: the key alone must notice
  EXPECT_EQ(rig.titles(), std::vector<std::string>{"\xC3\x84-Lied"});
}

// Of 601 tracks the first 501 have been played, one more than the limit, so both play views must
// drop one. Added times fall with the index while played times rise, which puts opposite ends
// first in views 4 and 5. In view 6 all played tracks tie at three plays, so path order holds and
// track 500 is cut.
TEST(LibraryModelRows, HistoryViewsKeep500NewestInPathOrderOnTies) {
  Rig rig;
  std::vector<LibraryTrack> tracks;
  for (int i = 0; i < 601; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "/m/%04d.mp3", i);
    LibraryTrack t = track(path, path, "A", "", "B", 0, 0, "", "", true);
    t.playCount = i < 501 ? 3 : 0;
    t.lastPlayed = i < 501 ? 100.0 + i : 0;
    t.addedAt = 600 - i;
    tracks.push_back(t);
  }
  rig.media->library.replaceTracks(tracks);
  LibraryWindow& w = rig.window;
  for (int v : {4, 5, 6}) {
    SCOPED_TRACE(v);
    w.view = v;
    w.rowKey.clear();
    const auto rows = rig.titles();
    ASSERT_EQ(rows.size(), 500u);
    if (v == 4) {
      EXPECT_EQ(rows.front(), "/m/0000.mp3");
    }
    if (v == 5) {
      EXPECT_EQ(rows.front(), "/m/0500.mp3");
    }
    if (v == 6) {
      EXPECT_EQ(rows.front(), "/m/0000.mp3");  // equal counts keep path order
      EXPECT_EQ(rows.back(), "/m/0499.mp3");
    }
  }
}

TEST(LibraryModelRows, KaraokeFilterFollowsTheIndex) {
  Rig rig;
  rig.media->library.replaceTracks(sampleTracks());
  LibraryWindow& w = rig.window;
  // With the flag set and nothing learned yet, no track qualifies and the rows are empty. Learning
  // one path must show up at the next rebuild without the test marking the rows dirty.
  rig.media->karaoke = true;
  EXPECT_TRUE(rig.titles().empty());
  rig.media->karaokeIndex.learn("/m/A/02.mp3", true);
  EXPECT_EQ(rig.titles(), std::vector<std::string>{"Beta"});
  // The list views are not filtered by it.
  rig.media->queue.append({entry("/m/A/01.mp3")});
  w.view = 8;
  // Alpha was never learned by the index, yet it is listed because the queue view shows the queue
  // as it is.
  EXPECT_EQ(rig.titles(), std::vector<std::string>{"Alpha"});
}

TEST(LibraryModelQueue, RowsCarryTheirEntryIndexAndFollowTheCurrentEntry) {
  Rig rig;
  rig.media->library.replaceTracks(sampleTracks());
  PlayQueue& q = rig.media->queue;
  // The entries cover the sources of a row's text: library tags for Alpha and Delta, the entry's
  // own title and artist for the second, and the bare file name for the last.
  q.append({entry("/m/A/01.mp3"), entry("/elsewhere/song.mp3", "Fremd", "Gast"),
            entry("/m/B/ABC song.mp3"), entry("/elsewhere/bare.mp3")});
  q.current = 2;
  LibraryWindow& w = rig.window;
  w.view = 8;
  EXPECT_EQ(rig.titles(), (std::vector<std::string>{"Alpha", "Fremd", "Delta", "bare"}));
  EXPECT_EQ(w.rows[1]->tags.artist, "Gast");
  EXPECT_EQ(w.queueCurrentAtBuild, std::optional<size_t>(2));
  // A new current entry changes the key, so the mark follows.
  const std::string key = w.rowKey;
  q.current = 0;
  w.rebuildRows(*rig.media);
  EXPECT_NE(w.rowKey, key);
  EXPECT_EQ(w.queueCurrentAtBuild, std::optional<size_t>(0));
  // Filtered, each row still names its own queue entry.
  w.setSearch("delta");
  EXPECT_EQ(rig.titles(), std::vector<std::string>{"Delta"});
  // Delta is row 0 of the filtered list but entry 2 of the queue. Acting on the row number would
  // hit Alpha.
  EXPECT_EQ(w.entryIndex(0), 2u);
  w.setSearch("");
  rig.titles();
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(w.entryIndex(i), i);
}

// Rows keep the order of the saved list, not the sort column. A path the library does not know is
// still listed under its file name, and a playlist that does not exist gives no rows.
TEST(LibraryModelQueue, PlaylistRowsComeFromTheFile) {
  Rig rig;
  rig.media->library.replaceTracks(sampleTracks());
  Library& lib = rig.media->library;
  ASSERT_TRUE(lib.savePlaylist("Mix", {"/m/B/ABC song.mp3", "/m/A/01.mp3", "/gone.mp3"}));
  LibraryWindow& w = rig.window;
  w.view = 9;
  w.currentPlaylist = "Mix";
  EXPECT_EQ(rig.titles(), (std::vector<std::string>{"Delta", "Alpha", "gone"}));
  w.currentPlaylist = "Missing";
  EXPECT_TRUE(rig.titles().empty());
}

TEST(LibraryModelSelection, ClicksCtrlShiftAndAnAnchorPastTheRows) {
  Rig rig;
  rig.media->library.replaceTracks(sampleTracks());
  LibraryWindow& w = rig.window;
  w.sortColumn = 1;  // by title: Alpha Beta Delta Gamma Zeta Ä-Lied
  rig.titles();
  // Writes one digit per visible row, so "011110" means that rows 1 to 4 are selected.
  auto selected = [&] {
    std::string out;
    for (size_t i = 0; i < w.rows.size(); ++i) out += w.selection.count(pathToUtf8(w.rows[i]->path)) ? '1' : '0';
    return out;
  };
  struct Step {
    size_t row;
    bool ctrl, shift, right;
    const char* after;
    int anchor;
  };
  // A plain click selects one row and sets the anchor. Shift on row 4 takes 1 to 4 and leaves the
  // anchor at 1. Ctrl toggles a row and moves the anchor there even when it deselects. Ctrl with
  // Shift adds the range from anchor 0 to row 2 to what is already selected. A right click on a
  // selected row changes nothing, so the menu acts on the whole selection; on another row it
  // selects that row alone.
  const Step steps[] = {
      {1, false, false, false, "010000", 1}, {4, false, true, false, "011110", 1},
      {0, true, false, false, "111110", 0},  {0, true, false, false, "011110", 0},
      {2, true, true, false, "111110", 0},   {5, false, false, false, "000001", 5},
      {3, false, true, false, "000111", 5},  {3, false, false, true, "000111", 5},
      {0, false, false, true, "100000", 0},
  };
  for (const Step& s : steps) {
    if (s.right) w.rightClickRow(s.row);
    else w.clickRow(s.row, s.ctrl, s.shift);
    EXPECT_EQ(selected(), s.after) << "row " << s.row;
    EXPECT_EQ(w.selectionAnchor, s.anchor);
  }
  // No anchor: Shift acts as a plain click.
  w.selectionAnchor = -1;
  w.clickRow(2, false, true);
  EXPECT_EQ(selected(), "001000");
  // The rows shrink below the anchor: the range ends at the last row.
  w.clickRow(5, false, false);
  w.setSearch("o");  // in Rock, Bo, Pop: every track but the Ä-Lied of the file "x.mp3"
  rig.titles();
  ASSERT_EQ(w.rows.size(), 5u);
  // The anchor 5 lies past the five rows left, so the range runs from row 2 to row 4. The anchor
  // keeps its value and is not pulled in.
  w.clickRow(2, false, true);
  EXPECT_EQ(selected(), "00111");
  EXPECT_EQ(w.selectionAnchor, 5);
}

TEST(LibraryModelSelection, SelectedPathsAreTheListedOnesInRowOrder) {
  Rig rig;
  rig.media->library.replaceTracks(sampleTracks());
  LibraryWindow& w = rig.window;
  w.sortColumn = 1;
  rig.titles();
  w.clickRow(0, false, false);
  w.clickRow(3, true, false);
  w.setSearch("gamma");
  rig.titles();
  EXPECT_EQ(w.selection.size(), 2u);  // typing keeps the selection
  // Alpha is still selected by path but is hidden by the search, so it is left out of what an
  // action would work on.
  EXPECT_EQ(w.selectedPaths(), std::vector<fs::path>{"/m/A/03.mp3"});
  EXPECT_EQ(w.visiblePaths(), std::vector<fs::path>{"/m/A/03.mp3"});
}

TEST(LibraryModelPlaylists, RenameRefusesAnExistingTargetAndStaysInTheFolder) {
  Rig rig;
  Library& lib = rig.media->library;
  ASSERT_TRUE(lib.savePlaylist("Eins", {"/a.mp3"}));
  ASSERT_TRUE(lib.savePlaylist("Zwei", {"/b.mp3"}));
  // Both lists are read back afterwards, because a refused rename must neither overwrite the
  // target nor lose the source.
  EXPECT_FALSE(renamePlaylist(lib, "Eins", "Zwei"));
  EXPECT_EQ(lib.loadPlaylist("Eins"), std::vector<fs::path>{"/a.mp3"});
  EXPECT_EQ(lib.loadPlaylist("Zwei"), std::vector<fs::path>{"/b.mp3"});
  EXPECT_FALSE(renamePlaylist(lib, "Fehlt", "Drei"));
  EXPECT_FALSE(renamePlaylist(lib, "Eins", ""));
  // A name with a separator becomes a file name inside the playlists folder.
  EXPECT_TRUE(renamePlaylist(lib, "Eins", "../Drei"));
  // Saving, loading and renaming share one mapping from name to file, which is why the list can be
  // loaded below under the very name that was typed.
  EXPECT_EQ(lib.playlistPath("../Drei").parent_path(), lib.playlistPath("Eins").parent_path());
  EXPECT_FALSE(fs::exists(lib.playlistPath("Eins")));
  EXPECT_EQ(lib.loadPlaylist("../Drei"), std::vector<fs::path>{"/a.mp3"});
  EXPECT_TRUE(deletePlaylist(lib, "Zwei"));
  EXPECT_FALSE(fs::exists(lib.playlistPath("Zwei")));
}

// The click is acted on once more than the given 0.30 seconds have passed: 0.29 is still waiting,
// 0.31 is due. Until then a second click can still turn it into a double click.
TEST(LibraryModelAlbumGrid, ASingleClickWaitsOutTheDoubleClickTime) {
  const struct {
    double now, click;
    bool due;
  } cases[] = {{1.0, 1.0, false}, {1.29, 1.0, false}, {1.31, 1.0, true}, {5.0, 1.0, true}};
  for (const auto& c : cases) EXPECT_EQ(albumClickDue(c.now, c.click, 0.30), c.due) << c.now;
}

// The search folds letters as the phone's search does: case beyond ASCII,
// accents and umlauts written either way.
TEST(LibraryModelSearch, FoldsCaseAccentsAndUmlauts) {
  Rig rig;
  // The texts to fold are spread over title, artist, album artist, album and file name, so a
  // search that skipped one of these fields would fail a case.
  rig.media->library.replaceTracks({
      track("/m/1.mp3", "\xC3\x9C" "ber den Fjord", "Kari", "", "Nord", 0, 0, "", "", false),
      track("/m/2.mp3", "Nordlys", "Band", "\xD4\xB1\xD6\x80\xD5\xA1\xD6\x80\xD5\xA1\xD5\xBF", "Troms\xC3\xB8", 0, 0, "",
            "", false),  // album artist Արարատ
      track("/m/3.mp3", "Caf\xC3\xA9 Noir", "\xD0\x9C\xD0\xB0\xD1\x88\xD0\xB0", "", "", 0, 0, "", "", false),
      track("/m/Stra\xC3\x9F" "e.mp3", "Gasse", "", "", "", 0, 0, "", "", false),
      track("/m/5.mp3", "\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1", "", "", "", 0, 0, "", "", false),
      track("/m/6.mp3", "ΝΎΧΤΑ ΣΤΗΝ ΑΘΉΝΑ", "Ёжик", "", "", 0, 0, "", "", false),
  });
  using T = std::vector<std::string>;
  // The literal is split after the escape because b and e are hexadecimal digits and would
  // otherwise be read as part of it.
  const std::string uber = "\xC3\x9C" "ber den Fjord";
  const struct {
    const char* search;
    T titles;
  } cases[] = {
      {"\xC3\xBC" "ber", {uber}},        // über finds Über
      {"UEBER", {uber}},                  // the umlaut written out
      {"uber den", {uber}},               // over the word gap
      {"tromso", {"Nordlys"}},            // ø reads o
      {"TROMS\xC3\x98", {"Nordlys"}},     // Ø in capitals
      {"cafe", {"Caf\xC3\xA9 Noir"}},    // accents go
      {"\xD0\x9C\xD0\xB0\xD1\x88\xD0\xB0", {"Caf\xC3\xA9 Noir"}},  // Cyrillic as it is
      {"\xD0\xBC\xD0\xB0\xD1\x88\xD0\xB0", {"Caf\xC3\xA9 Noir"}},  // and in lower case
      {"\xCE\xB8\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1", {"\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1"}},  // θάλασσα
      {"\xD5\xA1\xD6\x80\xD5\xA1\xD6\x80\xD5\xA1\xD5\xBF", {"Nordlys"}},  // արարատ, the album artist
      {"θαλασσα", {"\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1"}},  // Greek without its tonos
      {"νυχτα", {"ΝΎΧΤΑ ΣΤΗΝ ΑΘΉΝΑ"}},
      {"αθήνα", {"ΝΎΧΤΑ ΣΤΗΝ ΑΘΉΝΑ"}},
      {"ежик", {"ΝΎΧΤΑ ΣΤΗΝ ΑΘΉΝΑ"}},    // ё typed as е
      {"ёжик", {"ΝΎΧΤΑ ΣΤΗΝ ΑΘΉΝΑ"}},
      {"strasse", {"Gasse"}},             // ß in the file name
      {"fjord kari", {}},                 // never across two fields
      {"ben", {}},
  };
  for (const auto& c : cases) {
    rig.window.setSearch(c.search);
    rig.window.rowsDirty = true;
    T got = rig.titles();
    // Sorted so that the comparison is about which tracks were found, not about the row order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.titles) << c.search;
  }
}

TEST(LibraryModelSearch, BufferIsCutOnACharacterAndLowered) {
  LibraryWindow w;
  std::string longText(126, 'A');
  // The text is 130 bytes long. A cut at 127 would keep half of the first ä, so the buffer stops
  // at 126, and the lowered search text is made from the shortened form.
  longText += "\xC3\xA4\xC3\xA4";  // would end inside a character at 127 bytes
  w.setSearch(longText);
  EXPECT_EQ(std::string(w.searchBuffer).size(), 126u);
  EXPECT_EQ(w.searchText, std::string(126, 'a'));
  w.setSearch("ABC");
  EXPECT_STREQ(w.searchBuffer, "ABC");
  EXPECT_EQ(w.searchText, "abc");
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// The sample library with three of its tracks queued: Alpha, Beta, Delta.
PlayQueue& queueAlphaBetaDelta(Rig& rig) {
  rig.media->library.replaceTracks(sampleTracks());
  // The reference returned below belongs to the rig's controller and is valid only as long as that
  // lives.
  rig.media->queue.append({entry("/m/A/01.mp3"), entry("/m/A/02.mp3"), entry("/m/B/ABC song.mp3")});
  return rig.media->queue;
}

TEST(LibraryModelLists, ReorderingIsRefusedWhileASearchFilters) {
  Rig rig;
  queueAlphaBetaDelta(rig);
  Library& lib = rig.media->library;
  ASSERT_TRUE(lib.savePlaylist("P", {"/m/A/01.mp3", "/m/A/02.mp3", "/m/B/ABC song.mp3"}));
  LibraryWindow& w = rig.window;
  // The queue and a playlist go through the same steps with the same three tracks, so both must
  // refuse and move alike.
  for (int v : {8, 9}) {
    SCOPED_TRACE(v);
    w.view = v;
    w.currentPlaylist = "P";
    w.setSearch("a");  // Alpha, Beta, Delta: all listed, yet filtered
    rig.titles();
    EXPECT_FALSE(w.moveListRow(*rig.media, 0, 2));
    w.setSearch("");
    rig.titles();
    // Moving a row onto itself reports false, as nothing changed.
    EXPECT_FALSE(w.moveListRow(*rig.media, 1, 1));
    EXPECT_TRUE(w.moveListRow(*rig.media, 0, 2));
    // Clearing the key makes the next rebuild read the new order: Alpha goes from row 0 to row 2,
    // and Beta and Delta move up.
    EXPECT_TRUE(w.rowKey.empty());
    EXPECT_EQ(rig.titles(), (std::vector<std::string>{"Beta", "Delta", "Alpha"}));
  }
  EXPECT_EQ(lib.loadPlaylist("P"), (std::vector<fs::path>{"/m/A/02.mp3", "/m/B/ABC song.mp3", "/m/A/01.mp3"}));
  EXPECT_TRUE(rig.media->queueDirty);
}

// The queue changes elsewhere too (the music panel, the phone, a second
// start): the queue view lists it anew at its next frame, also where the
// count stays and where a file of the same name in another folder takes an
// entry's place.
TEST(LibraryModelLists, TheQueueViewFollowsChangesMadeElsewhere) {
  Rig rig;
  PlayQueue& q = queueAlphaBetaDelta(rig);
  LibraryWindow& w = rig.window;
  w.view = 8;
  ASSERT_EQ(rig.titles(), (std::vector<std::string>{"Alpha", "Beta", "Delta"}));
  using T = std::vector<std::string>;
  // The changes build on one another, so their order matters. The second removes Alpha, which the
  // first moved to index 2, and adds another 01.mp3 from a different folder, so that count and
  // file name stay the same.
  const struct {
    const char* change;
    std::function<void()> apply;
    T titles;
  } cases[] = {
      {"moved", [&] { q.move(0, 2); }, {"Beta", "Delta", "Alpha"}},
      {"the same name elsewhere",
       [&] {
         q.remove(2);
         q.append({entry("/m/Z/01.mp3", "Anderswo")});
       },
       {"Beta", "Delta", "Anderswo"}},
      {"cleared and filled again",
       [&] {
         q.clear();
         q.append({entry("/m/A/03.mp3"), entry("/m/A/00.mp3"), entry("/m/A/01.mp3")});
       },
       {"Gamma", "Zeta", "Alpha"}},
  };
  for (const auto& c : cases) {
    // The key is still set, so the rebuild has to notice the change from the queue itself and not
    // from a reset.
    ASSERT_FALSE(w.rowKey.empty()) << c.change;
    c.apply();
    EXPECT_EQ(rig.titles(), c.titles) << c.change;
  }
}

TEST(LibraryModelLists, DoubleClickInAFilteredQueuePlaysThatEntry) {
  Rig rig;
  PlayQueue& q = queueAlphaBetaDelta(rig);
  LibraryWindow& w = rig.window;
  w.view = 8;
  w.setSearch("delta");
  rig.titles();
  // Row 0 of the filtered view is the queue's third entry, so playback goes to index 2.
  w.playRow(*rig.media, 0);
  EXPECT_EQ(q.current, std::optional<size_t>(2));
  // In a library view it plays the listed tracks from that row on.
  w.view = 0;
  w.setSearch("");
  w.sortColumn = 1;
  rig.titles();
  w.playRow(*rig.media, 1);
  // The queue now holds the six listed tracks in title order instead of the three from before, and
  // row 1, Beta, is current.
  ASSERT_EQ(q.entries.size(), 6u);
  EXPECT_EQ(q.current, std::optional<size_t>(1));
  EXPECT_EQ(q.entries[1].path, fs::path("/m/A/02.mp3"));
}

TEST(LibraryModelLists, DropOnAPlaylistAppendsTheSelectedRowsKeepingDuplicates) {
  Rig rig;
  rig.media->library.replaceTracks(sampleTracks());
  Library& lib = rig.media->library;
  ASSERT_TRUE(lib.savePlaylist("P", {"/m/A/01.mp3"}));
  LibraryWindow& w = rig.window;
  w.sortColumn = 1;  // Alpha Beta Delta Gamma Zeta Ä-Lied
  rig.titles();
  w.clickRow(0, false, false);
  w.clickRow(2, true, false);
  w.clickRow(3, true, false);
  w.dropOnPlaylist(*rig.media, "P");
  // The rows picked are Alpha, Delta and Gamma, appended in row order behind what was there. Alpha
  // was already in the list and now stands in it twice.
  EXPECT_EQ(lib.loadPlaylist("P"), (std::vector<fs::path>{"/m/A/01.mp3", "/m/A/01.mp3", "/m/B/ABC song.mp3",
                                                          "/m/A/03.mp3"}));
  EXPECT_TRUE(w.rowKey.empty());
}

}  // namespace
}  // namespace quor
