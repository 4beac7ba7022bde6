// Reading the services' answers: hand-written replies in the shapes of the
// MusicBrainz ws/2 JSON and the iTunes Search API, and the search texts.
#include <gtest/gtest.h>

#include <string>

#include "ScopedEnv.h"
#include "library_ui/OnlineLookup.h"
#include "library_ui/TagMatching.h"

using namespace quor;

// Feeds literal texts to the query builders and answer parsers and checks the values they return,
// without any request going out. The parsers turn JSON into candidates: they clean texts, bound
// numbers, pick one release for a recording and attach a score. An answer that cannot be used
// gives an empty list, or no value from parseReleaseDetail, so the tests assert the size or the
// value before they look inside. Expected scores of songs come from scoreCandidate itself, which
// pins the arguments the parser passes and leaves the formula open; release scores are written out
// as numbers.
TEST(OnlineLookupTexts, QueriesFromFileNames) {
  struct Case {
    const char* title;
    const char* artist;
    const char* path;
    const char* wantArtist;
    const char* wantTitle;
  };
  // The file name fills only what the tags leave empty, field by field. Underscores become blanks
  // and the last extension goes. A short leading number with its separator is dropped, so
  // "07_-_Artist_-_Song" becomes "Artist - Song", but the 1999 of "1999 Song" stays, as does "12",
  // where nothing else would be left. The first " - " parts artist from title; later ones belong
  // to the title.
  const Case cases[] = {
      {"", "", "/m/03. Title.mp3", "", "Title"},
      {"", "", "/m/1999 Song.mp3", "", "1999 Song"},
      {"", "", "/m/07_-_Artist_-_Song.flac", "Artist", "Song"},
      {"", "", "/m/Artist - Song - Live.mp3", "Artist", "Song - Live"},
      {"", "", "/m/12.mp3", "", "12"},
      {"", "", "/m/5-Song.x.mp3", "", "Song.x"},
      {"", "Tagged", "/m/Other - Song.mp3", "Tagged", "Song"},
      {"Tagged", "", "/m/Other - Song.mp3", "Other", "Tagged"},
      {"Both", "Set", "/m/Other - Song.mp3", "Set", "Both"},
      {"", "", "/m/  spaced_name  .mp3", "", "spaced name"},
  };
  for (const Case& c : cases) {
    TrackTags tags;
    tags.title = c.title;
    tags.artist = c.artist;
    tags.album = "Album";
    tags.duration = 200;
    const TrackQuery q = makeTrackQuery(tags, c.path);
    EXPECT_EQ(q.artist, c.wantArtist) << c.path;
    EXPECT_EQ(q.title, c.wantTitle) << c.path;
    EXPECT_EQ(q.album, "Album");
    EXPECT_EQ(q.durationSeconds, 200);
  }
  // Quotes and backslashes are removed, as they would end or alter the quoted phrase: T\i"t
  // becomes Tit.
  EXPECT_EQ(recordingQueryText({"A \"B\"", "T\\i\"t", "", 0}), "recording:\"Tit\" AND artist:\"A B\"");
  EXPECT_EQ(recordingQueryText({"", "Title", "", 0}), "recording:\"Title\"");
  EXPECT_EQ(releaseQueryText({"Al\"bum", "", 3}), "release:\"Album\"");
  EXPECT_EQ(releaseQueryText({"Album", "Art", 3}), "release:\"Album\" AND artist:\"Art\"");
  EXPECT_EQ(titleCaseGenre("hip hop"), "Hip Hop");
  // A letter is raised after a blank, a hyphen or a slash, but not after an apostrophe, hence
  // N'roll.
  EXPECT_EQ(titleCaseGenre("drum-and-bass/rock n'roll"), "Drum-And-Bass/Rock N'roll");
  // The names are joined by their own join phrases, "A" + " & " + "B ", and the blank at the end
  // is trimmed. The 5 is no object and is passed over.
  const auto credit = json::parse(R"([{"name":"A","joinphrase":" & "},{"name":"B "},5])");
  EXPECT_EQ(artistCreditText(&*credit), "A & B");
  const auto notArray = json::parse(R"({"name":"A"})");
  EXPECT_EQ(artistCreditText(&*notArray), "");
  EXPECT_EQ(artistCreditText(nullptr), "");
  // Characters before the first digit are skipped and reading stops at the next non-digit: "12b3"
  // gives 12. No digit at all gives 0, and a long run gives no more than 99999, which keeps it
  // within an int.
  const std::pair<const char*, int> numbers[] = {{"A1", 1}, {"", 0}, {"x", 0}, {"12b3", 12},
                                                 {"99999999", 99999}, {"2001-05-01", 2001}};
  for (const auto& [text, want] : numbers) EXPECT_EQ(parseLeadingNumber(text), want) << text;
}

TEST(OnlineLookupParse, RecordingsWithTheirChosenRelease) {
  // Five entries give three candidates: r3 has an empty title and the bare string is no object.
  // One bad entry does not cost the others, and the order of the answer is kept.
  const std::string body = R"({"created":"x","count":3,"offset":0,"recordings":[
    {"id":"r1","score":100,"title":"Song","length":215000,"first-release-date":"1999-03",
     "artist-credit":[{"name":"Artist","joinphrase":" feat. "},{"name":"Guest"}],
     "tags":[{"count":2,"name":"rock"},{"count":5,"name":"hip hop"},{"count":5,"name":"pop"},{"count":0,"name":"jazz"}],
     "releases":[
       {"id":"rel-single","title":"Song","status":"Official","date":"1999","release-group":{"primary-type":"Single"},
        "media":[{"position":1,"track-count":2,"track":[{"number":"1"}]}]},
       {"id":"rel-comp","title":"Best Of","status":"Official","date":"2005",
        "release-group":{"primary-type":"Album","secondary-types":["Compilation"]},
        "media":[{"position":1,"track-count":20,"track":[{"number":"7"}]}]},
       {"id":"rel-album","title":"The Album","status":"Official","date":"1999-04-01",
        "artist-credit":[{"name":"Artist"}],"release-group":{"primary-type":"Album","secondary-types":[]},
        "media":[{"position":2,"track-count":12,"track":[{"number":"A1","position":1}]},{"position":1}]}]},
    {"id":"r2","title":"Bare \"Quoted\"","first-release-date":"2010-02","artist-credit":[{"name":"Solo"}]},
    {"id":"r3","title":"","score":90},
    "not an object",
    {"id":"r4","score":80,"title":"Dated","first-release-date":"199"}
  ]})";
  TrackQuery q{"Artist", "Song", "", 215};
  const auto list = parseRecordingResults(body, q, LookupBases{"", "http://covers.test", ""});
  ASSERT_EQ(list.size(), 3u);
  const TagCandidate& a = list[0];
  EXPECT_EQ(a.source, "MusicBrainz");
  EXPECT_EQ(a.tags.artist, "Artist feat. Guest");
  EXPECT_DOUBLE_EQ(a.tags.duration, 215.0);
  // Official album 70 + date 5 beats the single (40+10+5) and the
  // compilation (40+30-35+0).
  EXPECT_EQ(a.tags.album, "The Album");
  // Taken from the credit of the chosen release, not from the recording's "Artist feat. Guest".
  EXPECT_EQ(a.tags.albumArtist, "Artist");
  // The position the medium states counts, although it is the first in the release's list.
  EXPECT_EQ(a.tags.disc, 2);
  EXPECT_EQ(a.tags.trackTotal, 12);
  EXPECT_EQ(a.tags.track, 1);  // "A1"
  EXPECT_EQ(a.tags.year, "1999");
  // "hip hop" and "pop" both count 5, and only a greater count replaces an earlier tag.
  EXPECT_EQ(a.tags.genre, "Hip Hop");  // the first of the greatest counts
  EXPECT_EQ(a.coverUrl, "http://covers.test/release/rel-album/front-500");
  // The length goes in as seconds, 215000 ms / 1000 = 215.0, next to the service's own score of
  // 100.
  EXPECT_EQ(a.score, scoreCandidate(a.tags, q, 215.0, 100));

  const TagCandidate& b = list[1];  // no releases
  EXPECT_EQ(b.tags.album, "");
  EXPECT_EQ(b.tags.albumArtist, "");
  EXPECT_EQ(b.tags.track, 0);
  EXPECT_EQ(b.tags.disc, 0);
  EXPECT_EQ(b.coverUrl, "");
  EXPECT_EQ(b.tags.year, "2010");
  // The absent length is passed as 0.0.
  EXPECT_EQ(b.score, scoreCandidate(b.tags, q, 0.0, 50));  // missing score counts 50
  // "199" is too short for a year, so the field stays empty instead of taking three digits.
  EXPECT_EQ(list[2].tags.year, "");

  // A wrong top-level type, a wrong type under the key and text that is no JSON all end the same
  // way, in an empty list.
  EXPECT_TRUE(parseRecordingResults("[]", q).empty());
  EXPECT_TRUE(parseRecordingResults("{\"recordings\":5}", q).empty());
  EXPECT_TRUE(parseRecordingResults("not json", q).empty());
}

TEST(OnlineLookupParse, ReleaseChoicePoints) {
  const TrackQuery withAlbum{"A", "T", "Greatest", 0};
  const TrackQuery noAlbum{"A", "T", "", 0};
  struct Case {
    const char* release;
    const TrackQuery* query;
    const char* firstDate;
    int want;
  };
  // The points add up: Official 40, Album 30, EP 10, any secondary type -35, so the official live
  // album gets 40 + 30 - 35 = 35. A date earns 5, less one for each year after the first release:
  // 2003 against 2001 gives 3, and an earlier year keeps the 5. Without a first date to compare,
  // it earns nothing. The status is compared exactly, so "official" in lower case counts 0.
  const Case cases[] = {
      {R"({"status":"Official","release-group":{"primary-type":"Album","secondary-types":["Live"]}})", &noAlbum, "", 35},
      {R"({"status":"Bootleg","release-group":{"primary-type":"EP"}})", &noAlbum, "", 10},
      {R"({"release-group":{"primary-type":"Other","secondary-types":["x"]}})", &noAlbum, "", -35},
      {R"({"title":"Greatest Hits"})", &withAlbum, "", 32},  // 40 x 0.8
      {R"({"date":"2003"})", &noAlbum, "2001", 3},
      {R"({"date":"1999"})", &noAlbum, "2001", 5},
      {R"({"date":"2003"})", &noAlbum, "", 0},
      {R"({"status":"official"})", &noAlbum, "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(releaseChoicePoints(*json::parse(c.release), *c.query, c.firstDate), c.want) << c.release;
}

TEST(OnlineLookupParse, ItunesSongs) {
  // Three of the five entries remain. A wrapperType that is a text other than "track" drops the
  // entry, while a missing one or one that is no text lets it pass. The track number 1e40 costs
  // only the song that carries it.
  const std::string body = R"({"resultCount":4,"results":[
    {"wrapperType":"track","trackName":"Song","artistName":"Artist","collectionName":"The Album",
     "collectionArtistName":"Various","releaseDate":"1999-04-01T07:00:00Z","primaryGenreName":"Pop",
     "trackNumber":3,"trackCount":12,"discNumber":1,"discCount":2,"trackTimeMillis":214500.0,
     "artworkUrl100":"https://img.test/a/100x100bb.jpg"},
    {"trackName":"No Wrapper","artistName":"B","artworkUrl100":"https://img.test/b.jpg"},
    {"wrapperType":"collection","trackName":"Skipped"},
    {"wrapperType":5,"trackName":"Odd Wrapper","trackNumber":7},
    {"trackName":"Beyond Any Tag","trackNumber":1e40}
  ]})";
  const TrackQuery q{"Artist", "Song", "", 0};
  const auto list = parseItunesResults(body, q);
  ASSERT_EQ(list.size(), 3u);
  const TrackTags& t = list[0].tags;
  EXPECT_EQ(list[0].source, "iTunes");
  EXPECT_EQ(t.albumArtist, "Various");
  EXPECT_EQ(t.year, "1999");
  EXPECT_EQ(t.genre, "Pop");
  EXPECT_EQ(t.track, 3);
  EXPECT_EQ(t.trackTotal, 12);
  EXPECT_EQ(t.disc, 1);
  EXPECT_EQ(t.discTotal, 2);
  EXPECT_DOUBLE_EQ(t.duration, 214.5);
  EXPECT_EQ(list[0].coverUrl, "https://img.test/a/600x600bb.jpg");
  // The answer has no score of its own, so 70 is passed where a recording passes the service's
  // score; the length is 214500 ms / 1000 = 214.5.
  EXPECT_EQ(list[0].score, scoreCandidate(t, q, 214.5, 70));
  // Without a collectionArtistName the song's artist stands in as album artist.
  EXPECT_EQ(list[1].tags.albumArtist, "B");
  // The address holds no 100x100 to replace and is kept unchanged.
  EXPECT_EQ(list[1].coverUrl, "https://img.test/b.jpg");
  EXPECT_EQ(list[2].tags.title, "Odd Wrapper");
  EXPECT_EQ(list[2].tags.track, 7);
}

// Texts from the services lose their control characters before they are
// shown or written into tags: line breaks become blanks.
TEST(OnlineLookupParse, TextsLoseControlCharacters) {
  const TrackQuery q{"", "S", "", 0};
  // In these raw strings the escapes are JSON's, so the parser itself produces the control
  // characters.
  const auto it = parseItunesResults(
      R"({"results":[{"trackName":"Line\none","artistName":"A\u001b[31m","collectionName":"B\u0007",)"
      R"("collectionArtistName":"C\r\nD","primaryGenreName":"Pop\t"}]})",
      q);
  ASSERT_EQ(it.size(), 1u);
  EXPECT_EQ(it[0].tags.title, "Line one");
  // Only the escape character is removed; the printable rest of the sequence stays as text.
  EXPECT_EQ(it[0].tags.artist, "A[31m");
  EXPECT_EQ(it[0].tags.album, "B");
  // Carriage return and line feed together become a single blank.
  EXPECT_EQ(it[0].tags.albumArtist, "C D");
  // The tab turns into a blank and is not trimmed here, unlike the end of the artist credit "X"
  // below.
  EXPECT_EQ(it[0].tags.genre, "Pop ");
  const auto d = parseReleaseDetail(
      R"({"id":"r","title":"T\u0000","artist-credit":[{"name":"X\n","joinphrase":"\u001b"}],)"
      R"("media":[{"tracks":[{"title":"a\rb"}]}]})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->title, "T");
  EXPECT_EQ(d->artistCredit, "X");
  EXPECT_EQ(d->tracks[0].title, "a b");
}

// Numbers that size, index or count something are bounded by what a tag
// field holds (0..9999); an answer beyond that cannot be read. A disc
// position of two billion once sized a list of two billion discs.
TEST(OnlineLookupParse, NumbersOutOfRangeMakeTheAnswerUnreadable) {
  // 10000 is the first number past the limit and 2147483648 the first that a 32-bit int cannot
  // hold. 1e300 fits no integer type, so the check has to come before the conversion: converting
  // such a double is undefined behaviour in C++.
  const std::string outOfRange[] = {"-1", "10000", "2147483648", "2e9", "1e300", "-1e300"};
  const std::string release = R"({"id":"r","title":"T","media":[{"position":@,"tracks":[{"title":"a"}]}]})";
  const std::string trackPosition = R"({"id":"r","title":"T","media":[{"tracks":[{"position":@,"title":"a"}]}]})";
  const std::string recording =
      R"({"recordings":[{"title":"S","releases":[{"id":"r","title":"A","media":[{"position":@,"track-count":3}]}]}]})";
  const std::string recordingCount =
      R"({"recordings":[{"title":"S","releases":[{"id":"r","title":"A","media":[{"position":1,"track-count":@}]}]}]})";
  const std::string itunes[] = {R"({"results":[{"trackName":"S","trackNumber":@}]})",
                                R"({"results":[{"trackName":"S","trackCount":@}]})",
                                R"({"results":[{"trackName":"S","discNumber":@}]})",
                                R"({"results":[{"trackName":"S","discCount":@}]})"};
  const std::string releases = R"({"releases":[{"id":"r","title":"A","track-count":@}]})";
  // Takes the template by value, so each call fills in a fresh copy. The text must contain an @:
  // without one, find returns npos and replace throws.
  const auto with = [](std::string text, const std::string& n) { return text.replace(text.find('@'), 1, n); };
  const TrackQuery q{"", "S", "", 0};
  for (const std::string& n : outOfRange) {
    // A disc position below 1 is the medium's place in the list.
    if (n[0] != '-') {
      EXPECT_FALSE(parseReleaseDetail(with(release, n))) << n;
    }
    // A track's position has no such substitute, so negative numbers make the whole release
    // unreadable too.
    EXPECT_FALSE(parseReleaseDetail(with(trackPosition, n))) << n;
    // In a recording's release a negative disc position is refused as well; the place in the list
    // steps in only for the release detail.
    EXPECT_TRUE(parseRecordingResults(with(recording, n), q).empty()) << n;
    EXPECT_TRUE(parseRecordingResults(with(recordingCount, n), q).empty()) << n;
    for (const std::string& answer : itunes) EXPECT_TRUE(parseItunesResults(with(answer, n), q).empty()) << answer << n;
    EXPECT_TRUE(parseReleaseResults(with(releases, n), AlbumQuery{"A", "", 0}).empty()) << n;
  }
  // The medium is the first in its list, so it becomes disc 1.
  EXPECT_EQ(parseReleaseDetail(with(release, "-1e300"))->tracks[0].disc, 1);
  // The largest number a tag holds still reads.
  const auto d = parseReleaseDetail(with(release, "9999"));
  ASSERT_TRUE(d);
  // The list has one entry per disc up to the highest position, so a single medium at 9999 makes
  // it 9999 long. This is why the position is bounded before it is used.
  EXPECT_EQ(d->tracksPerDisc.size(), 9999u);
  EXPECT_EQ(d->tracks[0].disc, 9999);
  // The fraction is cut off, not rounded: 9999.5 reads as 9999 and so stays within the range.
  ASSERT_EQ(parseRecordingResults(with(recording, "9999.5"), q).size(), 1u);
  EXPECT_EQ(parseRecordingResults(with(recording, "9999.5"), q)[0].tags.disc, 9999);
  // Zero is the lower end of the range and does not cost the song.
  EXPECT_EQ(parseItunesResults(with(itunes[0], "0"), q).size(), 1u);
}

TEST(OnlineLookupParse, ReleaseSearch) {
  // The delimiter json is needed because "Album (Deluxe)" puts a bracket before a quote, which
  // would end a plain raw string.
  const std::string body = R"json({"releases":[
    {"id":"a","score":100,"title":"Album","artist-credit":[{"name":"Artist"}],"date":"2001","country":"DE",
     "track-count":10,"status":"Official","release-group":{"primary-type":"Album"},
     "media":[{"format":"CD"},{"format":"CD"},{"format":"DVD"},{}]},
    {"id":"b","title":"Album (Deluxe)","track-count":12,"media":[]},
    {"id":"","title":"No Id"},
    {"id":"c","title":""}
  ]})json";
  // Twelve tracks are wanted. Release a has ten and loses 2/12 of the 20 points for the count,
  // leaving 16.67; release b has exactly twelve and gets them all.
  const AlbumQuery q{"Album", "Artist", 12};
  const auto list = parseReleaseResults(body, q);
  // The entries with an empty id or an empty title are left out.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "a");
  // Equal formats are counted together, in the order they first appear, and a medium without a
  // format shows as "?". The literal is split after \x97 because a hex escape takes in every hex
  // digit that follows, and the C and D of "CD" are such digits.
  EXPECT_EQ(list[0].mediaSummary, "2\xC3\x97" "CD + DVD + ?");
  EXPECT_EQ(list[0].mediaCount, 4);
  EXPECT_EQ(list[0].country, "DE");
  // 35 + 20 + 20 x (1 - 2/12) + 8 + 7 + 10 = 96.67
  EXPECT_EQ(list[0].score, 97);
  // Brackets drop out, so the title matches: 35 + 0 + 20 + 5 = 60
  EXPECT_EQ(list[1].score, 60);
  EXPECT_EQ(list[1].mediaSummary, "");
}

TEST(OnlineLookupParse, ReleaseDetail) {
  // Six tracks are listed and five remain, as the one with the empty title is dropped. The medium
  // at position 4 has no tracks.
  const std::string body = R"({"id":"rel-1","title":"Double","date":"2004-05","artist-credit":[{"name":"Band"}],
    "genres":[{"name":"art rock","count":3},{"name":"pop","count":3}],
    "media":[
      {"position":1,"tracks":[{"number":"A1","title":"One","length":180000},
                              {"number":"B","position":2,"title":"Two","artist-credit":[{"name":"Guest"}]},
                              {"number":"3","title":""}]},
      {"tracks":[{"number":"1","title":"Three"}]},
      {"position":4},
      {"position":2,"tracks":[{"number":"1","title":"Four"},{"number":"2","title":"Five"}]}]})";
  // Must be in place before the parse, which builds the cover address.
  test::ScopedEnv env("QUORVANT_COVERART_API", "http://127.0.0.1:9/caa");
  const auto d = parseReleaseDetail(body);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->year, "2004");
  EXPECT_EQ(d->genre, "Art Rock");
  ASSERT_EQ(d->tracks.size(), 5u);
  // "A1" is read from its first digit on.
  EXPECT_EQ(d->tracks[0].number, 1);
  EXPECT_DOUBLE_EQ(d->tracks[0].lengthSeconds, 180.0);
  // A track without a credit of its own takes the release's, while the next one keeps "Guest".
  EXPECT_EQ(d->tracks[0].artist, "Band");
  EXPECT_EQ(d->tracks[1].number, 2);  // no digit: the position
  EXPECT_EQ(d->tracks[1].artist, "Guest");
  EXPECT_EQ(d->tracks[2].disc, 2);  // no position: its place in the list
  EXPECT_EQ(d->tracks[3].disc, 2);
  // The medium without a position counts one track for disc 2, then the last medium sets that
  // entry to 2 instead of adding up to 3. The tracks of both stay in the list.
  EXPECT_EQ(d->tracksPerDisc, (std::vector<int>{2, 2}));  // the later medium of disc 2 overwrote
  // The empty medium at position 4 does not raise the count.
  EXPECT_EQ(d->discCount, 2);
  EXPECT_EQ(d->coverUrl, "http://127.0.0.1:9/caa/release/rel-1/front-500");
  // No media, an empty id and no track with a title each leave nothing to offer, so no value comes
  // back.
  EXPECT_FALSE(parseReleaseDetail(R"({"id":"x","media":[]})"));
  EXPECT_FALSE(parseReleaseDetail(R"({"id":"","media":[{"tracks":[{"title":"a"}]}]})"));
  EXPECT_FALSE(parseReleaseDetail(R"({"id":"x","media":[{"tracks":[{"title":""}]}]})"));
}
