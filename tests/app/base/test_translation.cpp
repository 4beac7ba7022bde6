/*
 * Checks the German-to-English text tables and the lookups built on them: plain texts, column
 * headers, counts, composed messages and the choice of language. The table tests walk the rows
 * directly and call findTranslation, which answers in either language, while the lookup tests go
 * through tr, trColumn, trCount, trCounts and trMessage, whose answers depend on the current
 * interface language. That language is shared state set by applyUiLanguage (1 German, 2 English, 0
 * from the environment), so a test that switches it must leave German behind. The last test reads
 * the program's sources and looks up the message literals it finds there.
 */
#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "app/base/Translation.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScopedEnv.h"

using namespace quor;

namespace {

// The printf conversions of a text, in order. A '%' that starts no conversion
// (as in "bei 75 % fast") counts as a stray percent sign, so that the two
// columns must agree on those too.
std::vector<std::string> conversions(std::string_view s) {
  // Walks flags, width, precision, length and conversion letter in printf's order. "%d:%02d" gives
  // {"%d", "%02d"}, and "%zu" is kept whole, so a changed length modifier also counts as a
  // difference between two texts.
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    size_t j = i + 1;
    while (j < s.size() && std::strchr("-+#0", s[j])) ++j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j < s.size() && s[j] == '.') {
      ++j;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    }
    while (j < s.size() && std::strchr("hlzjtL", s[j])) ++j;
    if (j < s.size() && std::strchr("diouxXeEfFgGaAcspn%", s[j])) {
      out.emplace_back(s.substr(i, j - i + 1));
      // Resume behind the conversion letter. Without this the second sign of "%%" would be read
      // again as the start of another conversion. A stray percent sign moves on by one character
      // only.
      i = j;
    } else {
      out.emplace_back("stray %");
    }
  }
  return out;
}

// Returns the part from "##" on, marker included: "Aus##sleep" gives "##sleep". A text without the
// marker gives an empty view, so two plain texts compare equal while a marker on one side only
// does not.
std::string_view widgetId(std::string_view s) {
  size_t p = s.find("##");
  return p == std::string_view::npos ? std::string_view() : s.substr(p);
}

using test::ScopedEnv;

// Runs a test in English and puts German back afterwards. GoogleTest calls TearDown after a failed
// ASSERT too, so a broken test does not leave English to the ones that follow.
class English : public ::testing::Test {
 protected:
  void SetUp() override { applyUiLanguage(2); }
  void TearDown() override { applyUiLanguage(1); }
};

}  // namespace

TEST(TranslationTable, ShapeAndPlaceholders) {
  auto rows = translationRows();
  ASSERT_FALSE(rows.empty());
  std::set<std::string_view> distinct;
  // Collects texts met more than once. Being a set it names each such text once, however often it
  // is repeated.
  std::set<std::string_view> doubled;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string_view de = rows[i].german;
    // Must stop the test: the string_view on the next line measures the text and may not be built
    // from null.
    ASSERT_NE(rows[i].english, nullptr) << i;
    std::string_view en = rows[i].english;
    if (!distinct.insert(de).second) doubled.insert(de);
    EXPECT_FALSE(de.empty()) << i;
    EXPECT_FALSE(en.empty()) << i;
    // A text that comes back from sanitizeUtf8 unchanged is taken as valid UTF-8.
    EXPECT_EQ(sanitizeUtf8(de), de) << "row " << i << " German is not UTF-8";
    EXPECT_EQ(sanitizeUtf8(en), en) << "row " << i << " English is not UTF-8";
    // The translated text serves as a format for the same arguments, so number, order and type of
    // the conversions must agree. A translation that swaps "%d" and "%s" fails here even though
    // both are present.
    EXPECT_EQ(conversions(en), conversions(de)) << "row " << i << ": " << de << " / " << en;
    EXPECT_EQ(widgetId(en), widgetId(de)) << "row " << i;
    // Outer blanks matter because some rows are joined to other text, such as "Hört mit: " before
    // a name. A blank lost in one language would glue the words together.
    EXPECT_EQ(en.front() == ' ', de.front() == ' ') << "row " << i;
    EXPECT_EQ(en.back() == ' ', de.back() == ' ') << "row " << i;
  }
  // One German text occurs twice; a second row for a text is a slip.
  EXPECT_EQ(doubled, std::set<std::string_view>{"Speichern fehlgeschlagen"});
}

TEST(TranslationTable, EveryRowFindsItsFirstOccurrence) {
  auto rows = translationRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    // A row is its own first occurrence unless an earlier one has the same text. For the doubled
    // text the second row must therefore get the English of the first, which fixes that the
    // earlier row wins.
    size_t first = i;
    for (size_t k = 0; k < i; ++k)
      if (rows[k].german == rows[i].german) {
        first = k;
        break;
      }
    auto en = findTranslation(rows[i].german);
    ASSERT_TRUE(en.has_value()) << i;
    EXPECT_STREQ(*en, rows[first].english) << i;
  }
  // A miss is an empty optional, not an empty string, so callers can tell "no row" from a
  // translation. The empty text is a miss as well.
  EXPECT_FALSE(findTranslation("").has_value());
  EXPECT_FALSE(findTranslation("Gibt es nicht").has_value());
}

TEST(TranslationTable, ExtraRowsAreFoundAndLeaveTheTableAlone) {
  // The program's own rows: well formed, none shadowing a row of the table,
  // each found by findTranslation.
  std::set<std::string_view> table;
  // Only the German keys are needed, to prove below that the two sources do not overlap.
  for (const TranslationRow& r : translationRows()) table.insert(r.german);
  auto extra = extraTranslationRows();
  ASSERT_FALSE(extra.empty());
  for (const TranslationRow& r : extra) {
    ASSERT_NE(r.english, nullptr) << r.german;
    std::string_view en = r.english;
    EXPECT_FALSE(r.german.empty());
    EXPECT_FALSE(en.empty()) << r.german;
    EXPECT_EQ(sanitizeUtf8(r.german), r.german);
    EXPECT_EQ(sanitizeUtf8(en), en) << r.german;
    EXPECT_EQ(conversions(en), conversions(r.german)) << r.german;
    // The table answers before the extra rows, so an extra row with a key of the table would never
    // be shown.
    EXPECT_EQ(table.count(r.german), 0u) << r.german << " is in the table already";
    auto found = findTranslation(r.german);
    ASSERT_TRUE(found.has_value()) << r.german;
    // Also catches two extra rows that share a German text but differ in English, since the lookup
    // can return only one of them.
    EXPECT_STREQ(*found, r.english);
  }
}

TEST_F(English, MessagesAddedLaterShowInEnglish) {
  // The first element of the list below spells out Case because a list of bare braces has no type
  // to deduce; the other elements then convert to it.
  struct Case { const char* german; const char* english; };
  for (auto c : {Case{"Screenshot konnte nicht gespeichert werden", "The screenshot could not be saved"},
                 {"Die Datei ist zu lang für den Export.", "The file is too long for the export."},
                 {"Kein H.264-Encoder", "No H.264 encoder"},
                 {"Titel", "tracks"}})  // the table still answers first
    EXPECT_STREQ(tr(c.german), c.english) << c.german;
}

// In German tr does no lookup that could change the result: it hands back the very pointer it was
// given.
TEST(Translation, GermanInterfaceReturnsTheArgumentItself) {
  applyUiLanguage(1);
  ASSERT_TRUE(uiIsGerman());
  const char* text = "Einstellungen";
  // Both sides are const char*, so this compares addresses and not the characters.
  EXPECT_EQ(tr(text), text);
  EXPECT_EQ(trColumn("Titel"), "Titel");
  // Null becomes an empty text, so the result can be printed without a check. The English tests
  // expect the same.
  EXPECT_STREQ(tr(nullptr), "");
}

// One German word can need two translations: "Titel" is "tracks" as a text but "Title" above a
// column. trColumn looks for the column's own row first, then does what tr does, and finally
// returns the text unchanged.
TEST_F(English, LooksUpRowsAndColumnHeaders) {
  struct Case { const char* german; const char* english; };
  for (auto c : {Case{"Titel", "tracks"}, {"Sender", "stations"}, {"Speichern fehlgeschlagen", "Saving failed"},
                 {"Hört mit: ", "Listening to: "}, {"Aus##sleep", "Off##sleep"}, {"Darstellung", "Look"},
                 {"Noch %d:%02d – in der letzten Minute werden Ton und Bild langsam dunkel.",
                  "%d:%02d left – during the last minute sound and picture fade out."}})
    EXPECT_STREQ(tr(c.german), c.english) << c.german;

  EXPECT_EQ(trColumn("Titel"), "Title");
  EXPECT_EQ(trColumn("Sender"), "Station");
  EXPECT_EQ(trColumn("Interpret"), "Artist");  // no column row: falls back to tr
  EXPECT_EQ(trColumn("Ohne Zeile"), "Ohne Zeile");
}

// Only a count of exactly 1 selects the singular; 0 takes the plural like 2. The results are still
// patterns: trCount picks the wording and the caller fills in the numbers.
TEST_F(English, CountsOfOneSayTheSingular) {
  const struct {
    const char* german;
    long long count;
    const char* english;
  } cases[] = {
      {"Titel", 1, "track"},
      {"Titel", 0, "tracks"},
      {"Titel", 2, "tracks"},
      {"%zu Titel entfernen", 1, "Remove %zu track"},
      {"%zu Titel entfernen", 3, "Remove %zu tracks"},
      {"Sender", 1, "station"},
      {"Sender", 0, "stations"},
      {"Alben", 1, "Album"},
      {"Sender importiert", 1, "station imported"},
      {"Titel hinzugefügt", 1, "track added"},
      {"%d Sekunden", 1, "%d second"},
      {"Verbunden: %d", 1, "Connected: %d"},  // no row for one: the plain row
  };
  for (const auto& c : cases) EXPECT_STREQ(trCount(c.german, c.count), c.english) << c.german << " " << c.count;
  // With two counts each number bends its own word. In the "haben Text" rows the first decides the
  // verb and the second the noun: 1 of 5 gives "tracks has", 0 of 1 gives "track has", and 2 of 5
  // falls back to the plain row.
  const struct {
    const char* german;
    long long first, second;
    const char* english;
    const char* deutsch;
  } pairs[] = {
      {"Karaoke: %d von %d Titeln haben Text", 1, 5, "Karaoke: %d of %d tracks has lyrics", "Karaoke: %d von %d Titeln hat Text"},
      {"Karaoke: %d von %d Titeln haben Text", 1, 1, "Karaoke: %d of %d track has lyrics", "Karaoke: %d von %d Titel hat Text"},
      {"Karaoke: %d von %d Titeln haben Text", 0, 1, "Karaoke: %d of %d track has lyrics", "Karaoke: %d von %d Titel hat Text"},
      {"Karaoke: %d von %d Titeln haben Text", 2, 5, "Karaoke: %d of %d tracks have lyrics", "Karaoke: %d von %d Titeln haben Text"},
      {"Karaoke: %d von %d Titeln geprüft", 1, 5, "Karaoke: %d of %d tracks checked", "Karaoke: %d von %d Titeln geprüft"},
      {"Karaoke: %d von %d Titeln geprüft", 0, 1, "Karaoke: %d of %d track checked", "Karaoke: %d von %d Titel geprüft"},
      {"Zusammen %d von %d LEDs", 0, 1, "Together %d of %d LED", "Zusammen %d von %d LED"},
  };
  for (const auto& c : pairs) EXPECT_STREQ(trCounts(c.german, c.first, c.second), c.english) << c.german << " " << c.first;
  // German needs count forms too, so this language is not a plain pass-through here: "Alben" with
  // 1 becomes "Album", while "Titel" reads the same for one and for many.
  applyUiLanguage(1);
  EXPECT_STREQ(trCount("Titel", 1), "Titel");
  EXPECT_STREQ(trCount("Sender", 1), "Sender");
  EXPECT_STREQ(trCount("Alben", 1), "Album");
  EXPECT_STREQ(trCount("Alben", 2), "Alben");
  EXPECT_STREQ(trCount("%d Sekunden", 1), "%d Sekunde");
  for (const auto& c : pairs) EXPECT_STREQ(trCounts(c.german, c.first, c.second), c.deutsch) << c.german << " " << c.first;
}

// Every count row, German or English, is keyed by a text the table holds
// and keeps its placeholders.
TEST(TranslationTable, CountRowsBelongToTableTexts) {
  // begin and end come from two separate calls, so germanCountRows has to refer to the same stored
  // rows each time.
  std::vector<TranslationRow> rows(germanCountRows().begin(), germanCountRows().end());
  // Recognises the key prefixes of count rows: "1|" for one count, and two marks such as "1,n|" or
  // "n,1|" for two counts, where n stands for a number other than one. The length test comes first
  // so that index 3 exists.
  const auto countKey = [](std::string_view g) {
    return g.starts_with("1|") || (g.size() > 4 && (g[0] == '1' || g[0] == 'n') && g[1] == ',' &&
                                   (g[2] == '1' || g[2] == 'n') && g[3] == '|');
  };
  for (const TranslationRow& r : extraTranslationRows())
    if (countKey(r.german)) rows.push_back(r);
  // Guards against a changed key format: if countKey matched nothing, the loop below would have
  // little to check and still pass.
  EXPECT_GE(rows.size(), 30u);
  for (const TranslationRow& r : rows) {
    // Cuts at the first "|", so "n,1|Zusammen" gives "Zusammen". A key without a bar is kept
    // whole, because npos + 1 wraps to 0.
    const std::string_view text = r.german.substr(r.german.find('|') + 1);
    EXPECT_TRUE(findTranslation(text).has_value()) << r.german;
    EXPECT_EQ(conversions(r.english), conversions(text)) << r.german;
  }
}

TEST_F(English, NearMissesStayGerman) {
  // Case, outer blanks and the part behind "##" all belong to the key, and nothing is trimmed or
  // guessed. The comparison is by address again: on a miss tr returns its argument, not a copy.
  for (const char* text : {"Titel ", "titel", " Titel", "Aus##other", "Gibt es nicht", ""}) EXPECT_EQ(tr(text), text);
  EXPECT_STREQ(tr(nullptr), "");
}

TEST_F(English, LookupAllocatesNothing) {
  // Must come before the first measurement, or the memory of the map would be counted as the cost
  // of a lookup.
  tr("Titel");  // the map is built on the first English lookup
  const char* probes[] = {"Titel", "Einstellungen", "Gibt es nicht", "Aus##sleep"};
  // uordblks is glibc's count of heap bytes in use. The probes cover hits, a miss and a text with
  // an id, and nothing else that touches the heap may stand between the two readings.
  size_t before = mallinfo2().uordblks;
  const char* last = nullptr;
  for (int i = 0; i < 1000; ++i)
    for (const char* p : probes) last = tr(p);
  size_t after = mallinfo2().uordblks;
  EXPECT_EQ(after, before);
  EXPECT_STREQ(last, "Off##sleep");
}

TEST_F(English, ConcurrentReaders) {
  std::vector<std::thread> threads;
  // One counter per thread. Each thread writes only its own element, so no lock is needed, and the
  // values are read after the join.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Calls tr from eight threads at once over the full table. The expected text comes from
      // findTranslation and not from the row itself, because the second row of the doubled text
      // yields the English of the first.
      for (const TranslationRow& r : translationRows()) {
        // tr takes a C string, so the key is copied into a terminated one that lives until both
        // lookups are done.
        std::string key(r.german);
        if (std::strcmp(tr(key.c_str()), *findTranslation(key)) != 0) ++wrong[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

// The unknown value 7 is tried from English and from German; a silent fallback to either language
// would show in one of the two.
TEST(UiLanguage, SettingValues) {
  applyUiLanguage(2);
  EXPECT_FALSE(uiIsGerman());
  applyUiLanguage(7);  // unknown values leave the language alone
  EXPECT_FALSE(uiIsGerman());
  applyUiLanguage(-1);
  EXPECT_FALSE(uiIsGerman());
  applyUiLanguage(1);
  EXPECT_TRUE(uiIsGerman());
  applyUiLanguage(7);
  EXPECT_TRUE(uiIsGerman());
}

// The first variable that is set and not empty decides, in the order LC_ALL, LC_MESSAGES, LANG.
// "C" in LC_MESSAGES therefore gives English although LANG says German. The environment has to be
// read at each call with 0: a result remembered from the first row would fail the fifth.
TEST(UiLanguage, AutomaticFollowsTheLocaleEnvironment) {
  struct Case { const char* lcAll; const char* lcMessages; const char* lang; bool german; };
  const Case cases[] = {
      {"de_AT.UTF-8", nullptr, nullptr, true},    // the region does not matter
      {nullptr, nullptr, "de_CH.UTF-8", true},
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", true},
      {"", "", "de", true},                      // empty values count as unset
      {"en_GB.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", false},
      {nullptr, "C", "de_DE.UTF-8", false},
      {nullptr, nullptr, "fr_FR.UTF-8", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    ScopedEnv a("LC_ALL", c.lcAll), m("LC_MESSAGES", c.lcMessages), l("LANG", c.lang);
    // If 0 left the language alone, as unknown values do, the outcome would be wrong in each row.
    applyUiLanguage(c.german ? 2 : 1);  // start from the other language
    applyUiLanguage(0);
    EXPECT_EQ(uiIsGerman(), c.german) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-")
                                      << " " << (c.lang ? c.lang : "-");
  }
  applyUiLanguage(1);
}

// Messages built in German from a pattern (and logged so) show in English:
// the pattern's English form filled with the parts, each part itself shown
// in English where it is such a message.
TEST_F(English, BuiltMessagesShowInEnglish) {
  struct Case { std::string german; const char* english; };
  // In the first row the text matches "{} (curl-Fehler {})"; its first part has a row of its own
  // and becomes "Server not reachable", while "6" has none and stays. The manifest rows go one
  // level deeper: a prefix, then a pattern, then that pattern's own part.
  const Case cases[] = {
      {formatText("{} (curl-Fehler {})", "Server nicht erreichbar", 6), "Server not reachable (curl error 6)"},
      {formatText("Server antwortet mit {}", 404), "Server answers with 404"},
      {"Dieses Stream-Format (audio/ogg) wird nicht unterstützt – bitte einen MP3-Stream wählen",
       "This stream format (audio/ogg) is not supported – please choose an MP3 stream"},
      {"lied.ogg: In dieses Format kann Quorvant keine Tags schreiben (nur MP3 und FLAC).",
       "lied.ogg: Quorvant cannot write tags in this format (only MP3 and FLAC)."},
      // A file name that holds the separator itself.
      {"a: b.flac: Datei kann nicht geschrieben werden.", "a: b.flac: File cannot be written."},
      {"Manifest nicht erreichbar: Verbindung fehlgeschlagen (curl-Fehler 7)",
       "Manifest not reachable: Connection failed (curl error 7)"},
      {"Manifest nicht erreichbar: Netzwerkbibliothek libcurl.so.4 lässt sich nicht laden",
       "Manifest not reachable: The network library libcurl.so.4 cannot be loaded"},
      {"Manifest unbrauchbar: Manifest gehört nicht zu Quorvant",
       "Manifest unusable: manifest does not belong to Quorvant"},
      {"Sicherung fehlgeschlagen: Datei kann nicht geschrieben werden.", "Backup failed: File cannot be written."},
      {"Der Stream wurde beendet", "The stream has ended"},
      // Nothing to match: the text as it is.
      {"Station 42", "Station 42"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trMessage(c.german), c.english) << c.german;
  applyUiLanguage(1);
  // In German the finished message passes through untouched, including those that match a pattern.
  for (const Case& c : cases) EXPECT_EQ(trMessage(c.german), c.german);
}

// The producers of messages that the interface shows (network, radio,
// updater, tag writer and backup) build them only from texts that have an
// English row: every literal they hand on as a message is found in the table.
TEST(TranslationTable, EveryShownMessageTextHasAnEnglishRow) {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(QUOR_SOURCE_DIR) / "src";
  // The list is kept by hand. A new source file whose messages reach the interface has to be added
  // here, or its texts go unchecked.
  const std::vector<fs::path> files = {
      src / "http/Http.cpp",          src / "radio/RadioStream.cpp",   src / "radio/RadioDecode.cpp",
      src / "radio/StationDirectory.cpp", src / "update/Updater.cpp", src / "update/Manifest.cpp",
      src / "update/Package.cpp",     src / "library/TagWriter.cpp",   src / "library/TagBackup.cpp",
      src / "library/TagMove.cpp",    src / "library/TagFileIo.h",
      // Their reasons reach the log, which speaks the interface language too.
      src / "audio/Decoder.cpp",      src / "audio/DecoderMp3.cpp",    src / "audio/DecoderSndfile.cpp",
      src / "audio/DecodeFile.cpp",   src / "audio/Player.cpp",        src / "app/base/FileRead.cpp",
      src / "render/Image.cpp",
  };
  // The German literal in `formatText("...")`, `fail("...")`, `setError("...")`,
  // `errorText("...")`, assignments to an error or message, and constants
  // named ...Message.
  const std::regex shown(
      R"re((?:formatText|fail|setError|errorText)\(\s*"((?:[^"\\]|\\.)*)"|(?:error_?|message|result|lastError|headError) = "((?:[^"\\]|\\.)*)"|Message(?:Prefix)? =\s*"((?:[^"\\]|\\.)*)")re");
  // Counts the literals that were looked up, for the check at the end.
  int seen = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file);
    // A renamed or moved source file must fail the test here instead of dropping out of it
    // unnoticed.
    ASSERT_TRUE(in) << file;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      // Lines that call a log function are skipped whole. The plain search for "log" runs first so
      // that the regular expression is built only for the few lines that can match.
      if (line.find("log") != std::string::npos && std::regex_search(line, std::regex(R"(\blog(Info|Warn|Error)?\()")))
        continue;
      // A line may hold several messages. Matching goes line by line, so a literal counts when it
      // stands on the same line as its call or assignment.
      for (auto it = std::sregex_iterator(line.begin(), line.end(), shown); it != std::sregex_iterator(); ++it) {
        std::string text;
        // Each group belongs to one alternative of the expression (call, assignment, constant), so
        // at most one has matched.
        for (int g = 1; g <= 3; ++g)
          if ((*it)[g].matched) text = (*it)[g].str();
        // An empty literal, as in an assignment that clears an error, is no message and needs no
        // row.
        if (text.empty()) continue;
        ++seen;
        EXPECT_TRUE(findTranslation(text)) << file.filename().string() << ":" << number << ": " << text;
      }
    }
  }
  // Without a lower bound, an expression that no longer fits the sources would find nothing and
  // pass.
  EXPECT_GT(seen, 40);
}
