// Settings: the one plain record of every user setting, kept in settings.ini
// between runs. The members, their defaults, the sanitize rules and the file
// keys all come from the table in app/base/SettingsTable.h.
//
// The record belongs to the main thread; workers get copies of what they need.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/base/Color.h"

namespace quor {


// Equaliser gains in dB, lowest band first.
using EqGains = std::array<float, 10>;

}  // namespace quor

#include "app/base/SettingsTable.h"

namespace quor {

// How many fields the table has, so also the number of key lines of settings.ini.
#define QUOR_SETTINGS_ONE(line, type, key, def, rule) +1
inline constexpr int kSettingsFieldCount = 0 QUOR_SETTINGS_FIELDS(QUOR_SETTINGS_ONE);
#undef QUOR_SETTINGS_ONE

struct Settings {
#define QUOR_SETTINGS_DECLARE(line, type, key, def, rule) type key = def;
  QUOR_SETTINGS_FIELDS(QUOR_SETTINGS_DECLARE)
#undef QUOR_SETTINGS_DECLARE

  // Every field in member order; floats compare numerically, so a field that
  // is not a number never equals itself.
  bool operator==(const Settings&) const = default;

  // Forces every field into its valid range in place (see SettingsTable.h).
  // A record whose fields are all in range stays bit for bit the same.
  void sanitize();

  // ---- settings.ini (SettingsFile.cpp) ----

  // The file's record: defaults when it cannot be opened, else parse of its
  // content (read line by line, so size costs only time).
  static Settings load(const std::filesystem::path& path);
  // Defaults, then every usable "key=value" line in order, then sanitize.
  // Never fails; lines it cannot use are skipped.
  static Settings parse(std::string_view text);
  // Sets the field named by key from the value text; false (and nothing
  // changed) for an unknown key or an unusable value.
  bool applyKey(std::string_view key, std::string_view value);
  // The whole file: header line, then one "key=value" line per field in file
  // order, each ended by a line feed. Carriage returns and line feeds inside
  // string values are written as blanks so that no value can add a line.
  std::string toText() const;
  // Writes toText() to path + ".tmp" (mode 0600), flushes it to disk and
  // renames it over path. On failure returns false, leaves the old file as
  // it was and, when errorText is given, stores a German message there.
  [[nodiscard]] bool save(const std::filesystem::path& path, std::string* errorText = nullptr) const;
};

}  // namespace quor
