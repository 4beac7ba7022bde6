/*
 * Drives the text form of Settings end to end: records are turned into text, parsed back, saved
 * and loaded, and the results are compared field by field with sameSettings. The helpers at the
 * top use the field table to build a record that differs from the defaults, so that a value lost
 * on the way shows up. The parsing tests state what they expect as a default record plus the few
 * fields a text should alter. Tests that write to disk start from their own emptied folder, and
 * the one that installs a save hook removes it before checking anything.
 */
#include "app/base/SettingsFile.h"

#include <gtest/gtest.h>

#include "ScratchDir.h"
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "app/base/Settings.h"
#include "test_settings_util.h"

using namespace quor;
using quor::test::freshTestDir;
using quor::test::sameSettings;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(QUOR_SOURCE_DIR) / "tests/fixtures/settings";

// Expects text whose last line ends in a line feed: "a\nb\n" gives "a" and "b", with no empty
// entry after the last feed. A carriage return would stay in its line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

// ---- A record in which every field differs from its default, generated
// from the table. Each value is one that sanitize keeps, and floats are
// chosen one step off round numbers so that only an exact text survives.
namespace rule = settings_rule;

// Goes a third of the way from def to hi, or towards lo when def already sits at hi, then one
// representable step up. With def 0, lo 0 and hi 3 this gives the float just above 1. The result
// differs from def and stays in range as long as lo is below hi.
float oddFloat(float def, float lo, float hi) {
  float target = def < hi ? def + (hi - def) / 3 : def - (def - lo) / 3;
  return std::nextafter(target, hi);
}
// The overloads are chosen at compile time by the type of the field and its rule in the table. A
// new pairing of type and rule needs an overload here before everyFieldChanged compiles.
bool changed(bool def, rule::None, std::string_view) { return !def; }
bool changed(bool def, rule::TitleMigration, std::string_view) { return def; }  // always true once loaded
int changed(int def, rule::None, std::string_view) { return def + 12345; }
// Moves one up, or one down when the default is already at the top: with hi 2, a default of 2
// becomes 1.
int changed(int def, rule::Clamp<int> r, std::string_view) { return def < r.hi ? def + 1 : def - 1; }
// The exclusive or flips four bits of the default, and the mask drops those the rule would clear.
// With mask 0x7F a default of 31 becomes 74.
int changed(int def, rule::KeepBits r, std::string_view) { return (def ^ 0x55) & r.mask; }
int changed(int def, rule::SnapFps, std::string_view) { return def == 30 ? 60 : 30; }
int changed(int, rule::NotNegative, std::string_view) { return 1007003; }
float changed(float def, rule::Clamp<float> r, std::string_view) { return oddFloat(def, r.lo, r.hi); }
// Doubles of this size lie about 2.4e-7 apart, so the literal itself is rounded. The text has to
// bring back exactly that rounded value, since fields are compared for equality.
double changed(double, rule::NotNegative, std::string_view) { return 1767225600.123456789; }
Color3 changed(const Color3& d, rule::EachClamp r, std::string_view) {
  return {oddFloat(d.r, r.lo, r.hi), oddFloat(d.g, r.lo, r.hi), oddFloat(d.b, r.lo, r.hi)};
}
// Spreads the gains upwards from about -11.75 in steps of 2.3456, so that swapped or dropped bands
// are noticed; the tenth is about 9.36.
EqGains changed(const EqGains&, rule::FiniteClamp, std::string_view) {
  EqGains g{};
  for (size_t i = 0; i < g.size(); ++i) g[i] = std::nextafter(-11.75f + 2.3456f * static_cast<float>(i), 0.0f);
  return g;
}
// Carries an equals sign, a hash and a non-ASCII letter, so the round trip fails if a value is cut
// at one of them. The key makes the text differ from field to field, which exposes mixed-up
// strings. There are no blanks at the ends because parse trims those.
std::string changed(const std::string&, rule::None, std::string_view key) {
  return "Wert \xC3\xA4 =#" + std::string(key) + " a=b";
}
std::string changed(const std::string&, rule::HttpUrl, std::string_view key) {
  return "https://radio.example/" + std::string(key) + "?a=b";
}
// Exactly as long as the rule allows, so a limit that is off by one would shorten it in sanitize.
std::string changed(const std::string&, rule::MaxBytes r, std::string_view) { return std::string(r.bytes, 'k'); }

Settings everyFieldChanged() {
  Settings s;
// The last parameter is called rule_ because a parameter named rule would also replace the
// namespace alias in front of the colons. s starts as a default record, so s.key on the right is
// still the default.
#define QUOR_CHANGE(line, type, key, def, rule_) s.key = changed(s.key, rule::rule_, #key);
  QUOR_SETTINGS_FIELDS(QUOR_CHANGE)
#undef QUOR_CHANGE
  return s;
}

}  // namespace

// ---- Text form

TEST(SettingsFile, DefaultTextIsTheFixture) {
  // The fixture lists the keys settings files already hold, in file order with
  // their documented defaults, written independently of the field table. A
  // field added later only adds its line: every fixture line keeps its text
  // and its order.
  auto lines = splitLines(Settings{}.toText());
  ASSERT_EQ(lines.size(), size_t(kSettingsFieldCount) + 1);
  size_t at = 0;
  // Looks for the fixture lines as a subsequence of the default text. at only moves forward, so
  // added lines are skipped, while a fixture line that now stands too early is not found.
  for (const std::string& fixed : splitLines(test::readWholeFile(kFixtures / "default.ini"))) {
    while (at < lines.size() && lines[at] != fixed) ++at;
    ASSERT_LT(at, lines.size()) << "\"" << fixed << "\" is not in the default text, or out of its order";
    ++at;
  }
  EXPECT_EQ(lines[0], "# Quorvant Einstellungen");
  EXPECT_EQ(lines[28], "show_titles=true");  // file order, not member order
  EXPECT_EQ(lines[29], "title_seconds=6");
}

// Numbers are expected in the shortest text that reads back to the same value, plain or with an
// exponent: a million becomes 1e+06, five characters instead of seven. Floats are formatted as
// floats; widened to double first, 0.55f would show extra digits.
TEST(SettingsFile, NumberFormats) {
  struct Case {
    double value;
    const char* asDouble;
    float fvalue;
    const char* asFloat;
  };
  // The first element names Case so that the list type can be deduced; the others are converted to
  // it.
  for (const Case& c : {Case{1e6, "1e+06", 1e6f, "1e+06"}, {0, "0", 0, "0"}, {123456, "123456", 6, "6"},
                        {0.1, "0.1", 0.55f, "0.55"}, {1e-7, "1e-07", 1e-7f, "1e-07"}, {1e21, "1e+21", 1.5e-5f, "1.5e-05"},
                        {1767225600.5, "1767225600.5", 12345678, "12345678"}, {1e100, "1e+100", 0.3f, "0.3"}}) {
    Settings s;
    s.usage_seconds = c.value;
    s.smoothing = c.fvalue;
    s.custom_color_1 = {c.fvalue, 0, 1};
    std::string text = s.toText();
    // The line feeds on both sides pin down the whole line. Without the closing one, a search for
    // smoothing=0 would also succeed on smoothing=0.55.
    EXPECT_NE(text.find("\nusage_seconds=" + std::string(c.asDouble) + "\n"), std::string::npos) << c.asDouble;
    EXPECT_NE(text.find("\nsmoothing=" + std::string(c.asFloat) + "\n"), std::string::npos) << c.asFloat;
    EXPECT_NE(text.find("\ncustom_color_1=" + std::string(c.asFloat) + ",0,1\n"), std::string::npos) << c.asFloat;
  }
  Settings s;
  s.window_x = -1;
  s.update_skipped = 1007003;
  EXPECT_NE(s.toText().find("\nwindow_x=-1\nwindow_y=-1\n"), std::string::npos);
  EXPECT_NE(s.toText().find("\nupdate_skipped=1007003\n"), std::string::npos);
}

TEST(SettingsFile, RoundTripOfEveryFieldChanged) {
  const Settings defaults;
  const Settings s = everyFieldChanged();
// A field left at its default would pass the round trip even if parse ignored it, so this is
// checked first. show_titles is exempt because its overload returns the default.
#define QUOR_EXPECT_CHANGED(line, type, key, def, rule_) \
  if (std::string_view(#key) != "show_titles") {                 \
    EXPECT_FALSE(s.key == defaults.key) << #key;                 \
  }
  QUOR_SETTINGS_FIELDS(QUOR_EXPECT_CHANGED)
#undef QUOR_EXPECT_CHANGED
  Settings sanitized = s;
  // parse applies the same rules after reading. If sanitize altered a value here, the comparison
  // below would fail for a reason unrelated to the text form.
  sanitized.sanitize();
  ASSERT_TRUE(sameSettings(sanitized, s)) << "the changed values must be valid";

  EXPECT_TRUE(sameSettings(Settings::parse(s.toText()), s));
  EXPECT_TRUE(sameSettings(Settings::parse(defaults.toText()), defaults));

  fs::path file = freshTestDir("roundtrip") / "settings.ini";
  std::string error;
  ASSERT_TRUE(s.save(file, &error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(sameSettings(Settings::load(file), s));
}

TEST(SettingsFile, LineBreakInStringCannotAddLines) {
  Settings s;
  // The carriage return and the line feed each turn into one blank, which is why two blanks stand
  // before "mode=3" in the expected name.
  s.alarm_station_name = "Sender\nremote_port=80\r\nmode=3\r";
  s.hue_user = "\n";
  std::string text = s.toText();
  EXPECT_EQ(splitLines(text).size(), size_t(kSettingsFieldCount) + 1);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  Settings back = Settings::parse(text);
  // These are the defaults: the lines smuggled into the station name must not have reached the two
  // fields.
  EXPECT_EQ(back.remote_port, 8765);
  EXPECT_EQ(back.mode, 1);
  EXPECT_EQ(back.alarm_station_name, "Sender remote_port=80  mode=3");  // the trailing blank is trimmed
  EXPECT_EQ(back.hue_user, "");
}

// ---- Reading

TEST(SettingsFile, ParseEdgeCases) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void(Settings&)> expect;  // applied to a default record
  };
  // A refused value leaves what was there before, so several cases set 100 first and expect it to
  // survive. 2147483648 is one above the int range, while -2147483648 just fits. A hash starts a
  // comment only at the start of a line, after optional blanks; further on it belongs to the
  // value, and "3 # Bemerkung" is no number. A byte-order mark spoils only the line it stands on.
  // The zero byte case passes its length of 22, since the string would otherwise end at that byte.
  const Case cases[] = {
      {"empty", "", [](Settings&) {}},
      {"header only", "# Quorvant Einstellungen\n", [](Settings&) {}},
      {"blanks everywhere", " \t band_count \t= \t128 \t\n", [](Settings& e) { e.band_count = 128; }},
      {"plus sign", "band_count=100\nband_count=+128\n", [](Settings& e) { e.band_count = 100; }},
      {"trailing letter", "band_count=100\nband_count=128x\n", [](Settings& e) { e.band_count = 100; }},
      {"empty int", "band_count=100\nband_count=\n", [](Settings& e) { e.band_count = 100; }},
      {"int range", "window_x=2147483648\nwindow_y=-2147483648\n", [](Settings& e) { e.window_y = INT_MIN; }},
      {"capital key", "Band_Count=128\n", [](Settings&) {}},
      {"prefix key", "band=128\nband_count_x=128\n", [](Settings&) {}},
      {"clamped after load", "language=9\n", [](Settings& e) { e.language = 2; }},
      {"bool words", "background_saver=yes\nauto_gain=True\nstereo=\n", [](Settings&) {}},
      {"bool digits", "background_saver=0\nalways_on_top=1\nborderless=true\nauto_gain=false\n",
       [](Settings& e) { e.background_saver = false, e.always_on_top = true, e.borderless = true, e.auto_gain = false; }},
      {"colour two", "custom_color_2=0.1,0.2\n", [](Settings&) {}},
      {"colour four", "custom_color_2=0.1,0.2,0.3,0.4\n", [](Settings&) {}},
      {"colour trailing comma", "custom_color_2=0.1,0.2,0.3,\n", [](Settings&) {}},
      {"colour bad piece", "custom_color_2=0.1,x,0.3\n", [](Settings&) {}},
      {"colour blanks", "custom_color_2= 0.1 ,\t0.2\t, 0.3 \n", [](Settings& e) { e.custom_color_2 = {0.1f, 0.2f, 0.3f}; }},
      {"colour blank after comma", "light_color=0.1, 0.2, 0.3\n", [](Settings& e) { e.light_color = {0.1f, 0.2f, 0.3f}; }},
      {"gains three", "eq_gains=1,2,3\n", [](Settings&) {}},
      {"gains eleven", "eq_gains=1,2,3,4,5,6,7,8,9,10,11\n", [](Settings&) {}},
      {"gains ten", "eq_gains=1,2,3,4,5,6,7,8,9,-20\n",
       [](Settings& e) { e.eq_gains = {1, 2, 3, 4, 5, 6, 7, 8, 9, -12}; }},
      {"value with =", "alarm_station_name=a=b = c\n", [](Settings& e) { e.alarm_station_name = "a=b = c"; }},
      {"string trimmed", "alarm_station_name= \t x y \t\r\n", [](Settings& e) { e.alarm_station_name = "x y"; }},
      {"empty string", "hue_user=abc\nhue_user=\n", [](Settings& e) { e.hue_user = ""; }},
      {"later wins", "mode=5\nmode=7\n", [](Settings& e) { e.mode = 7; }},
      {"bad later", "mode=5\nmode=x\n", [](Settings& e) { e.mode = 5; }},
      {"hash inside", "mode=3 # Bemerkung\n", [](Settings&) {}},
      {"comments", "#mode=3\n \t# mode=4\n", [](Settings&) {}},
      {"no equals", "mode\nmode 4\n", [](Settings&) {}},
      {"no final line feed", "mode=4", [](Settings& e) { e.mode = 4; }},
      {"bom before header", "\xEF\xBB\xBF# Quorvant Einstellungen\nmode=4\n", [](Settings& e) { e.mode = 4; }},
      {"bom before key", "\xEF\xBB\xBFmode=4\n", [](Settings&) {}},
      {"doubles", "usage_seconds=1e3\nupdate_last_check=-5\n", [](Settings& e) { e.usage_seconds = 1000; }},
      {"double words", "usage_seconds=nan\nupdate_last_check=inf\n", [](Settings&) {}},
      {"titles migrate", "title_seconds=12\nshow_titles=false\n", [](Settings& e) { e.title_seconds = 0; }},
      {"url checked", "alarm_station_url=file:///etc/passwd\n", [](Settings&) {}},
      {"nul byte", std::string("mode=4\0\nband_count=20\n", 22), [](Settings& e) { e.band_count = 20; }},
  };
  // The comparison covers all fields, so a case also fails when its text disturbs a field it does
  // not mention.
  for (const Case& c : cases) {
    Settings expected;
    c.expect(expected);
    EXPECT_TRUE(sameSettings(Settings::parse(c.text), expected)) << c.name;
  }
}

TEST(SettingsFile, CrLfFileReadsLikeLf) {
  std::string crlf = test::readWholeFile(kFixtures / "crlf.ini");
  // Guards the fixture itself: if a checkout converted its line ends, the comparison below would
  // prove nothing.
  ASSERT_NE(crlf.find("\r\n"), std::string::npos);
  std::string lf;
  for (char ch : crlf)
    if (ch != '\r') lf += ch;
  Settings a = Settings::load(kFixtures / "crlf.ini");
  EXPECT_TRUE(sameSettings(a, Settings::parse(lf)));
  // Fixed values are checked as well, because two parses that both fell back to the defaults would
  // also be equal.
  EXPECT_EQ(a.band_count, 128);
  EXPECT_EQ(a.alarm_station_name, "Radio Eins");
  EXPECT_EQ(a.custom_color_1, (Color3{0.1f, 0.2f, 0.3f}));
  EXPECT_FALSE(a.background_saver);
}

TEST(SettingsFile, MissingOrUnreadableFileGivesDefaults) {
  fs::path dir = freshTestDir("missing");
  EXPECT_TRUE(sameSettings(Settings::load(dir / "settings.ini"), Settings{}));
  EXPECT_TRUE(sameSettings(Settings::load(dir), Settings{}));  // a folder in its place
  test::writeWholeFile(dir / "empty.ini", "");
  EXPECT_TRUE(sameSettings(Settings::load(dir / "empty.ini"), Settings{}));
}

TEST(SettingsFile, TruncatedFileKeepsEveryCompleteLine) {
  // Cut a full file at every byte: the lines that are whole keep their values,
  // everything after the cut line keeps its default.
  const Settings full = everyFieldChanged();
  const std::string text = full.toText();
  const auto fullLines = splitLines(text);
  const auto defaultLines = splitLines(Settings{}.toText());
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    // Writing the parsed record out again gives one line per field in file order, so index i means
    // the same field in all three lists.
    auto lines = splitLines(Settings::parse(std::string_view(text).substr(0, cut)).toText());
    size_t whole = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut), '\n');
    for (size_t i = 1; i < lines.size(); ++i) {
      if (i < whole) {
        ASSERT_EQ(lines[i], fullLines[i]) << "cut " << cut;
      } else if (i > whole) {
        ASSERT_EQ(lines[i], defaultLines[i]) << "cut " << cut;
      }
    }
  }
}

namespace {
// Deterministic bytes without "=", so that no line of noise can be usable.
struct Noise {
  // Must not be zero, as the shifts and exclusive ors below would then yield zero forever. It
  // carries over between calls of fill, so successive blocks differ.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  void fill(char* out, size_t n, bool lineFeeds) {
    for (size_t i = 0; i < n; ++i) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      char c = static_cast<char>(state >> 24);
      if (c == '=' || (!lineFeeds && c == '\n')) c = '~';
      out[i] = c;
    }
  }
};
}  // namespace

TEST(SettingsFile, BinaryGarbageGivesDefaultsPlusValidLines) {
  Noise noise;
  std::string text(200000, '\0');
  noise.fill(text.data(), text.size(), true);
  // The leading line feed ends the noise before it, so that the key begins a line of its own; the
  // closing one keeps noise out of the value.
  text.insert(1000, "\nmode=9\n");
  text.insert(150000, "\r\n  custom_color_3=1,0,0\r\n");
  text += "\nwled_leds=12";
  Settings expected;
  expected.mode = 9;
  expected.custom_color_3 = {1, 0, 0};
  expected.wled_leds = 12;
  EXPECT_TRUE(sameSettings(Settings::parse(text), expected));
}

TEST(SettingsFile, HugeFileLoadsByStreaming) {
  // 100 MB: a valid line, noise with line feeds, a 30 MB stretch without any,
  // more noise, and valid lines at the very end.
  fs::path file = freshTestDir("huge") / "settings.ini";
  {
    // The stream lives in its own scope so that it is flushed and closed before the file is
    // measured and loaded.
    std::ofstream out(file, std::ios::binary);
    out << "# Quorvant Einstellungen\nmode=7\n";
    Noise noise;
    std::vector<char> block(1 << 20);
    for (int mb = 0; mb < 100; ++mb) {
      // Blocks 40 to 69 have no line feeds and join into one line of at least 30 MiB.
      noise.fill(block.data(), block.size(), mb < 40 || mb >= 70);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    out << "\nband_count=128\nwled_leds=12";
    ASSERT_TRUE(out.good());
  }
  ASSERT_GT(fs::file_size(file), 100u << 20);
  Settings expected;
  expected.mode = 7;
  expected.band_count = 128;
  expected.wled_leds = 12;
  EXPECT_TRUE(sameSettings(Settings::load(file), expected));
  fs::remove(file);
}

// ---- Writing

TEST(SettingsFile, SaveReplacesFileOwnerOnly) {
  fs::path dir = freshTestDir("save");
  fs::path file = dir / "settings.ini";
  test::writeWholeFile(file, "old");
  // Made readable by others on purpose: opening an existing file keeps its mode, so a save that
  // merely reused it would carry 0644 over to settings.ini with the rename.
  test::writeWholeFile(dir / "settings.ini.tmp", "left over from a crash");
  ::chmod((dir / "settings.ini.tmp").c_str(), 0644);

  Settings s;
  s.remote_app_token = "geheim";
  ASSERT_TRUE(s.save(file));
  EXPECT_EQ(test::readWholeFile(file), s.toText());
  EXPECT_FALSE(fs::exists(dir / "settings.ini.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsFile, InterruptedSaveKeepsOldFile) {
  fs::path file = freshTestDir("interrupted") / "settings.ini";
  Settings old;
  old.mode = 11;
  ASSERT_TRUE(old.save(file));

  Settings now = old;
  now.mode = 12;
  detail::setSettingsSaveHook([](const fs::path&) { return false; });  // "crash" before the rename
  std::string error;
  bool saved = now.save(file, &error);
  // Cleared before the first check, so that a failing assertion cannot leave the hook in place for
  // later saves.
  detail::setSettingsSaveHook(nullptr);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(test::readWholeFile(file), old.toText());
  EXPECT_EQ(Settings::load(file).mode, 11);
  // The hook runs once the new text is complete in the temporary file. The += appends to the name
  // without a separator, giving settings.ini.tmp.
  EXPECT_EQ(test::readWholeFile(fs::path(file) += ".tmp"), now.toText());

  ASSERT_TRUE(now.save(file));  // the next save goes through
  EXPECT_EQ(Settings::load(file).mode, 12);
}

TEST(SettingsFile, FailedSaveIsReported) {
  fs::path dir = freshTestDir("failed");
  std::string error;
  // The temporary file cannot be created.
  EXPECT_FALSE(Settings{}.save(dir / "no-such-folder" / "settings.ini", &error));
  EXPECT_NE(error.find("Einstellungen konnten nicht gespeichert werden"), std::string::npos) << error;
  // The rename fails: a non-empty folder stands where the file should go.
  fs::create_directories(dir / "settings.ini" / "inside");
  // Emptied so that the text of the first failure cannot satisfy the check of the second.
  error.clear();
  EXPECT_FALSE(Settings{}.save(dir / "settings.ini", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(dir / "settings.ini" / "inside"));
  EXPECT_FALSE(Settings{}.save(dir / "settings.ini"));  // also without an error text
}
