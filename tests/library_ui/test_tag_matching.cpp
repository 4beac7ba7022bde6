// Text similarity, candidate and pair scores, the track assignment and the
// two tag merges: the documented cases as one table each, and a second
// reading in numpy.float32 over random inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ScratchDir.h"
#include "library_ui/TagMatching.h"

namespace fs = std::filesystem;
using namespace quor;

namespace {

// Builds tags from just the values a case needs. A duration, track or disc of 0 stands for
// "unknown" in the scores and "empty" in the merges.
TrackTags tagsOf(std::string title, std::string artist = "", std::string album = "", double duration = 0,
                 int track = 0, int disc = 0) {
  TrackTags t;
  t.title = std::move(title);
  t.artist = std::move(artist);
  t.album = std::move(album);
  t.duration = duration;
  t.track = track;
  t.disc = disc;
  return t;
}

// Passes a float on as an integer, so that the JSON text loses no bit to decimal rounding. memcpy
// is the defined way to read the bytes of one type as another.
uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Escapes only quotes and backslashes. That is enough for the word list of the oracle test, which
// has no control characters; UTF-8 bytes pass through unchanged.
std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

TEST(TagMatching, NormalisationAndSimilarity) {
  const std::pair<const char*, const char*> norms[] = {
      {"AC/DC", "ac dc"}, {"ac-dc", "ac dc"}, {"Song (Live) [Remastered]", "song"},
      {"  Hello,  World!  ", "hello world"}, {"A feat. B ft. C", "a"}, {"x featuring y", "x"},
      {"a ) b", "a b"}, {"((a) b", ""}, {"\xC3\x84rger", "\xC3\x84rger"}, {"Feat", "feat"}};
  // An unclosed bracket swallows the rest: "((a) b" closes only one of two and leaves nothing,
  // while the stray ")" in "a ) b" is merely dropped. "feat" cuts only when something precedes it,
  // so "Feat" alone survives. Lower case covers ASCII only and leaves the umlaut as it is.
  for (const auto& [in, want] : norms) EXPECT_EQ(normalizeForMatch(in), want) << in;
  EXPECT_EQ(wordSet("b a b").size(), 2u);

  struct Case {
    const char* a;
    const char* b;
    float want;
  };
  // Equal normalised texts give 1, containment gives 0.8, and otherwise it is 0.75 times shared
  // words over all distinct words: "a b c" and "a b d" share 2 of 4, so 0.375. Texts that
  // normalise to nothing give 0 even against themselves.
  const Case cases[] = {
      {"Song feat. X", "song", 1.0f}, {"love", "glove", 0.8f},     {"a b c", "a b d", 0.375f},
      {"", "song", 0.0f},             {"(live)", "(live)", 0.0f}, {"?!", "?!", 0.0f},
      {"\xC3\x84rger", "\xC3\xA4rger", 0.0f}, {"x y", "z", 0.0f},  {"one two", "two three four", 0.75f / 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textSimilarity(c.a, c.b), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(textSimilarity(c.b, c.a), c.want) << "symmetric: " << c.a;
  }
}

TEST(TagMatching, CandidateScores) {
  struct Case {
    const char* name;
    TrackTags tags;
    TrackQuery query;
    double duration;
    int service;
    int want;
  };
  // The service counts 0.15 times its value over 100, the match 0.85. Title and artist together
  // bring up to 0.85 of the match, so without durations it is 0.15 + 0.85 x 0.9 = 0.915. The
  // result is held within 0 and 100: "perfect" would reach 102.1. A different album costs points,
  // which is why the last row stops at 98.
  const Case cases[] = {
      {"perfect", tagsOf("Song", "Artist", "Album"), {"Artist", "Song", "Album", 200}, 201, 100, 100},
      // Same match from iTunes (70): 100 x (0.105 + 0.85 x 1.025) = 97.6 -> 98, 4.5 points below.
      {"itunes", tagsOf("Song", "Artist", "Album"), {"Artist", "Song", "Album", 200}, 201, 70, 98},
      // No duration on either side: 0.05 instead of 0.15 (91.5 -> 92, halves away from zero).
      {"no duration", tagsOf("Song", "Artist"), {"Artist", "Song", "", 0}, 200, 100, 92},
      // 12 s apart: -0.1 (78.75 -> 79); 5 s apart: 0.07 (93.2 -> 93).
      {"12 s off", tagsOf("Song", "Artist"), {"Artist", "Song", "", 200}, 212, 100, 79},
      {"5 s off", tagsOf("Song", "Artist"), {"Artist", "Song", "", 200}, 205, 100, 93},
      // No artist asked: 0.2 for the artist (75.5 -> 76).
      {"no artist", tagsOf("Song", "Other"), {"", "Song", "", 0}, 0, 50, 76},
      {"nothing alike", tagsOf("Zzz", "Yyy", "Xxx"), {"Artist", "Song", "Album", 100}, 300, 0, 0},
      {"other album", tagsOf("Song", "Artist", "Live"), {"Artist", "Song", "Album", 200}, 200, 100, 98},
  };
  for (const Case& c : cases) EXPECT_EQ(scoreCandidate(c.tags, c.query, c.duration, c.service), c.want) << c.name;
}

TEST(TagMatching, TrackAssignment) {
  ReleaseDetail rel;
  // A track is given as disc, number, title, artist and seconds. The expected values below are
  // positions in this list, not track numbers: 3 is the first track of disc 2, and -1 means no
  // track.
  rel.tracks = {{1, 1, "Intro", "A", 60}, {1, 2, "Song", "A", 200}, {1, 3, "Other Song", "A", 180},
                {2, 1, "Song", "A", 0}};
  rel.tracksPerDisc = {3, 1};
  rel.discCount = 2;
  struct Case {
    const char* name;
    std::vector<TrackTags> files;
    std::vector<int> want;
  };
  const Case cases[] = {
      // Equal scores for the same track: the earlier file wins it.
      {"tie", {tagsOf("Song"), tagsOf("Song")}, {1, 3}},
      {"by number and disc", {tagsOf("Song", "", "", 0, 1, 2), tagsOf("Song", "", "", 200, 2, 1)}, {3, 1}},
      // Containment: 0.1 + 0.6 x 0.8 + 0.05 = 0.63.
      {"containment", {tagsOf("Intro Part")}, {0}},
      {"nothing close", {tagsOf("Elsewhere", "", "", 500, 9)}, {-1}},
      {"no files", {}, {}},
  };
  // A track is given away once. In "tie" both files fit positions 1 and 3 equally well, so the
  // second file moves on to 3 instead of sharing 1.
  for (const Case& c : cases) EXPECT_EQ(assignReleaseTracks(c.files, rel), c.want) << c.name;

  // The 0.45 line. "b a" against "a c b": 0.75 x 2/3 = 0.5, no containment.
  // No durations: 0.1 + 0.3 + 0.05 = 0.45 counts; 5 s apart: 0.12 + 0.3 +
  // 0.05 = 0.47; 20 s apart: 0 + 0.3 + 0.05 is dropped.
  const ReleaseTrack t{1, 5, "a c b", "", 100};
  // The sum lies exactly on the limit, so this also holds the float rounding in place: it must not
  // end up below 0.45f.
  EXPECT_GE(trackPairScore(tagsOf("b a"), t), 0.45f);
  EXPECT_GE(trackPairScore(tagsOf("b a", "", "", 105), t), 0.45f);
  EXPECT_LT(trackPairScore(tagsOf("b a", "", "", 120), t), 0.45f);
  const ReleaseDetail one{"", "", "", "", "", 1, {1}, {t}, ""};
  // The same limit seen through the assignment: a score on the line still gets the track, one
  // below it leaves the file without any.
  EXPECT_EQ(assignReleaseTracks({tagsOf("b a")}, one), std::vector<int>{0});
  EXPECT_EQ(assignReleaseTracks({tagsOf("b a", "", "", 120)}, one), std::vector<int>{-1});
}

TEST(TagMatching, MergingProposedTags) {
  TrackTags base = tagsOf("Mine", "", "", 123.5, 0, 2);
  base.genre = "Jazz";
  base.hasCover = true;
  base.trackGain = -3.0f;
  TrackTags proposed = tagsOf("Theirs", "Artist", "Album", 99, 4, 1);
  proposed.year = "2001";
  proposed.genre = "Pop";
  proposed.trackTotal = 10;
  proposed.discTotal = 2;
  // Only empty values are filled, and for numbers 0 counts as empty: track 0 becomes 4, disc 2
  // stays although 1 is proposed. The duration, 123.5 against 99, describes the file itself and is
  // not taken from the proposal.
  const TrackTags filled = fillEmptyTags(base, proposed);
  EXPECT_EQ(filled.title, "Mine");
  EXPECT_EQ(filled.artist, "Artist");
  EXPECT_EQ(filled.year, "2001");
  EXPECT_EQ(filled.genre, "Jazz");
  EXPECT_EQ(filled.track, 4);
  EXPECT_EQ(filled.disc, 2);
  EXPECT_EQ(filled.trackTotal, 10);
  EXPECT_EQ(filled.duration, 123.5);
  EXPECT_TRUE(filled.hasCover);
  EXPECT_EQ(filled.trackGain, -3.0f);

  ReleaseDetail rel;
  rel.title = "Release";
  rel.artistCredit = "Band";
  rel.year = "1999";
  rel.genre = "Rock";
  rel.discCount = 2;
  rel.tracksPerDisc = {11, 7};
  // Title and genre of the file win over "Track" and "Rock". The empty artist is filled from the
  // track, "Guest", while the release credit "Band" goes to the album artist.
  const TrackTags applied = applyReleaseTrack(base, {2, 3, "Track", "Guest", 0}, rel);
  EXPECT_EQ(applied.album, "Release");
  EXPECT_EQ(applied.albumArtist, "Band");
  EXPECT_EQ(applied.year, "1999");
  EXPECT_EQ(applied.track, 3);
  EXPECT_EQ(applied.disc, 2);
  EXPECT_EQ(applied.discTotal, 2);
  // The total belongs to the track's own disc: disc 2 takes the second entry, 7, not 11 and not
  // the sum of both.
  EXPECT_EQ(applied.trackTotal, 7);
  EXPECT_EQ(applied.title, "Mine");
  EXPECT_EQ(applied.artist, "Guest");
  EXPECT_EQ(applied.genre, "Jazz");
  EXPECT_EQ(applied.duration, 123.5);
  // Disc 0 takes the first disc's count; a disc beyond the list keeps the value.
  EXPECT_EQ(applyReleaseTrack(base, {0, 1, "T", "", 0}, rel).trackTotal, 11);
  TrackTags withTotal = base;
  withTotal.trackTotal = 5;
  EXPECT_EQ(applyReleaseTrack(withTotal, {3, 1, "T", "", 0}, rel).trackTotal, 5);
  rel.year.clear();
  EXPECT_EQ(applyReleaseTrack(base, {1, 1, "T", "", 0}, rel).year, "");
}

TEST(TagMatching, AgreesWithAFloat32Oracle) {
  // Chosen to meet the special cases often: containment, upper and lower case, separators,
  // brackets, guest marks, and "--", which normalises to nothing.
  const char* words[] = {"love", "glove", "song", "night", "Night", "AC/DC", "ac-dc", "(live)", "[remix]",
                         "feat. guest", "ft. x", "blue", "Blue", "moon", "\xC3\xA4rger", "\xC3\x84rger", "01",
                         "a", "b", "--", "the"};
  // The fixed seed makes a failure repeatable with the same build.
  std::mt19937 rng(20270101);
  // Gives 0 to maxWords words, so empty texts occur too. One separator in four is a hyphen in
  // place of a blank.
  auto pick = [&](int maxWords) {
    std::string s;
    const int n = static_cast<int>(rng() % (maxWords + 1));
    for (int i = 0; i < n; ++i) {
      if (!s.empty()) s += rng() % 4 ? " " : "-";
      s += words[rng() % std::size(words)];
    }
    return s;
  };
  // One draw in four is an unknown duration. The others lie between 120.00 and 159.99 seconds,
  // close enough together to hit the different duration steps.
  auto duration = [&] { return rng() % 4 == 0 ? 0.0 : 120.0 + (rng() % 4000) / 100.0; };
  const fs::path dir = test::makeScratchDir("match-oracle");
  ASSERT_FALSE(dir.empty());
  std::string out = "[";
  for (int i = 0; i < 300; ++i) {
    if (i) out += ",\n";
    const std::string a = pick(4), b = pick(4);
    // Begins with a comma because it is appended to an object that already has members; both kinds
    // of case carry it.
    const std::string sim = ",\"a\":" + jsonText(a) + ",\"b\":" + jsonText(b) +
                            ",\"simBits\":" + std::to_string(bitsOf(textSimilarity(a, b)));
    if (i % 2 == 0) {
      const TrackTags t = tagsOf(pick(3), pick(2), pick(2));
      const TrackQuery q{pick(2), pick(3), pick(2), duration()};
      // Goes into the JSON with the six decimals of std::to_string. The scored value is parsed
      // back from the same text, so both sides start from the same number.
      const double d = duration();
      const int service = static_cast<int>(rng() % 101);
      out += "{\"kind\":\"score\",\"tags\":{\"title\":" + jsonText(t.title) + ",\"artist\":" + jsonText(t.artist) +
             ",\"album\":" + jsonText(t.album) + "},\"query\":{\"title\":" + jsonText(q.title) +
             ",\"artist\":" + jsonText(q.artist) + ",\"album\":" + jsonText(q.album) +
             ",\"duration\":" + std::to_string(q.durationSeconds) + "},\"duration\":" + std::to_string(d) +
             ",\"service\":" + std::to_string(service) +
             ",\"got\":" + std::to_string(scoreCandidate(t, q, std::stod(std::to_string(d)), service)) + sim + "}";
    } else {
      // The small ranges make equal track and disc numbers frequent, and 0 covers the unknown
      // ones.
      const TrackTags f = tagsOf(pick(3), "", "", duration(), static_cast<int>(rng() % 4), static_cast<int>(rng() % 3));
      const ReleaseTrack t{static_cast<int>(rng() % 3), static_cast<int>(rng() % 4), pick(3), "", duration()};
      const float p = trackPairScore(f, t);
      out += "{\"kind\":\"pair\",\"file\":{\"title\":" + jsonText(f.title) +
             ",\"duration\":" + std::to_string(f.duration) + ",\"track\":" + std::to_string(f.track) +
             ",\"disc\":" + std::to_string(f.disc) + "},\"track\":{\"title\":" + jsonText(t.title) +
             ",\"number\":" + std::to_string(t.number) + ",\"disc\":" + std::to_string(t.disc) +
             ",\"length\":" + std::to_string(t.lengthSeconds) + "},\"bits\":" + std::to_string(bitsOf(p)) +
             ",\"kept\":" + (p >= 0.45f ? "true" : "false") + sim + "}";
    }
  }
  out += "]";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(dir / "cases.json") << out;
  // Error output is merged into the report, so a Python traceback appears in the failure message.
  const std::string command = "/usr/bin/python3 " + std::string(QUOR_SOURCE_DIR) +
                              "/tests/library_ui/match_oracle.py '" + (dir / "cases.json").string() + "' 2>&1";
  std::string report;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) report += buf;
  // pclose gives the script's exit status, and here it comes after the output has been read to its
  // end. If the command could not be started, -1 makes the check fail.
  const int rc = p ? ::pclose(p) : -1;
  EXPECT_EQ(rc, 0) << report;
  // An exit status of 0 does not show how many cases were compared. The number has to follow the
  // loop count above.
  EXPECT_NE(report.find("checked 300"), std::string::npos) << report;
  fs::remove_all(dir);
}
