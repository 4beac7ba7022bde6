// The parsed command line. Filled once by parseCommandLine, moved into the
// application object and never changed afterwards.
#pragma once

#include "ui/SettingsPage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor {

struct Settings;

struct StartView {
  float yaw = 0;
  float pitch = 0;
  float zoom = 1;
};

struct StartOptions {
  bool demo = false;
  bool fresh = false;
  int32_t mode = -1;
  std::optional<SettingsPage> settingsPage;
  std::optional<int32_t> language;  // 1 German, 2 English
  std::filesystem::path screenshotPath;
  int32_t frames = 0;  // 0: no limit
  bool benchmark = false;
  bool clean = false;
  float budgetMs = 0;
  std::string wledHost;
  int32_t wledMode = -1;
  int32_t wledEffect = -1;
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  std::vector<std::filesystem::path> playPaths;
  std::string radioUrl;
  std::optional<uint8_t> libraryTab;  // 0 playlist, 1 radio
  std::string libraryView;
  std::vector<std::filesystem::path> musicFolders;
  bool minimized = false;
  bool afterUpdate = false;
  bool menu = false;
  bool hud = false;
  int32_t clockStyle = -1;     // 0 digital, 1 analog
  int32_t clockPosition = -1;  // 0..5
  float density = -1.0f;
  std::optional<StartView> view;
  std::filesystem::path coverImage;
  std::filesystem::path exportVideo;
  int32_t exportFormat = 0;  // 0 square, 1 portrait, 2 landscape
  int32_t exportFps = 30;
  std::filesystem::path editTags;
  std::filesystem::path albumLookup;
  bool splash = false;
  bool voiceDemo = false;
  bool mono = false;
  bool karaoke = false;
  bool director = false;
  bool gl41 = false;
  // Each option as it was given, with its value ("--library full"), in order:
  // what a second start reports it handed over or not.
  std::vector<std::string> given;

  StartOptions() = default;
  StartOptions(StartOptions&&) noexcept = default;
  StartOptions& operator=(StartOptions&&) noexcept = default;
  StartOptions(const StartOptions&) = delete;
  StartOptions& operator=(const StartOptions&) = delete;
  ~StartOptions() = default;

  // Test pictures, timed runs and exports: no splash, no update machinery.
  bool isBatchRun() const { return frames > 0 || !screenshotPath.empty() || !exportVideo.empty(); }
  // Timed runs and exports do not take part in the single-instance check.
  bool skipsInstanceCheck() const { return frames > 0 || !exportVideo.empty(); }
};

// Fills `out` from the UTF-8 argument vector. False for "--help", "-h", an
// unknown argument, a missing value or a value the option rejects (a mode
// beyond the catalogue among them); the caller then prints usageText() and
// exits with 2. For a refusal other than the help options `error` (when
// given) receives its reason in German, for trMessage: the unknown option,
// or the option, its value and what it takes.
bool parseCommandLine(int argc, const char* const* argv, StartOptions& out, std::string* error = nullptr);

// The usage text without its final line feed, in the interface language
// (tr): descriptions and value words are German in the code.
std::string usageText();

// The language to print the usage text and the first terminal and log lines
// in, chosen as the start chooses the interface language, before anything
// else is opened: the last "--lang de"
// or "--lang en" on the command line, else (without "--fresh") the
// `language` of the settings file when it exists, else 0 (the locale
// environment). 1 German, 2 English, for applyUiLanguage.
int usageLanguage(int argc, const char* const* argv, const std::filesystem::path& settingsFile);

// The options of `given` that a second start hands to the running instance:
// "--play" and "--music-folder".
std::vector<std::string> optionsHandedOver(const StartOptions& options);
// The options of `given` that a running instance does not take from a
// second start: all but those handed over and "--after-update", whose wait
// is over by then.
std::vector<std::string> optionsNotHandedOver(const StartOptions& options);

// Settings the command line overrides before the saved copy of the settings
// is taken ("--demo", "--mode", "--lang", "--wled" and its companions): they
// hold for this run and are not by themselves a reason to save.
void applyEarlyOverrides(Settings& settings, const StartOptions& options);
// Overrides applied once the media controller exists ("--hud", "--clock",
// "--clock-pos", "--mono", "--karaoke", "--director", "--density"); they
// count as changes and reach settings.ini with the next save.
void applyLateOverrides(Settings& settings, const StartOptions& options);

// Decimal integer as the options read it: leading blanks, an optional sign,
// then digits up to the first other character; no digits read as 0. Values
// beyond int32 saturate.
int32_t parseLooseInt(const char* text);

}  // namespace quor
