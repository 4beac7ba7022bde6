// Command-line parsing and the usage text.
//
// [SECTION] Number readers
// [SECTION] Usage text
// [SECTION] Parser
// [SECTION] Settings overrides
#include "app/StartOptions.h"

#include "app/base/Log.h"
#include "app/base/ModeCount.h"
#include "app/base/Settings.h"
#include "app/base/TextUtil.h"
#include "app/base/Translation.h"
#include "app/base/Version.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

namespace quor {

// [SECTION] Number readers

namespace {

// Reads a saturating decimal integer at `p`; advances `p` past it. Returns
// false when no digit follows the optional sign (then `p` is unchanged).
bool readInt(const char*& p, int32_t& out) {
  const char* s = p;
  while (isAsciiSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (*s < '0' || *s > '9') return false;
  long long value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    if (value <= static_cast<long long>(INT32_MAX) + 1) value = value * 10 + (*s - '0');
  }
  if (negative) value = -value;
  out = static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
  p = s;
  return true;
}

// Reads a finite decimal number at `p` (leading blanks and a '+' allowed);
// advances `p`. Words such as "nan" or "inf" and out-of-range values fail.
bool readFloat(const char*& p, float& out) {
  const char* s = p;
  while (isAsciiSpace(*s)) ++s;
  const char* start = s;
  if (*s == '+') {
    ++s;
    if (*s == '-' || *s == '+') return false;
    start = s;
  }
  const char* end = s + std::strlen(s);
  float value = 0;
  auto [ptr, ec] = std::from_chars(start, end, value, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(value)) return false;
  out = value;
  p = ptr;
  return true;
}

// A number option's value as atof would read it, but finite only: a text
// with no number in front reads as 0; "nan", "inf" and overflow are refused.
bool readLooseFloat(const char* text, float& out) {
  const char* p = text;
  const char* s = p;
  while (isAsciiSpace(*s)) ++s;
  if (*s == 'n' || *s == 'N' || *s == 'i' || *s == 'I') return false;
  const char* probe = s;
  if (*probe == '+' || *probe == '-') ++probe;
  if (*probe == 'n' || *probe == 'N' || *probe == 'i' || *probe == 'I') return false;
  float value = 0;
  if (readFloat(p, value)) {
    out = value;
    return true;
  }
  // No digits at all ("abc", "-") read as 0; a number out of range fails.
  bool hasDigit = false;
  for (const char* q = probe; *q >= '0' && *q <= '9'; ++q) hasDigit = true;
  if (*probe == '.' && probe[1] >= '0' && probe[1] <= '9') hasDigit = true;
  if (hasDigit) return false;
  out = 0;
  return true;
}

// A whole argument as a decimal integer (an optional sign, digits, nothing
// else; saturating). Words, "nan" and trailing letters are refused: a count
// or mode read from them would be a guess.
bool readWholeInt(const char* text, int32_t& out) {
  const char* p = text;
  if (*p == ' ' || *p == '\t') return false;
  int32_t value = 0;
  if (!readInt(p, value) || *p != '\0') return false;
  out = value;
  return true;
}

}  // namespace

int32_t parseLooseInt(const char* text) {
  int32_t value = 0;
  const char* p = text;
  return readInt(p, value) ? value : 0;
}

// [SECTION] Usage text

namespace {

// The words --library takes: the music panel's two tabs, then the views of
// the large library window. The parser and the usage text both read it.
struct LibraryWord {
  const char* word;
  bool view;  // a view of the library window, else a tab of the music panel
};
constexpr LibraryWord kLibraryWords[] = {
    {"playlist", false}, {"radio", false},     {"full", true},  {"albums", true},   {"artists", true},
    {"genres", true},    {"incomplete", true}, {"queue", true}, {"stations", true}, {"radiosearch", true},
};

// One line of the usage text: the option with its value (an empty one
// continues the line above) and the description, both German and shown
// through tr. The --library lines are built from the words above.
struct UsageLine {
  const char* option;
  const char* text;
};
// The mode range comes from the catalogue's count (first the highest id).
constexpr const char* kModeRange = "Modus 0-%d: %d Visualisierungen in acht Kategorien;";
constexpr UsageLine kUsageBefore[] = {
    {"--demo", "Demo-Signal statt System-Sound"},
    {"--mode N", kModeRange},
    {"", "ihre Namen zeigt das Visualisierungs-Menü (Taste V oder --menu)"},
    {"--settings TAB", "Einstellungen öffnen (look|overlays|playback|audio|extras|light|remote|system|info|coffee)"},
    {"--lang de|en", "Sprache erzwingen"},
    {"--size BxH", "Fenstergröße, z. B. 1280x720"},
    {"--fresh", "Standard-Einstellungen, nichts speichern"},
    {"--frames N", "Nach N Frames beenden"},
    {"--screenshot DATEI", "Mit --frames: letztes Bild als PNG speichern"},
    {"--clean", "Screenshot nur der Visualisierung, ohne Oberfläche"},
    {"--play PFAD", "Datei oder Ordner abspielen (mehrfach möglich)"},
    {"--radio URL", "Internetradio abspielen"},
};
constexpr UsageLine kUsageAfter[] = {
    {"--music-folder DIR", "Musikordner zur Bibliothek hinzufügen"},
    {"--edit-tags DATEI", "Tag-Editor für eine Datei öffnen"},
    {"--album-lookup DIR", "Album-Modus für die Dateien eines Ordners öffnen"},
    {"--menu", "Visualisierungs-Menü öffnen"},
    {"--hud", "Messwerte-Panel zeigen"},
    {"--clock digital|analog", "Uhr einblenden (mit Sekunden)"},
    {"--clock-pos N", "Lage der Uhr 0-5: oben links/Mitte/rechts, unten links/Mitte/rechts"},
    {"--cover BILD", "Cover-Übergang mit einem Bild testen (JPEG/PNG)"},
    {"--export-video DATEI", "Titel als Video exportieren (Videos/Quorvant) und beenden;"},
    {"", "mit --export-format square|portrait|landscape, --export-fps 30|60"},
    {"--density D", "Partikel-Dichte 0..1"},
    {"--view Y,P,Z", "Ansicht vorgeben: Drehung, Neigung (Bogenmaß), Zoom"},
    {"--splash", "Startbildschirm auch mit --frames/--screenshot zeigen"},
    {"--gl41", "Wie mit OpenGL 4.1 laufen (ohne Compute, wie auf dem Mac)"},
    {"--voice-demo", "Simulierte Stimme: zeigt die Stimm-Ebene ohne Mikrofon"},
    {"--mono", "Stereo aus (beide Seiten zeigen das Mono-Signal)"},
    {"--karaoke", "Karaoke-Modus einschalten"},
    {"--director", "Automatischen Wechsel mit Regie einschalten"},
    {"--benchmark", "GPU-Zeit jedes Modus messen (mit --size), Tabelle ausgeben und beenden"},
    {"--budget MS", "Frame-Budget der automatischen Auflösung vorgeben (langsame GPU nachstellen)"},
    {"--wled HOST", "Raumlicht mit diesem WLED, auch mit --fresh (--wled-mode N, --wled-effect N)"},
    {"--minimized", "Minimiert starten (für den Autostart)"},
    {"--after-update", "Neustart nach einem Update (wartet auf die alte Instanz)"},
};

// The descriptions start in one column; an option too long for it keeps two
// blanks before its description.
void appendUsageLine(std::string& out, const char* option, std::string_view text) {
  constexpr size_t kColumn = 23;
  std::string line = "  ";
  if (*option) line += tr(option);
  if (line.size() < kColumn) line.resize(kColumn, ' ');
  else line += "  ";
  line += text;
  out += '\n';
  out += line;
}

}  // namespace

std::string usageText() {
  std::string tabs, views;
  for (const LibraryWord& w : kLibraryWords) {
    std::string& list = w.view ? views : tabs;
    if (!list.empty()) list += '|';
    list += w.word;
  }
  std::string out = std::string("Quorvant ") + kProgramVersion;
  for (const UsageLine& l : kUsageBefore) {
    if (l.text != kModeRange) {
      appendUsageLine(out, l.option, tr(l.text));
      continue;
    }
    char modes[160];
    std::snprintf(modes, sizeof modes, tr(kModeRange), kModeCount - 1, kModeCount);
    appendUsageLine(out, l.option, modes);
  }
  char library[160];
  std::snprintf(library, sizeof library, tr("Musik öffnen: %s im Musik-Panel, sonst die große Bibliothek:"),
                tabs.c_str());
  appendUsageLine(out, "--library ANSICHT", library);
  appendUsageLine(out, "", views);
  for (const UsageLine& l : kUsageAfter) appendUsageLine(out, l.option, tr(l.text));
  return out;
}

int usageLanguage(int argc, const char* const* argv, const std::filesystem::path& settingsFile) {
  // The last valid "--lang" wins, wherever it stands (also after "--help",
  // where parsing stopped); a bad one is the error being reported.
  int language = 0;
  bool fresh = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    fresh = fresh || a == "--fresh";
    if (a != "--lang" || i + 1 >= argc) continue;
    const std::string_view v = argv[i + 1];
    if (v == "de") language = 1;
    if (v == "en") language = 2;
  }
  if (language != 0 || fresh || settingsFile.empty()) return language;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(settingsFile, ec)) return 0;
  return Settings::load(settingsFile).language;
}

// [SECTION] Parser

namespace {

std::filesystem::path pathFromUtf8(const char* text) {
  // Paths are native byte strings here; the UTF-8 bytes are the path.
  return std::filesystem::path(std::string(text));
}

bool parseSettingsPage(std::string_view w, SettingsPage& page) {
  struct Row { const char* word; SettingsPage page; };
  static const Row rows[] = {
      {"look", SettingsPage::Look},     {"overlays", SettingsPage::Overlays}, {"playback", SettingsPage::Playback},
      {"audio", SettingsPage::Audio},   {"extras", SettingsPage::Extras},     {"light", SettingsPage::Light},
      {"remote", SettingsPage::Remote}, {"system", SettingsPage::System},     {"behaviour", SettingsPage::System},
      {"info", SettingsPage::Info},     {"coffee", SettingsPage::Coffee},
  };
  for (const Row& r : rows) {
    if (w == r.word) {
      page = r.page;
      return true;
    }
  }
  return false;
}

bool parseSize(const char* text, int32_t& w, int32_t& h) {
  const char* p = text;
  int32_t a = 0, b = 0;
  if (!readInt(p, a) || *p != 'x') return false;
  ++p;
  if (!readInt(p, b)) return false;
  w = a;
  h = b;
  return true;
}

bool parseView(const char* text, StartView& view) {
  const char* p = text;
  float v[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (*p != ',') return false;
      ++p;
    }
    if (!readFloat(p, v[i])) return false;
  }
  view = {v[0], v[1], v[2]};
  return true;
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, StartOptions& o, std::string* error) {
  if (argc < 2 || argv == nullptr) return true;
  // The reason for a refusal, in German like every message (shown through
  // trMessage): the option and, for a bad value, the value and what it may be.
  auto refuse = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i] ? argv[i] : "";
    const bool hasValue = i + 1 < argc && argv[i + 1] != nullptr;
    // Takes the next argument as this option's value.
    auto value = [&]() -> const char* {
      ++i;
      o.given.back() += ' ';
      o.given.back() += argv[i];
      return argv[i];
    };
    o.given.emplace_back(a);
    auto missing = [&] { return refuse(formatText("Wert fehlt für {}", a)); };
    // The value just taken was refused; `allowed` says what the option takes.
    auto bad = [&](std::string_view allowed) {
      return refuse(formatText("Ungültiger Wert für {}: „{}“ (erlaubt: {})", a, argv[i], allowed));
    };

    if (a == "--help" || a == "-h") return false;
    // Options without a value.
    struct Flag { const char* word; bool StartOptions::*field; };
    static const Flag flags[] = {
        {"--demo", &StartOptions::demo},           {"--fresh", &StartOptions::fresh},
        {"--after-update", &StartOptions::afterUpdate}, {"--minimized", &StartOptions::minimized},
        {"--menu", &StartOptions::menu},           {"--hud", &StartOptions::hud},
        {"--splash", &StartOptions::splash},       {"--gl41", &StartOptions::gl41},
        {"--voice-demo", &StartOptions::voiceDemo}, {"--mono", &StartOptions::mono},
        {"--karaoke", &StartOptions::karaoke},     {"--director", &StartOptions::director},
        {"--clean", &StartOptions::clean},         {"--benchmark", &StartOptions::benchmark},
    };
    bool matched = false;
    for (const Flag& f : flags) {
      if (a == f.word) {
        o.*(f.field) = true;
        matched = true;
        break;
      }
    }
    if (matched) continue;

    // Path options: the value is required and taken as it stands.
    struct PathOpt { const char* word; std::filesystem::path StartOptions::*field; };
    static const PathOpt paths[] = {
        {"--screenshot", &StartOptions::screenshotPath}, {"--edit-tags", &StartOptions::editTags},
        {"--export-video", &StartOptions::exportVideo},  {"--cover", &StartOptions::coverImage},
        {"--album-lookup", &StartOptions::albumLookup},
    };
    for (const PathOpt& p : paths) {
      if (a == p.word) {
        if (!hasValue) return missing();
        o.*(p.field) = pathFromUtf8(value());
        matched = true;
        break;
      }
    }
    if (matched) continue;

    if (a == "--play" || a == "--music-folder") {
      if (!hasValue) return missing();
      (a == "--play" ? o.playPaths : o.musicFolders).push_back(pathFromUtf8(value()));
    } else if (a == "--mode") {
      // Negative modes stay allowed: they are ignored later (the saved mode
      // stays). A mode beyond the catalogue is refused, not guessed.
      if (!hasValue) return missing();
      if (!readWholeInt(value(), o.mode) || o.mode >= kModeCount) return bad(formatText("0–{}", kModeCount - 1));
    } else if (a == "--frames") {
      // A negative count would mean a run without end.
      if (!hasValue) return missing();
      if (!readWholeInt(value(), o.frames) || o.frames < 0) return bad("eine ganze Zahl ab 0");
    } else if (a == "--size") {
      if (!hasValue) return missing();
      if (!parseSize(value(), o.windowWidth, o.windowHeight)) return bad("BxH, z. B. 1280x720");
    } else if (a == "--lang") {
      if (!hasValue) return missing();
      const std::string_view v = value();
      if (v == "de") o.language = 1;
      else if (v == "en") o.language = 2;
      else return bad("de|en");
    } else if (a == "--radio") {
      if (!hasValue) return missing();
      o.radioUrl = value();
    } else if (a == "--library") {
      if (!hasValue) return missing();
      const std::string_view v = value();
      const auto word = std::find_if(std::begin(kLibraryWords), std::end(kLibraryWords),
                                     [&](const LibraryWord& w) { return v == w.word; });
      if (word == std::end(kLibraryWords)) {
        std::string words;
        for (const LibraryWord& w : kLibraryWords) {
          if (!words.empty()) words += '|';
          words += w.word;
        }
        return bad(words);
      }
      if (word->view) o.libraryView = std::string(v);
      else o.libraryTab = v == "playlist" ? 0 : 1;
    } else if (a == "--clock") {
      if (!hasValue) return missing();
      const std::string_view v = value();
      if (v == "digital") o.clockStyle = 0;
      else if (v == "analog") o.clockStyle = 1;
      else return bad("digital|analog");
    } else if (a == "--clock-pos") {
      if (!hasValue) return missing();
      o.clockPosition = std::clamp(parseLooseInt(value()), 0, 5);
    } else if (a == "--density") {
      if (!hasValue) return missing();
      if (!readLooseFloat(value(), o.density)) return bad("0..1");
    } else if (a == "--view") {
      StartView v;
      if (!hasValue) return missing();
      if (!parseView(value(), v)) return bad("Y,P,Z");
      o.view = v;
    } else if (a == "--export-fps") {
      if (!hasValue) return missing();
      o.exportFps = parseLooseInt(value()) < 45 ? 30 : 60;
    } else if (a == "--export-format") {
      if (!hasValue) return missing();
      const std::string_view v = value();
      o.exportFormat = v == "portrait" ? 1 : v == "landscape" ? 2 : 0;
    } else if (a == "--budget") {
      if (hasValue && !readLooseFloat(value(), o.budgetMs)) return bad("MS");
    } else if (a == "--wled") {
      if (hasValue) o.wledHost = value();
    } else if (a == "--wled-mode") {
      if (hasValue) o.wledMode = parseLooseInt(value());
    } else if (a == "--wled-effect") {
      if (hasValue) o.wledEffect = parseLooseInt(value());
    } else if (a == "--settings") {
      SettingsPage page;
      if (!hasValue) return missing();
      if (!parseSettingsPage(value(), page))
        return bad("look|overlays|playback|audio|extras|light|remote|system|info|coffee");
      o.settingsPage = page;
    } else {
      return refuse(formatText("Unbekannte Option: {}", a));
    }
  }
  return true;
}

namespace {

// The option of a text of StartOptions::given, without its value.
std::string_view givenOption(const std::string& given) { return std::string_view(given).substr(0, given.find(' ')); }

bool handedOver(std::string_view option) { return option == "--play" || option == "--music-folder"; }

}  // namespace

std::vector<std::string> optionsHandedOver(const StartOptions& o) {
  std::vector<std::string> out;
  for (const std::string& g : o.given)
    if (handedOver(givenOption(g))) out.push_back(g);
  return out;
}

std::vector<std::string> optionsNotHandedOver(const StartOptions& o) {
  std::vector<std::string> out;
  for (const std::string& g : o.given) {
    const std::string_view option = givenOption(g);
    if (!handedOver(option) && option != "--after-update") out.push_back(g);
  }
  return out;
}

// [SECTION] Settings overrides

void applyEarlyOverrides(Settings& s, const StartOptions& o) {
  if (o.demo) s.audio_source = 1;
  if (o.mode >= 0) s.mode = std::min(o.mode, kModeCount - 1);
  if (o.language) s.language = *o.language;
  if (!o.wledHost.empty()) {
    s.light_wled = true;
    s.wled_host = o.wledHost;
    s.wled_leds = std::max(s.wled_leds, 1);
  }
  if (o.wledMode >= 0) s.wled_mode = std::min(o.wledMode, 2);
  if (o.wledEffect >= 0) s.wled_effect = std::min(o.wledEffect, 8);
}

void applyLateOverrides(Settings& s, const StartOptions& o) {
  if (o.hud) s.show_hud = true;
  if (o.clockStyle >= 0) {
    s.clock_mode = 1;
    s.clock_style = o.clockStyle;
    s.clock_seconds = true;
  }
  if (o.clockPosition >= 0) s.clock_position = o.clockPosition;
  if (o.mono) s.stereo = false;
  if (o.karaoke) s.karaoke = true;
  if (o.director) {
    s.director = true;
    s.auto_cycle = true;
  }
  if (o.density >= 0) s.particle_density = std::min(o.density, 1.0f);
}

}  // namespace quor
