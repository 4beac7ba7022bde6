// Station files: stations.tsv written and read back, the older two-field
// lines, malformed lines, saturating numbers; M3U and PLS import, export and
// the tag splitting of the radio views.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "ScratchDir.h"
#include "radio/Station.h"
#include "radio/StationFile.h"

using namespace quor;

namespace {

// Exercises the station file functions with exact strings and expected results. The fixture gives
// each test its own scratch directory, where tests put raw bytes in place with write(), call
// loadStations or saveStations on the same path, and check the parsed lists or the bytes from
// read(). The tests below it that use no fixture call the field, import, export and tag functions
// on strings in memory.
class StationFiles : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. Without the check, an empty dir would
  // make path a bare relative name, and the test would write into the working directory.
  void SetUp() override {
    dir = test::makeScratchDir("stations");
    ASSERT_FALSE(dir.empty());
    path = dir / "stations.tsv";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The stream is a temporary, so the file is flushed and closed when the statement ends, before a
  // load opens it. Earlier content is replaced, and binary mode keeps "\r\n" as given.
  void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string read() {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path dir, path;
};

// Values differ from column to column, so a dropped or swapped column shows up in a comparison.
Station full(const std::string& name, const std::string& url) {
  Station s;
  s.name = name;
  s.url = url;
  s.countrycode = "DE";
  s.tags = "jazz,news";
  s.bitrate = 128;
  s.stationuuid = "9617a958-0601-11e8-ae97-52543be04c81";
  s.favicon = "https://radio.example/icon.png";
  s.homepage = "https://radio.example/";
  s.group = "Morgens";
  s.playCount = 7;
  s.lastPlayed = 1767225600;
  return s;
}

}  // namespace

TEST_F(StationFiles, SaveAndLoadKeepEveryField) {
  // name written, name expected back
  const struct {
    // Tabs and backslashes survive through escaping. Line breaks do not: each "\n" or "\r" turns
    // into one blank, so back differs from name in that case alone.
    std::string name, back;
  } cases[] = {
      {"Jazz FM", "Jazz FM"},
      {"Tab\there", "Tab\there"},
      {"Back\\slash \\t", "Back\\slash \\t"},
      {"Line\nbreak\r!", "Line break !"},
      {"Umlaute äöü – ♪", "Umlaute äöü – ♪"},
      {"", ""},
  };
  std::vector<Station> favorites, recent;
  // The size is read before the push, so the URLs end in 0 to 5 and a list in the wrong order
  // would fail.
  for (const auto& c : cases) favorites.push_back(full(c.name, "http://radio.example/" + std::to_string(favorites.size())));
  recent.push_back(full("Zuletzt", "https://radio.example/recent"));
  recent.back().group.clear();
  recent.back().bitrate = -1;
  recent.back().lastPlayed = 1767225600.6;  // rounds up
  ASSERT_TRUE(saveStations(favorites, recent, path));
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));

  const std::string text = read();
  // The header is 20 characters plus the newline, hence 21.
  EXPECT_EQ(text.substr(0, 21), "#Quorvant-Stations 2\n");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // Pins the column order at the front of a line: kind, name, URL, country, tags, bitrate. A
  // negative bitrate keeps its sign.
  EXPECT_NE(text.find("R\tZuletzt\thttps://radio.example/recent\tDE\tjazz,news\t-1\t"), std::string::npos);
  EXPECT_NE(text.find("\t7\t1767225601\n"), std::string::npos);

  const StationLists back = loadStations(path);
  // Must be fatal, as the loop indexes back.favorites by the case number.
  ASSERT_EQ(back.favorites.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Station& s = back.favorites[i];
    EXPECT_EQ(s.name, cases[i].back) << i;
    EXPECT_EQ(s.url, favorites[i].url);
    EXPECT_EQ(s.countrycode, "DE");
    EXPECT_EQ(s.tags, "jazz,news");
    EXPECT_EQ(s.bitrate, 128);
    EXPECT_EQ(s.stationuuid, favorites[i].stationuuid);
    EXPECT_EQ(s.favicon, favorites[i].favicon);
    EXPECT_EQ(s.homepage, favorites[i].homepage);
    EXPECT_EQ(s.group, "Morgens");
    EXPECT_EQ(s.playCount, 7);
    EXPECT_EQ(s.lastPlayed, 1767225600.0);
  }
  ASSERT_EQ(back.recent.size(), 1u);
  EXPECT_EQ(back.recent[0].bitrate, -1);
  EXPECT_EQ(back.recent[0].lastPlayed, 1767225601.0);

  // Saving two empty lists still replaces the old content and leaves the header alone.
  ASSERT_TRUE(saveStations({}, {}, path));
  EXPECT_EQ(read(), "#Quorvant-Stations 2\n");
}

TEST_F(StationFiles, LoadSkipsWhatItCannotUse) {
  // Columns 4 to 12. With kind, name and URL in front, a line reaches the twelve fields that the
  // loader asks for.
  const std::string twelve = "\tDE\tpop\t96\tid\t\t\tG\t3\t100";
  write("S\tEins\thttp://a.example/1" + twelve + "\r\n"  // CRLF reads like LF
        "S\tZwei\thttp://a.example/2" + twelve + "\textra\tfields\n"  // 13+ fields: extras ignored
        "S\tElf\thttp://a.example/11\tDE\tpop\t96\tid\t\t\tG\t3\n"  // 11 fields
        "F\tAlt\thttp://a.example/f" + twelve + "\n"  // the interim kind is not read
        "S\tGross\tHTTP://a.example/upper" + twelve + "\n"
        "S\tFtp\tftp://a.example/x" + twelve + "\n"
        "  Alt Form \t  http://a.example/old \n"
        "Zwei Felder\tnicht-http\n"
        "Nur ein Feld\n"
        "\n"
        "# Kommentar\n");
  const StationLists lists = loadStations(path);
  // Left over are the two full S lines and the trimmed two-field line. The header is absent here,
  // so loading does not depend on it.
  ASSERT_EQ(lists.favorites.size(), 3u);
  EXPECT_EQ(lists.favorites[0].name, "Eins");
  EXPECT_EQ(lists.favorites[0].lastPlayed, 100.0);
  EXPECT_EQ(lists.favorites[1].name, "Zwei");
  // Columns count from the front, so the extra fields do not shift the last played time.
  EXPECT_EQ(lists.favorites[1].lastPlayed, 100.0);
  EXPECT_EQ(lists.favorites[2].name, "Alt Form");
  EXPECT_EQ(lists.favorites[2].url, "http://a.example/old");
  // A two-field line carries just name and URL; the play count stays at 0.
  EXPECT_EQ(lists.favorites[2].playCount, 0);
  EXPECT_TRUE(lists.recent.empty());

  std::string many = "#Quorvant-Stations 2\n";
  for (int i = 0; i < 25; ++i) many += "R\tR" + std::to_string(i) + "\thttp://r.example/" + std::to_string(i) + twelve + "\n";
  write(many);
  const StationLists recent = loadStations(path);
  // Of 25 recent lines the first 20 in file order are kept; R20 to R24 are dropped.
  ASSERT_EQ(recent.recent.size(), 20u);
  EXPECT_EQ(recent.recent.front().name, "R0");
  EXPECT_EQ(recent.recent.back().name, "R19");

  EXPECT_TRUE(loadStations(dir / "missing.tsv").favorites.empty());
}

TEST_F(StationFiles, CraftedNumbersSaturateAndStayWritable) {
  // bitrate, play count, last played as written in the file; values read back
  const struct {
    // Integers skip leading blanks and stop at the first non-digit: "  42kbit" gives 42, "x" gives
    // 0. 2147483647 just fits, and 2147483648 is clamped to it. The time behaves differently:
    // "inf", "nan" and the overflowing "1e999" become 0 instead of a limit.
    std::string bitrate, count, last;
    int32_t wantBitrate, wantCount;
    double wantLast;
  } cases[] = {
      {"99999999999", "99999999999999999999999", "1e300", INT32_MAX, INT32_MAX, 1e300},
      {"-99999999999", "-3", "-1e300", INT32_MIN, -3, -1e300},
      {"  42kbit", "x", "inf", 42, 0, 0},
      {"", "+5", "nan", 0, 5, 0},
      {"2147483647", "2147483648", "1e999", INT32_MAX, INT32_MAX, 0},
  };
  for (const auto& c : cases) {
    // The empty columns have to be there: the tabs bring the line to twelve fields, and with
    // eleven it would be skipped.
    write("S\tN\thttp://n.example/\t\t\t" + c.bitrate + "\t\t\t\t\t" + c.count + "\t" + c.last + "\n");
    StationLists lists = loadStations(path);
    ASSERT_EQ(lists.favorites.size(), 1u) << c.bitrate;
    EXPECT_EQ(lists.favorites[0].bitrate, c.wantBitrate) << c.bitrate;
    EXPECT_EQ(lists.favorites[0].playCount, c.wantCount) << c.count;
    EXPECT_EQ(lists.favorites[0].lastPlayed, c.wantLast) << c.last;
    // Whatever was read is written whole and reads back the same.
    ASSERT_TRUE(saveStations(lists.favorites, {}, path));
    const StationLists again = loadStations(path);
    ASSERT_EQ(again.favorites.size(), 1u);
    // Exact comparison is intended; with 1e300, a cut or rounded number in the written line would
    // show here.
    EXPECT_EQ(again.favorites[0].lastPlayed, c.wantLast) << c.last;
    EXPECT_EQ(again.favorites[0].bitrate, c.wantBitrate);
  }
  Station s = full("X", "http://x.example/");
  s.lastPlayed = std::numeric_limits<double>::infinity();
  // Infinity never comes out of a load, so it is set in memory. The substring from the last tab is
  // the final column with its newline.
  EXPECT_EQ(formatStationLine('S', s).substr(formatStationLine('S', s).rfind('\t')), "\t0\n");
}

TEST_F(StationFiles, SaveFailureLeavesTheOldFile) {
  write("S\tAlt\thttp://old.example/\t\t\t0\t\t\t\t\t0\t0\n");
  const std::string before = read();
  std::filesystem::create_directory(path.string() + ".tmp");  // the temporary name is taken
  // A directory in place of the temporary file cannot be opened for writing, and with something
  // inside, a plain remove fails on it too.
  std::filesystem::create_directory(path.string() + ".tmp/x");
  EXPECT_FALSE(saveStations({full("Neu", "http://new.example/")}, {}, path));
  EXPECT_EQ(read(), before);
}

TEST(StationFields, EscapeAndUnescape) {
  const struct {
    std::string raw, escaped, back;
  } cases[] = {
      {"a\tb", "a\\tb", "a\tb"},
      {"a\\b", "a\\\\b", "a\\b"},
      {"a\r\nb", "a  b", "a  b"},
      {"plain", "plain", "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeStationField(c.raw), c.escaped);
    // Takes the expected escaped text, not the output of the call above, so each function is
    // checked by itself.
    EXPECT_EQ(unescapeStationField(c.escaped), c.back);
  }
  EXPECT_EQ(unescapeStationField("end\\"), "end\\");
  // An unknown escape loses its backslash and keeps the character, while a doubled backslash gives
  // one.
  EXPECT_EQ(unescapeStationField("\\x\\\\"), "x\\");
  // Empty fields count, also after the last tab: "a", "", "b", "". Station lines with empty
  // columns rely on this to keep their field count.
  EXPECT_EQ(splitTabs("a\t\tb\t").size(), 4u);
  EXPECT_EQ(splitTabs("").size(), 1u);
}

TEST(StationImport, M3uAndPls) {
  const struct {
    // A title waits for the next address across blank and comment lines, but an unusable line such
    // as "keine adresse" discards it. Without a title the URL serves as the name. Some literals
    // are split because a hex escape would swallow a following hex digit, such as the F of "FM".
    std::string text;
    std::vector<std::pair<std::string, std::string>> want;  // name, url
  } cases[] = {
      {"#EXTM3U\n#EXTINF:-1,Jazz FM\nhttp://jazz.example/live\n", {{"Jazz FM", "http://jazz.example/live"}}},
      {"http://a.example/\r\nhttp://a.example/\n", {{"http://a.example/", "http://a.example/"}}},
      {"#EXTINF:-1,Titel\nkeine adresse\nhttp://b.example/\n", {{"http://b.example/", "http://b.example/"}}},
      {"#EXTINF:-1,Titel\n\n# Kommentar\nhttp://c.example/\n", {{"Titel", "http://c.example/"}}},
      {"#EXTINF:-1\nhttps://d.example/\nHTTP://e.example/\nftp://f.example/\n", {{"https://d.example/", "https://d.example/"}}},
      // PLS: file entries in line order, the last title of an entry wins,
      // M3U lines first; a URL already taken is not added again.
      {"[playlist]\nFile2=http://two.example/\nTitle1=Eins\nFile1 = http://one.example/ \nTitle1=Eins neu\n"
       "http://m3u.example/\nFILE3=http://m3u.example/\nfilename=http://zero.example/\n",
       {{"http://m3u.example/", "http://m3u.example/"},
        {"http://two.example/", "http://two.example/"},
        {"Eins neu", "http://one.example/"},
        {"http://zero.example/", "http://zero.example/"}}},
      // Entry numbers far beyond 32 bits saturate; both ends match each other.
      {"File99999999999=http://big.example/\nTitle99999999999=Gross\n", {{"Gross", "http://big.example/"}}},
      // A Latin-1 title comes back as UTF-8.
      {"File1=http://l.example/\nTitle1=K\xf6ln\n", {{"K\xc3\xb6ln", "http://l.example/"}}},
      // Names as one clean line: what steers the screen goes, separators
      // become blanks.
      {"#EXTINF:-1,\xe2\x80\xae" "Jazz\x1b[2J\xe2\x80\xa8" "FM\xc2\x9b\xef\xbb\xbf\nhttp://j.example/\n",
       {{"Jazz[2J FM", "http://j.example/"}}},
      {"File1=http://p.example/\nTitle1=Pls\t\x85Radio\x9b\n", {{"Pls Radio", "http://p.example/"}}},  // Latin-1 C1
      {"", {}},
  };
  for (const auto& c : cases) {
    const std::vector<Station> got = importStationList(c.text);
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.want[i].first) << c.text;
      EXPECT_EQ(got[i].url, c.want[i].second) << c.text;
    }
  }

  std::vector<PlsEntry> entries;
  EXPECT_FALSE(parsePlsEntry("file", "file", entries));
  EXPECT_FALSE(parsePlsEntry("file1 http://x/", "file", entries));
  EXPECT_TRUE(parsePlsEntry("FILE2 = http://x/ ", "file", entries));
  // The two rejected lines, both without an equals sign, must have added nothing.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].number, 2);
  EXPECT_EQ(entries[0].value, "http://x/");
}

TEST(StationImport, ExportRoundTrip) {
  std::vector<Station> list = {full("Eins", "http://one.example/"), full("", "http://empty.example/"),
                               full("Zwei\nZeilen", "http://two.example/\r\n#EXTINF:-1,Fremd\nhttp://evil.example/")};
  const std::string text = exportStationsM3u(list);
  EXPECT_EQ(text.substr(0, 8), "#EXTM3U\n");
  // Line breaks inside a field never make lines of their own.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  const std::vector<Station> back = importStationList(text);
  // A fourth station would mean that the address embedded in the last URL had become an entry.
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].name, "Eins");
  EXPECT_EQ(back[0].url, "http://one.example/");
  EXPECT_EQ(back[0].tags, "");  // other fields default
  // An empty name does not survive the round trip; the URL takes its place.
  EXPECT_EQ(back[1].name, "http://empty.example/");
  EXPECT_EQ(back[2].name, "Zwei Zeilen");
  EXPECT_EQ(exportStationsM3u({}), "#EXTM3U\n");
}

TEST(StationText, SplitTagsAndHttp) {
  // Tags are trimmed and lowercased before duplicates are dropped, so "Jazz" and "jazz" merge at
  // the first position; empty pieces vanish.
  EXPECT_EQ(splitTags("Jazz, news ,jazz,,Pop"), (std::vector<std::string>{"jazz", "news", "pop"}));
  EXPECT_TRUE(splitTags("").empty());
  EXPECT_TRUE(isHttpUrl("http://"));
  EXPECT_TRUE(isHttpUrl("https://x"));
  EXPECT_FALSE(isHttpUrl("HTTP://x"));
  EXPECT_FALSE(isHttpUrl("http:/x"));
  EXPECT_FALSE(isHttpUrl("file:///etc/hostname"));
}
