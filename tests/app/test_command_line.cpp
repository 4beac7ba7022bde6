/*
 * Checks how command lines become StartOptions and what follows from them: refusals and their
 * messages, the usage text and its language, what a second start hands over, and how options
 * override the settings. Most tests go through the helper parse, which adds the program name and
 * calls parseCommandLine. Messages are produced in German and translated by trMessage, so tests
 * that switch the shared interface language return it to German for the ones that expect German
 * text. Overrides are applied in two steps, and the copy of the settings taken between them
 * decides what counts as a change to save.
 */
#include "app/StartOptions.h"
#include "app/base/ModeCount.h"
#include "app/base/Translation.h"
#include "app/base/Version.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace quor;

namespace {

// Parses "quorvant" followed by the given arguments.
bool parse(std::vector<std::string> args, StartOptions& o, std::string* error = nullptr) {
  // The element at index 0 stands for the program name, as in main; the options start behind it.
  std::vector<const char*> argv{"quorvant"};
  // The reference matters: argv keeps pointers into the strings of args, and pointers into a loop
  // copy would dangle. args itself ends with this function, so what the tests read from o later
  // must be stored there as copies.
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data(), o, error);
}

}  // namespace

TEST(CommandLine, NoArgumentsGiveDefaults) {
  StartOptions o;
  EXPECT_TRUE(parse({}, o));
  // A negative mode stands for "none given".
  EXPECT_EQ(o.mode, -1);
  EXPECT_EQ(o.exportFps, 30);
  EXPECT_FALSE(o.isBatchRun());
  EXPECT_FALSE(o.skipsInstanceCheck());
}

TEST(CommandLine, RejectedLines) {
  // Besides missing values this covers wrong case ("--Demo"), a word without dashes, numbers that
  // are not finite, and "1e99", which does not fit a float. Help counts as refused too, so that
  // the caller prints the usage text.
  const std::vector<std::vector<std::string>> bad = {
      {"--help"}, {"-h"}, {"--demo", "-h"}, {"--unknown"}, {"--Demo"}, {"demo"},
      {"--lang", "fr"}, {"--library", "unknown"}, {"--settings"}, {"--settings", "colours"},
      {"--clock", "24h"}, {"--view", "1,2"}, {"--view", "nan,0,1"}, {"--view", "0,inf,1"},
      {"--view", "0,0,1e99"}, {"--size", "1280"}, {"--size", "x720"}, {"--mode"}, {"--frames"},
      {"--screenshot"}, {"--play"}, {"--radio"}, {"--music-folder"}, {"--density"},
      {"--density", "nan"}, {"--budget", "inf"}, {"--export-fps"}, {"--export-format"},
      {"--cover"}, {"--edit-tags"}, {"--album-lookup"}, {"--export-video"}, {"--clock-pos"},
      // A mode or frame count must be a whole number: no guess from a word.
      {"--mode", "abc"}, {"--mode", "nan"}, {"--mode", "3x"}, {"--mode", ""}, {"--frames", "-5"},
      {"--frames", "abc"}, {"--frames", "1.5"}, {"--frames", "inf"},
  };
  for (const auto& args : bad) {
    // Fresh options for each line, so nothing set by an earlier one can influence the result.
    StartOptions o;
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_FALSE(parse(args, o)) << line;
  }
}

// A refused command line says why in its first line: the unknown option, or
// the option with its value and what it takes (the mode range from the
// catalogue's size), in the interface language. The help options are no
// error and say nothing.
TEST(CommandLine, RefusalsNameTheOptionOrTheValue) {
  // Built from kModeCount so that adding a mode needs no change here. The messages use an en dash
  // for the range, the usage text a plain hyphen.
  const std::string modes = "0–" + std::to_string(kModeCount - 1);
  struct Case { std::vector<std::string> args; std::string german, english; };
  // The allowed values are part of the message and are translated with it where they hold words:
  // "BxH, z. B. 1280x720" becomes "WxH, e.g. 1280x720", while lists of option words stay as they
  // are.
  const Case cases[] = {
      {{"--nonsense"}, "Unbekannte Option: --nonsense", "Unknown option: --nonsense"},
      {{"--demo", "demo"}, "Unbekannte Option: demo", "Unknown option: demo"},
      {{"--mode", "99"}, "Ungültiger Wert für --mode: „99“ (erlaubt: " + modes + ")",
       "Invalid value for --mode: “99” (allowed: " + modes + ")"},
      {{"--mode", std::to_string(kModeCount)}, "Ungültiger Wert für --mode: „" + std::to_string(kModeCount) +
       "“ (erlaubt: " + modes + ")", "Invalid value for --mode: “" + std::to_string(kModeCount) + "” (allowed: " +
       modes + ")"},
      {{"--mode", "abc"}, "Ungültiger Wert für --mode: „abc“ (erlaubt: " + modes + ")",
       "Invalid value for --mode: “abc” (allowed: " + modes + ")"},
      {{"--frames", "-5"}, "Ungültiger Wert für --frames: „-5“ (erlaubt: eine ganze Zahl ab 0)",
       "Invalid value for --frames: “-5” (allowed: a whole number from 0)"},
      {{"--lang", "fr"}, "Ungültiger Wert für --lang: „fr“ (erlaubt: de|en)",
       "Invalid value for --lang: “fr” (allowed: de|en)"},
      {{"--size", "640"}, "Ungültiger Wert für --size: „640“ (erlaubt: BxH, z. B. 1280x720)",
       "Invalid value for --size: “640” (allowed: WxH, e.g. 1280x720)"},
      {{"--library", "alles"},
       "Ungültiger Wert für --library: „alles“ (erlaubt: "
       "playlist|radio|full|albums|artists|genres|incomplete|queue|stations|radiosearch)",
       "Invalid value for --library: “alles” (allowed: "
       "playlist|radio|full|albums|artists|genres|incomplete|queue|stations|radiosearch)"},
      {{"--clock", "24h"}, "Ungültiger Wert für --clock: „24h“ (erlaubt: digital|analog)",
       "Invalid value for --clock: “24h” (allowed: digital|analog)"},
      {{"--settings", "colours"},
       "Ungültiger Wert für --settings: „colours“ (erlaubt: "
       "look|overlays|playback|audio|extras|light|remote|system|info|coffee)",
       "Invalid value for --settings: “colours” (allowed: "
       "look|overlays|playback|audio|extras|light|remote|system|info|coffee)"},
      {{"--view", "1,2"}, "Ungültiger Wert für --view: „1,2“ (erlaubt: Y,P,Z)",
       "Invalid value for --view: “1,2” (allowed: Y,P,Z)"},
      {{"--play"}, "Wert fehlt für --play", "Missing value for --play"},
      {{"--demo", "--settings"}, "Wert fehlt für --settings", "Missing value for --settings"},
  };
  for (const Case& c : cases) {
    StartOptions o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, &error)) << c.german;
    // The error is kept in German whatever is shown later; trMessage makes the English form from
    // the finished text.
    EXPECT_EQ(error, c.german);
    applyUiLanguage(2);
    EXPECT_EQ(trMessage(error), c.english);
    applyUiLanguage(1);
    EXPECT_EQ(trMessage(error), c.german);
  }
  for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"}, {"--demo", "-h"}}) {
    StartOptions o;
    std::string error;
    EXPECT_FALSE(parse(help, o, &error));
    // An empty error with a false result is how a caller tells a request for help from a mistake.
    EXPECT_EQ(error, "");
  }
  // The last mode of the catalogue and the negative "keep the saved mode" are taken.
  StartOptions o;
  // Together with the refused kModeCount above this pins the upper limit from both sides.
  EXPECT_TRUE(parse({"--mode", std::to_string(kModeCount - 1)}, o));
  EXPECT_TRUE(parse({"--mode", "-3"}, o));
}

TEST(CommandLine, NumbersAreReadLooselyAndSaturate) {
  struct Case { const char* text; int32_t value; };
  for (Case c : {Case{"99", 99}, {"-3", -3}, {"word", 0}, {"12abc", 12}, {" 7", 7},
                 {"99999999999999999999", INT32_MAX}, {"-99999999999999999999", INT32_MIN}}) {
    // Reads leading digits and ignores the rest: "12abc" gives 12, and a word without digits gives
    // 0. Values beyond 32 bits stop at the nearest limit instead of wrapping round.
    EXPECT_EQ(parseLooseInt(c.text), c.value) << c.text;
  }
  StartOptions o;
  // Options read this way accept odd input and bring it into range, unlike --mode and --frames,
  // which refuse it. Clock position 9 becomes 5 and -2 becomes 0; the width saturates while the
  // negative height is passed on.
  ASSERT_TRUE(parse({"--clock-pos", "9", "--export-fps", "44", "--size", "99999999999x-5"}, o));
  EXPECT_EQ(o.clockPosition, 5);
  EXPECT_EQ(o.exportFps, 30);
  EXPECT_EQ(o.windowWidth, INT32_MAX);
  EXPECT_EQ(o.windowHeight, -5);
  ASSERT_TRUE(parse({"--clock-pos", "-2", "--export-fps", "45", "--density", "abc"}, o));
  EXPECT_EQ(o.clockPosition, 0);
  // The export rate snaps to 30 or 60, and the midpoint 45 goes up.
  EXPECT_EQ(o.exportFps, 60);
  EXPECT_EQ(o.density, 0.0f);
}

TEST(CommandLine, ValuesAndRepeats) {
  StartOptions o;
  // Repeating --play adds to the list, whereas repeating --mode replaces the value, so 4 is lost
  // and 7 remains. The path with a blank stays one argument because the arguments arrive already
  // separated.
  ASSERT_TRUE(parse({"--play", "a.mp3", "--mode", "4", "--play", "b b.flac", "--mode", "7", "--view",
                     "0.5,-0.25,2", "--export-format", "Square", "--library", "radiosearch", "--settings",
                     "behaviour", "--lang", "en", "--frames", "3", "--wled", "10.0.0.2", "--music-folder",
                     "/m", "--export-video", "/v.mp4"},
                    o));
  ASSERT_EQ(o.playPaths.size(), 2u);
  EXPECT_EQ(o.playPaths[0], "a.mp3");
  EXPECT_EQ(o.playPaths[1], "b b.flac");
  EXPECT_EQ(o.mode, 7);
  ASSERT_TRUE(o.view);
  EXPECT_FLOAT_EQ(o.view->pitch, -0.25f);
  EXPECT_FLOAT_EQ(o.view->zoom, 2.0f);
  EXPECT_EQ(o.exportFormat, 0);
  EXPECT_EQ(o.libraryView, "radiosearch");
  // "behaviour" is accepted as another word for the System page, although the message about a
  // wrong --settings value does not list it.
  EXPECT_EQ(o.settingsPage, SettingsPage::System);
  EXPECT_EQ(o.language, 2);
  EXPECT_EQ(o.wledHost, "10.0.0.2");
  EXPECT_TRUE(o.isBatchRun());
  EXPECT_TRUE(o.skipsInstanceCheck());

  StartOptions tab;
  ASSERT_TRUE(parse({"--library", "radio", "--screenshot", "x.png"}, tab));
  // --library fills one of two fields: "radio" selects a tab by number, while "radiosearch" above
  // is stored as the name of a view.
  EXPECT_EQ(tab.libraryTab, 1);
  EXPECT_TRUE(tab.libraryView.empty());
  EXPECT_TRUE(tab.isBatchRun());
  EXPECT_FALSE(tab.skipsInstanceCheck());  // a screenshot alone still takes part
}

TEST(CommandLine, OptionalValuesAtTheEnd) {
  // These options may stand last without a value, where others such as --mode are refused. The
  // fields then keep the values that mean "not given": 0, empty or -1.
  for (const char* word : {"--budget", "--wled", "--wled-mode", "--wled-effect"}) {
    StartOptions o;
    EXPECT_TRUE(parse({"--demo", word}, o)) << word;
    EXPECT_EQ(o.budgetMs, 0.0f);
    EXPECT_TRUE(o.wledHost.empty());
    EXPECT_EQ(o.wledMode, -1);
    EXPECT_EQ(o.wledEffect, -1);
  }
}

TEST(CommandLine, UsageTextShape) {
  const std::string u = usageText();
  // Starts at one because the text does not end in a newline, so its last line adds none to the
  // count.
  int lines = 1;
  for (char c : u) lines += c == '\n';
  // Adding or removing a usage line changes this number, and also the one in the test of both
  // languages.
  EXPECT_EQ(lines, 38);
  EXPECT_EQ(u.rfind(std::string("Quorvant ") + kProgramVersion + "\n", 0), 0u);
  EXPECT_NE(u.back(), '\n');
  // The expected text is German, so this relies on German being the current language when the test
  // runs.
  EXPECT_NE(u.find("  --clock digital|analog  Uhr einblenden (mit Sekunden)\n"), std::string::npos);
}

// The usage text speaks the interface language: every description and value
// word in English too, the descriptions in one column in both, and the mode
// line gives the whole range and where the names are.
TEST(CommandLine, UsageTextInBothLanguages) {
  applyUiLanguage(1);
  const std::string german = usageText();
  applyUiLanguage(2);
  const std::string english = usageText();
  applyUiLanguage(1);
  // Splits a text into lines without their newlines, so that the two languages can be compared
  // line by line.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  const std::vector<std::string> de = lines(german), en = lines(english);
  ASSERT_EQ(de.size(), 38u);
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(en.size(), de.size());
  EXPECT_EQ(en[0], de[0]);
  const std::string range = "0-" + std::to_string(kModeCount - 1) + ": " + std::to_string(kModeCount);
  EXPECT_NE(german.find("  --mode N             Modus " + range + " Visualisierungen in acht Kategorien;\n"
                        "                       ihre Namen zeigt das Visualisierungs-Menü (Taste V oder --menu)\n"),
            std::string::npos);
  EXPECT_NE(english.find("  --mode N             Mode " + range + " visualizations in eight categories;\n"
                         "                       the visualizations menu shows their names (key V or --menu)\n"),
            std::string::npos);
  EXPECT_EQ(german.find("0-11"), std::string::npos);
  // Starts behind the heading, which is the same in both languages.
  for (size_t i = 1; i < de.size(); ++i) {
    // The option stays, its value word may be translated; the description
    // starts in column 23 (or two blanks after a longer option).
    for (const std::string* l : {&de[i], &en[i]}) {
      // Columns count from zero: "  --mode N" is padded up to index 22 and its description starts
      // at 23. Continuation lines are indented to the same place.
      const bool inColumn = l->size() > 23 && (*l)[22] == ' ' && (*l)[23] != ' ';
      // The search begins at 2 to pass over the indent. "  --clock digital|analog" ends at index
      // 24, past the column, so two blanks follow and the description starts at 26.
      const size_t gap = l->find("  ", 2);
      const bool afterLongOption = gap != std::string::npos && gap > 22 && (*l)[gap + 2] != ' ';
      EXPECT_TRUE(inColumn || afterLongOption) << *l;
    }
    // Option lines must face option lines; a description wrapped differently in one language would
    // shift the pairs.
    EXPECT_EQ(en[i].substr(0, 4) == "  --", de[i].substr(0, 4) == "  --") << en[i];
    // Only the list of library views reads the same in both.
    if (de[i].find("full|albums") == std::string::npos) {
      EXPECT_NE(en[i], de[i]);
    }
  }
  // Words that exist only in the German text. Finding one in the English text means that a value
  // word or a description was not translated.
  for (const char* word : {"DATEI", "PFAD", "BILD", "ANSICHT", "BxH", "Modus", "öffnen", "beenden"})
    EXPECT_EQ(english.find(word), std::string::npos) << word;
}

// The usage text is printed before anything is opened, in the language the
// start would choose: "--lang" anywhere, else the settings file (not with
// "--fresh"), else the locale environment (0).
TEST(CommandLine, UsageLanguageFromOptionSettingsOrEnvironment) {
  // The process id keeps test runs at the same time from sharing, and deleting, each other's
  // files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("usage-lang-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path english = dir / "en.ini", german = dir / "de.ini", automatic = dir / "auto.ini";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before usageLanguage reads it.
  std::ofstream(english) << "# Quorvant Einstellungen\nlanguage=2\n";
  std::ofstream(german) << "language=1\n";
  std::ofstream(automatic) << "language=0\n";
  // Of several --lang options the last one counts. A bad or missing value is passed over, so the
  // settings file decides: "--lang fr" with the English file gives 2, and a bare "--lang" with the
  // German one gives 1.
  const struct {
    std::vector<std::string> args;
    std::filesystem::path settings;
    int language;
  } cases[] = {
      {{"--help"}, dir / "missing.ini", 0},
      {{"--help"}, {}, 0},
      {{"--help"}, english, 2},
      {{"--help"}, german, 1},
      {{"--help"}, automatic, 0},
      {{"--lang", "en", "--help"}, german, 2},
      {{"--help", "--lang", "en"}, german, 2},  // parsing stopped at --help
      {{"--lang", "de", "--lang", "en", "-h"}, {}, 2},
      {{"--lang", "fr"}, english, 2},           // the bad value is the error
      {{"--lang"}, german, 1},
      {{"--fresh", "--help"}, english, 0},      // settings not read
      {{"--fresh", "--lang", "de", "--bogus"}, english, 1},
  };
  for (const auto& c : cases) {
    // usageLanguage gets the raw arguments, not parsed options, because parsing may have stopped
    // before it reached --lang.
    std::vector<const char*> argv{"quorvant"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    EXPECT_EQ(usageLanguage(static_cast<int>(argv.size()), argv.data(), c.settings), c.language)
        << c.args.front() << " " << c.settings;
  }
  // The checks above do not end the test when they fail, so the directory is removed in that case
  // too.
  std::filesystem::remove_all(dir);
}

// The --library lines of the usage text list every word the option takes, and
// every word listed there is taken.
TEST(CommandLine, UsageListsEveryLibraryWord) {
  const std::string u = usageText();
  const size_t at = u.find("  --library ");
  ASSERT_NE(at, std::string::npos);
  // The entry ends where the next option begins. Its continuation lines are indented further and
  // do not match, so they stay part of it.
  const size_t end = u.find("\n  --", at + 1);
  const std::string lines = u.substr(at, end - at);
  std::vector<std::string> listed;
  for (size_t i = 0; i < lines.size();) {
    // Only runs of the letters a to z are words here; blanks, dashes, bars and capitals separate
    // them.
    if (lines[i] < 'a' || lines[i] > 'z') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < lines.size() && lines[j] >= 'a' && lines[j] <= 'z') ++j;
    // A word of a list stands next to a "|".
    const bool inList = (i > 0 && lines[i - 1] == '|') || (j < lines.size() && lines[j] == '|');
    if (inList) listed.push_back(lines.substr(i, j - i));
    i = j;
  }
  const std::vector<std::string> taken = {"playlist", "radio",      "full",  "albums",   "artists",
                                          "genres",   "incomplete", "queue", "stations", "radiosearch"};
  // Compares the order as well, so a new word has to be added at the same place in the usage text
  // and in this list.
  EXPECT_EQ(listed, taken) << lines;
  for (const std::string& word : taken) {
    StartOptions o;
    EXPECT_TRUE(parse({"--library", word.c_str()}, o)) << word;
    // Used as an exclusive or: a word must set the tab or the view, but not both and not neither.
    EXPECT_TRUE(o.libraryTab.has_value() != !o.libraryView.empty()) << word;
  }
  StartOptions o;
  EXPECT_FALSE(parse({"--library", "tracks"}, o));
}

// Every example command line of the README is one the program takes (only
// "--help" is meant to print the usage text).
TEST(CommandLine, ReadmeExamplesAreTaken) {
  std::ifstream readme(std::string(QUOR_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme) << "no README.md";
  int examples = 0;
  for (std::string line; std::getline(readme, line);) {
    const std::string head = "    ./build/quorvant";
    // Only lines indented by four blanks that start with the program's path count as examples.
    if (line.rfind(head, 0) != 0) continue;
    std::string args = line.substr(head.size());
    // A remark behind "#" is for the reader and would otherwise be parsed as arguments.
    if (const size_t hash = args.find('#'); hash != std::string::npos) args.resize(hash);
    // Splits at blanks and knows no shell quoting, so a quoted argument with a blank inside would
    // arrive as two words.
    std::istringstream words(args);
    std::vector<std::string> argv;
    for (std::string w; words >> w;) argv.push_back(w);
    StartOptions o;
    const bool help = std::find(argv.begin(), argv.end(), "--help") != argv.end();
    EXPECT_EQ(parse(argv, o), !help) << line;
    ++examples;
  }
  // If the README wrote its examples differently, none would be found and the loop would prove
  // nothing.
  EXPECT_GE(examples, 3);
}

// A second start reports each option as given: --play and --music-folder
// are handed over (and --after-update has done its waiting), every other
// one the running instance does not take.
TEST(CommandLine, OptionsASecondStartDoesNotHandOver) {
  StartOptions o;
  // "--wled" stands last without a value and has to be reported as the bare option.
  ASSERT_TRUE(parse({"--play", "a b.mp3", "--library", "full", "--music-folder", "/m", "--mode", "3", "--fresh",
                     "--after-update", "--lang", "en", "--wled"},
                    o));
  // Each entry is the option and its value joined by a blank, in the order given. The text is
  // meant for reporting: in "--play a b.mp3" the border between option and path can no longer be
  // told from the blank in the name.
  EXPECT_EQ(o.given, (std::vector<std::string>{"--play a b.mp3", "--library full", "--music-folder /m", "--mode 3",
                                               "--fresh", "--after-update", "--lang en", "--wled"}));
  // --after-update appears in neither list, since there is nothing left to hand over or to report.
  EXPECT_EQ(optionsNotHandedOver(o),
            (std::vector<std::string>{"--library full", "--mode 3", "--fresh", "--lang en", "--wled"}));
  EXPECT_EQ(optionsHandedOver(o), (std::vector<std::string>{"--play a b.mp3", "--music-folder /m"}));
  StartOptions only;
  ASSERT_TRUE(parse({"--play", "x", "--music-folder", "y"}, only));
  EXPECT_TRUE(optionsNotHandedOver(only).empty());
}

TEST(CommandLine, MoveLeavesSourceEmpty) {
  StartOptions o;
  ASSERT_TRUE(parse({"--play", "a", "--radio", "http://x"}, o));
  // Holds only while StartOptions has a real move constructor. Declaring a destructor or a copy
  // operation in it would suppress the implicit one, and std::move would then quietly make a copy
  // and leave the source filled.
  StartOptions moved(std::move(o));
  EXPECT_EQ(moved.playPaths.size(), 1u);
  EXPECT_TRUE(o.playPaths.empty());  // NOLINT(bugprone-use-after-move)
}

#include "app/base/Settings.h"
#include "app/base/Timers.h"

TEST(CommandLine, EarlyOverridesAreNoReasonToSaveLateOnesAre) {
  StartOptions o;
  ASSERT_TRUE(parse({"--demo", "--mode", "51", "--lang", "de", "--wled", "10.1.1.1", "--wled-mode", "7",
                     "--hud", "--clock", "analog", "--mono", "--director", "--density", "3"},
                    o));
  // Set directly, past the parser's range check, to show that applyEarlyOverrides limits the id
  // itself.
  o.mode = 99;  // the command line refuses it; the override still keeps to the catalogue
  Settings live;
  applyEarlyOverrides(live, o);
  EXPECT_EQ(live.audio_source, 1);
  EXPECT_EQ(live.mode, kModeCount - 1);  // the highest id
  EXPECT_EQ(live.language, 1);
  EXPECT_TRUE(live.light_wled);
  EXPECT_EQ(live.wled_leds, 1);
  // The 7 from the command line is brought down to the highest value taken here.
  EXPECT_EQ(live.wled_mode, 2);
  // The place of this copy is the point of the test. It already contains the early overrides, so
  // they are no difference to it and cause no save; taken before them, a start with --demo would
  // write that choice into the user's settings.
  const Settings saved = live;  // the copy is taken here
  EXPECT_FALSE(autosaveWanted(live, saved));

  // These changes come after the copy, so they differ from it and the settings are due to be
  // saved.
  applyLateOverrides(live, o);
  EXPECT_TRUE(live.show_hud);
  EXPECT_EQ(live.clock_mode, 1);
  // One option sets three fields: the clock is switched on, gets the analogue style and shows its
  // seconds.
  EXPECT_EQ(live.clock_style, 1);
  EXPECT_TRUE(live.clock_seconds);
  EXPECT_FALSE(live.stereo);
  EXPECT_TRUE(live.auto_cycle);
  // A density of 3 is limited to 1.
  EXPECT_EQ(live.particle_density, 1.0f);
  EXPECT_TRUE(autosaveWanted(live, saved));
}

TEST(CommandLine, NegativeModeKeepsTheSavedOne) {
  StartOptions o;
  // The parser accepts a negative mode on purpose, unlike a negative frame count. It means no
  // override, as does the default of StartOptions, which is negative too.
  ASSERT_TRUE(parse({"--mode", "-3"}, o));
  Settings s;
  s.mode = 9;
  applyEarlyOverrides(s, o);
  EXPECT_EQ(s.mode, 9);
}
