// The tag field functions, the change texts, and the pure decisions of the
// tag tools: what a save writes, how a batch row is proposed, how an album
// folder is listed, what a restore reports.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "ScratchDir.h"
#include "library_ui/AlbumLookup.h"
#include "library_ui/TagBatch.h"
#include "library_ui/TagEditor.h"
#include "library/TagFields.h"
#include "app/base/Translation.h"
#include "library_ui/TagRestore.h"

namespace fs = std::filesystem;
using namespace quor;

// Index 6 is the track number. Leading blanks and a plus sign are skipped, digits are read up to
// the first other character, and the result is held within 0 to 9999: "3/12" gives 3, "  +7x"
// gives 7, "12000" gives 9999. Text without a leading number, such as "abc" or "- 3", gives 0
// instead of failing.
TEST(TagFields, NumbersParseLeadingIntegerAndSaturate) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"3/12", 3},   {"12000", 9999}, {"10000", 9999}, {"9999", 9999}, {"-4", 0},
               {"99999999999", 9999}, {"  +7x", 7}, {"abc", 0}, {"", 0}, {"\t05", 5}, {"- 3", 0}};
  for (const auto& c : cases) {
    TrackTags t;
    setTagField(t, 6, c.text);
    EXPECT_EQ(t.track, c.value) << c.text;
    // Zero means "not set" and reads back as empty text, so "abc" and "-4" both come back as ""
    // while "12000" comes back as "9999".
    EXPECT_EQ(getTagField(t, 6), c.value > 0 ? std::to_string(c.value) : "") << c.text;
  }
  TrackTags t;
  setTagField(t, 42, "7");  // beyond the table: the disc total
  EXPECT_EQ(t.discTotal, 7);
  EXPECT_EQ(getTagField(t, 42), "7");
  // Written past the setter on purpose: the getter must hide a negative number by itself and not
  // rely on the clamp in setTagField.
  t.disc = -3;
  EXPECT_EQ(getTagField(t, 8), "");
  // Text fields keep their blanks exactly as given, unlike the numbers above, where leading blanks
  // are skipped.
  setTagField(t, 0, "  Titel mit Leerzeichen ");
  EXPECT_EQ(t.title, "  Titel mit Leerzeichen ");
  setTagField(t, 4, "1999");
  EXPECT_EQ(getTagField(t, 4), "1999");
}

// A number and its total share one name, so "Track" appears once whether the track, the total or
// both differ. The last argument stands for the cover and adds "Cover" at the end, even when the
// tags themselves are equal.
TEST(TagFields, ChangeListsNameEachFieldOnce) {
  TrackTags a;
  a.title = "A";
  a.track = 1;
  a.trackTotal = 10;
  TrackTags b = a;
  EXPECT_EQ(describeTagChanges(a, b, false), "");
  EXPECT_EQ(describeTagChanges(a, b, true), "Cover");
  b.trackTotal = 12;
  EXPECT_EQ(describeTagChanges(a, b, false), "Track");
  b.title = "B";
  b.track = 2;
  EXPECT_EQ(describeTagChanges(a, b, true), "Titel, Track, Cover");
  // Starting again from a leaves only disc and genre different. The result follows the field
  // order, genre before disc, not the order in which they are assigned here.
  b = a;
  b.disc = 1;
  b.discTotal = 2;
  b.genre = "Pop";
  EXPECT_EQ(describeTagChanges(a, b, false), "Genre, Disc");
}

// Unlike the short list, the totals get lines of their own here. Lines are joined by a line break
// with none at the end. An empty old value is shown by a placeholder sign, while an empty new
// value leaves nothing after the arrow's two blanks, as in the album line.
TEST(TagFields, ChangeLinesShowOldAndNew) {
  TrackTags a, b;
  b.year = "1999";
  EXPECT_EQ(describeTagChangeLines(a, b), "Jahr: \xE2\x80\x93  \xE2\x86\x92  1999");
  a.album = "Alt";
  b.album = "";
  b.trackTotal = 12;
  b.discTotal = 2;
  EXPECT_EQ(describeTagChangeLines(a, b),
            "Album: Alt  \xE2\x86\x92  \nJahr: \xE2\x80\x93  \xE2\x86\x92  1999\n"
            "Track von: \xE2\x80\x93  \xE2\x86\x92  12\nDisc von: \xE2\x80\x93  \xE2\x86\x92  2");
  EXPECT_EQ(describeTagChangeLines(a, a), "");
}

TEST(TagFields, EqualityIsMemberWiseAndNanNeverEqual) {
  TrackTags a, b;
  EXPECT_TRUE(tagsEqual(a, b));
  b.hasCover = true;
  EXPECT_FALSE(tagsEqual(a, b));
  // Taking a back first removes the cover difference, so the gain alone decides the next
  // comparison.
  b = a;
  b.trackGain = 0.0f;
  EXPECT_FALSE(tagsEqual(a, b));  // presence counts
  a.trackGain = 0.0f;
  EXPECT_TRUE(tagsEqual(a, b));
  // Both sides hold the same NaN and still differ, because NaN compares unequal to itself. Tags
  // with such a duration are not even equal to their own copy.
  a.duration = b.duration = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(tagsEqual(a, b));
  // Back to finite durations, so that the NaN gain is the only possible cause of the next
  // inequality.
  a.duration = b.duration = 1;
  a.albumGain = b.albumGain = std::nanf("");
  EXPECT_FALSE(tagsEqual(a, b));
}

TEST(TagFields, MostFrequentTextAndUtf8Cuts) {
  EXPECT_EQ(mostFrequentText({"X", "X", "Y"}), "X");
  EXPECT_EQ(mostFrequentText({"Y", "X"}), "X");  // equal counts: byte order
  // Empty texts do not take part in the count: two of them lose against a single "b". Only a list
  // with nothing else gives an empty result.
  EXPECT_EQ(mostFrequentText({"", "", "b"}), "b");
  EXPECT_EQ(mostFrequentText({"", ""}), "");
  EXPECT_EQ(mostFrequentText({"\xC3\xA4", "z"}), "z");  // unsigned bytes: 'z' < 0xC3
  const std::string umlauts(200, 'a');
  // The limit counts bytes. After 200 single-byte letters, byte 201 is the first half of a
  // two-byte character, so the cut moves back to 200. With a limit of 202 the next text fits
  // whole.
  EXPECT_EQ(cutUtf8(umlauts + "\xC3\xA4\xC3\xA4\xC3\xA4", 201), umlauts);  // never half a character
  EXPECT_EQ(cutUtf8(umlauts + "\xC3\xA4", 202), umlauts + "\xC3\xA4");
  // When not even the first character fits, here three bytes into two, the result is empty.
  EXPECT_EQ(cutUtf8("\xE2\x86\x92", 2), "");
  EXPECT_EQ(fileNameUtf8(fs::path("/a/b/Lied \xC3\xA4.mp3")), "Lied \xC3\xA4.mp3");
}

// [SECTION] Editor decisions

namespace {
// Builds the full field array from a few rows of index, typed text, edited, take and proposal.
// Fields without a row keep their default state. The index is used directly, so it must lie below
// kTagFieldCount; snprintf cuts a text that is too long and still ends it with a zero.
std::array<TagEditField, kTagFieldCount> fieldsWith(std::initializer_list<std::tuple<int, const char*, bool, bool, const char*>> rows) {
  std::array<TagEditField, kTagFieldCount> f;
  for (auto [i, text, edited, take, proposal] : rows) {
    std::snprintf(f[i].text, sizeof f[i].text, "%s", text);
    f[i].edited = edited;
    f[i].take = take;
    f[i].proposal = proposal;
  }
  return f;
}
}  // namespace

TEST(TagEditorDecisions, SaveWritesTickedThenEditedFieldsOnly) {
  // Genre typed, title ticked from a proposal although also edited, album untouched, track emptied.
  const auto f = fieldsWith({{5, "Jazz", true, false, ""}, {0, "mine", true, true, "Proposed"},
                             {2, "Old", false, false, "New"}, {6, "", true, false, ""}});
  // The rows are given as 5, 0, 2, 6 but the changes come out by field index: 0, 5, 6. A tick
  // beats typed text, so field 0 writes "Proposed" and not "mine". Field 2 has a proposal but
  // neither tick nor edit and is left out. Field 6 was edited to nothing, which is a change too
  // and clears the tag.
  const auto changes = collectTagChanges(f);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].field, 0);
  EXPECT_EQ(changes[0].text, "Proposed");
  EXPECT_EQ(changes[1].field, 5);
  EXPECT_EQ(changes[1].text, "Jazz");
  EXPECT_EQ(changes[2].field, 6);
  EXPECT_EQ(changes[2].text, "");
  EXPECT_TRUE(collectTagChanges({}).empty());

  const std::vector<uint8_t> bytes{1, 2, 3};
  const struct {
    bool take;
    bool haveBytes;
    bool remove;
    bool replace;
    bool withBytes;
  } cases[] = {{true, true, true, true, true},    // the new cover wins over removing
               {true, false, true, true, false},  // nothing downloaded: removing stays
               {false, true, true, true, false},   {false, true, false, false, false},
               {true, false, false, false, false}};
  // A change that replaces with an empty image means removal. The image is filled only when the
  // cover is ticked and bytes exist; without that, replace follows the remove flag alone.
  for (const auto& c : cases) {
    const CoverChange change = editorCoverChange(c.take, c.haveBytes ? bytes : std::vector<uint8_t>{}, c.remove);
    EXPECT_EQ(change.replace, c.replace);
    EXPECT_EQ(!change.image.empty(), c.withBytes);
  }
}

TEST(TagEditorDecisions, CandidateProposalsAndTicks) {
  TagEditor editor;
  editor.makeTextures = false;
  editor.editorFiles = {"/x/a.mp3", "/x/b.mp3"};
  editor.anyFileHasCover = true;
  // Field 2 now counts as filled, which decides below that its proposal is offered but not ticked.
  std::snprintf(editor.editFields[2].text, 256, "Album");
  editor.editFields[0].mixed = true;
  TagCandidate c;
  c.tags.title = "T";
  c.tags.album = "Other";
  c.tags.genre = "Rock";
  c.tags.track = 4;
  c.tags.trackTotal = 12;
  c.tags.disc = 1;
  c.tags.discTotal = 2;
  editor.candidates = {c};
  editor.applyCandidate(5);  // outside the list
  EXPECT_EQ(editor.selectedCandidate, -1);
  editor.applyCandidate(0);
  EXPECT_EQ(editor.selectedCandidate, 0);
  // Several files: never a title or track number.
  EXPECT_EQ(editor.editFields[0].proposal, "");
  EXPECT_EQ(editor.editFields[6].proposal, "");
  // Track total, disc and disc total can be the same for all files of an album, so they are
  // proposed even with two files selected.
  EXPECT_EQ(editor.editFields[7].proposal, "12");
  EXPECT_EQ(editor.editFields[8].proposal, "1");
  EXPECT_EQ(editor.editFields[9].proposal, "2");
  // Only empty fields are ticked: the genre, not the album.
  EXPECT_TRUE(editor.editFields[5].take);
  EXPECT_FALSE(editor.editFields[2].take);
  EXPECT_TRUE(editor.editFields[7].take);
  EXPECT_FALSE(editor.takeCover);  // a file has a cover already
  // This ticks filled fields as well: the album, left unticked by applyCandidate, is ticked now.
  // The cover still needs downloaded bytes.
  editor.takeAllProposals();
  EXPECT_TRUE(editor.editFields[2].take);
  EXPECT_TRUE(editor.editFields[5].take);
  EXPECT_FALSE(editor.takeCover);  // nothing downloaded
  // Typing has to drop the tick, because collectTagChanges prefers a ticked proposal and would
  // otherwise write that in place of the typed text.
  editor.fieldEdited(5);
  EXPECT_FALSE(editor.editFields[5].take);
  EXPECT_TRUE(editor.editFields[5].edited);

  // The default tick for the cover is set while a candidate is applied, so the same candidate is
  // applied again after the flag has changed.
  editor.anyFileHasCover = false;
  editor.applyCandidate(0);
  EXPECT_TRUE(editor.takeCover);  // no cover yet: an online cover is taken by default
}

// [SECTION] Batch decisions

TEST(TagBatchDecisions, RowsByScoreAndWhatTheyAdd) {
  // These tags leave nothing to add. The two copies below each lack one thing, genre or cover, so
  // every expected change has a single cause.
  TrackTags full;
  full.title = "Song";
  full.artist = "Band";
  full.album = "Album";
  full.albumArtist = "Band";
  full.year = "2001";
  full.genre = "Pop";
  full.track = 1;
  full.trackTotal = 9;
  full.disc = 1;
  full.discTotal = 1;
  full.hasCover = true;
  TrackTags noGenre = full;
  noGenre.genre.clear();
  TrackTags noCover = full;
  noCover.hasCover = false;

  TagCandidate cand;
  cand.tags = full;
  cand.tags.hasCover = false;
  // Differs from "Pop" in the full tags, so an overwritten genre would show up in the check at the
  // end of the loop.
  cand.tags.genre = "Rock";
  cand.source = "MusicBrainz";
  // The rows pin the limits: 54 is refused, 55 is kept as a candidate, 60 is kept but not ticked,
  // 75 is ticked. A high score alone does not tick a row: at 90 with nothing to add it stays
  // unticked and is reported as complete.
  const struct {
    const char* name;
    TrackTags tags;
    int score;
    bool withCoverUrl;
    const char* status;
    bool hasCandidate;
    bool selected;
    const char* changes;
  } cases[] = {
      {"score 80, genre missing", noGenre, 80, false, "Vorschlag", true, true, "Genre"},
      {"score 75 is ticked", noGenre, 75, false, "Vorschlag", true, true, "Genre"},
      {"score 60", noGenre, 60, false, "Vorschlag", true, false, "Genre"},
      {"score 55 still counts", noGenre, 55, false, "Vorschlag", true, false, "Genre"},
      {"score 54", noGenre, 54, false, "nichts gefunden", false, false, ""},
      {"complete with cover", full, 90, true, "schon vollständig", true, false, ""},
      {"cover only", noCover, 90, true, "Vorschlag", true, true, "Cover"},
      {"no cover address", noCover, 90, false, "schon vollständig", true, false, ""},
  };
  for (const auto& c : cases) {
    TagBatchItem item;
    TagCandidate k = cand;
    k.score = c.score;
    // The address alone makes a cover available; the candidate's own hasCover stays false in all
    // rows.
    if (c.withCoverUrl) k.coverUrl = "http://127.0.0.1:9/c.jpg";
    applyBatchCandidates(item, c.tags, {k});
    EXPECT_EQ(item.status, c.status) << c.name;
    EXPECT_EQ(item.hasCandidate, c.hasCandidate) << c.name;
    EXPECT_EQ(item.selected, c.selected) << c.name;
    // The file's own tags are stored in the row even when no candidate is good enough.
    EXPECT_TRUE(tagsEqual(item.current, c.tags)) << c.name;
    if (c.hasCandidate) {
      EXPECT_EQ(describeTagChanges(item.current, item.proposed, item.addCover), c.changes) << c.name;
    }
    // A filled field is never changed.
    EXPECT_EQ(item.proposed.genre, c.tags.genre.empty() && c.hasCandidate ? "Rock" : c.tags.genre) << c.name;
  }
  // An empty candidate list ends in the same state as one whose score is too low.
  TagBatchItem none;
  applyBatchCandidates(none, full, {});
  EXPECT_EQ(none.status, "nichts gefunden");
  EXPECT_FALSE(none.hasCandidate);
}

// [SECTION] Album decisions

TEST(AlbumLookupDecisions, PhaseTextsAndTrackLabels) {
  // Numbers outside 0 to 7 give an empty text, so a caller can pass any phase value without
  // checking it first.
  EXPECT_STREQ(albumPhaseText(ReadingTags), "Lese Tags …");
  EXPECT_STREQ(albumPhaseText(Unreachable), "MusicBrainz nicht erreichbar oder keine Daten.");
  EXPECT_STREQ(albumPhaseText(Saved), "Gespeichert.");
  EXPECT_STREQ(albumPhaseText(8), "");
  EXPECT_STREQ(albumPhaseText(-1), "");
  // Phase 6 is both busy and mapped, while 4 and 5 are neither, so one property cannot be derived
  // from the other.
  for (int p = 0; p < 8; ++p) {
    EXPECT_EQ(albumPhaseBusy(p), p == 0 || p == 1 || p == 2 || p == 6) << p;
    EXPECT_EQ(albumPhaseMapped(p), p == 3 || p == 6 || p == 7) << p;
  }
  ReleaseTrack t{2, 5, "Fünf", "", 187};
  // The second argument is the number of discs. The disc prefix depends on it and not on the
  // track's own disc, which is 2 in both calls. 187 seconds are 3 minutes and 7 seconds.
  EXPECT_EQ(releaseTrackLabel(t, 2), "2-5. Fünf  (3:07)");
  EXPECT_EQ(releaseTrackLabel(t, 1), "5. Fünf  (3:07)");
  // Seconds are rounded before they are split, so 59.5 becomes 60 and then "1:00", never "0:60".
  // There is no hour part: 3725 seconds are 62 minutes and 5 seconds.
  EXPECT_EQ(trackLengthText(59.5), "1:00");
  EXPECT_EQ(trackLengthText(0), "0:00");
  EXPECT_EQ(trackLengthText(3725.2), "62:05");
}

TEST(AlbumLookupDecisions, FolderGivesItsOwnAudioFilesInPathOrder) {
  const fs::path dir = test::makeScratchDir("albumdir");
  ASSERT_FALSE(dir.empty());
  // b.mp3 is created before a.flac, so the expected order has to come from sorting and not from
  // creation.
  for (const char* name : {"b.mp3", "a.flac", "cover.jpg", "notes.txt"}) std::ofstream(dir / name) << "x";
  fs::create_directory(dir / "sub");
  std::ofstream(dir / "sub" / "c.mp3") << "x";
  fs::create_directory(dir / "d.mp3");  // a folder named like a song does not count
  EXPECT_EQ(albumFolderFiles(dir), (std::vector<fs::path>{dir / "a.flac", dir / "b.mp3"}));
  // A missing folder, or a path that names a file, gives an empty list instead of an exception.
  EXPECT_TRUE(albumFolderFiles(dir / "missing").empty());
  EXPECT_TRUE(albumFolderFiles(dir / "sub" / "c.mp3").empty());
  fs::remove_all(dir);
}

TEST(TagRestoreDecisions, ToastText) {
  RestoreResult r;
  EXPECT_EQ(restoreToast(r), "Keine Sicherung der Tags gefunden.");
  r.restoredCount = 2;
  EXPECT_EQ(restoreToast(r), "Tags wiederhergestellt: 2");
  // An error takes the place of the success text: restoredCount is still 2 but no longer appears.
  // The note on damaged backups is added behind the message and does not replace it.
  r.firstError = "a.mp3: Datei kann nicht geschrieben werden.";
  EXPECT_EQ(restoreToast(r), "a.mp3: Datei kann nicht geschrieben werden.");
  r.damagedSkipped = 1;
  EXPECT_EQ(restoreToast(r), "a.mp3: Datei kann nicht geschrieben werden. – Beschädigte Sicherungen übersprungen: 1");
}

// Some messages are put together from parts. "Sicherung fehlgeschlagen: " is translated along with
// the message behind it, while a file name in front, as in "lied.mp3: ", is kept as it is.
TEST(TagRestoreDecisions, WriterMessagesInTheInterfaceLanguage) {
  struct Case { const char* german; const char* english; };
  const Case cases[] = {
      {"Datei kann nicht geschrieben werden.", "File cannot be written."},
      {"Sicherung fehlgeschlagen: Datei kann nicht geschrieben werden.", "Backup failed: File cannot be written."},
      {"Die Datei wurde seit dem Lesen geändert – nichts geschrieben. Bitte noch einmal versuchen.",
       "The file changed since it was read – nothing was written. Please try again."},
      {"Besitzer oder Gruppe der Datei ließen sich nicht erhalten – nichts geändert.",
       "The file's owner or group could not be kept – nothing was changed."},
      {"Erweiterte Attribute oder Zugriffsrechte (ACL) der Datei ließen sich nicht erhalten – nichts geändert.",
       "The file's extended attributes or access rights (ACL) could not be kept – nothing was changed."},
      {"Der Ordner ist schreibgeschützt, und die neuen Tags passen nicht an den Platz der alten – nichts geändert.",
       "The folder is write-protected and the new tags do not fit in the place of the old ones – nothing was changed."},
      {"Die Datei wurde zur selben Zeit von einem anderen Programm geändert – die Änderung fehlt. Bitte noch einmal "
       "versuchen.",
       "The file was changed at the same time by another program – the change is missing. Please try again."},
      {"lied.mp3: Das ID3-Tag der Datei ist nicht lesbar – nichts geändert.",
       "lied.mp3: The file's ID3 tag cannot be read – nothing was changed."},
  };
  for (const Case& c : cases) {
    applyUiLanguage(1);
    EXPECT_EQ(trMessage(c.german), c.german);
    applyUiLanguage(2);
    EXPECT_EQ(trMessage(c.german), c.english);
  }
  // The language is shared by the whole process. Without going back to German, later tests that
  // compare German texts would fail depending on the order of the run.
  applyUiLanguage(1);
}
