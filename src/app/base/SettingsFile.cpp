// settings.ini: forgiving line reader and atomic writer of Settings.
//
// [SECTION] Field index: keys, file order, lookup
// [SECTION] Value readers
// [SECTION] Value writers
// [SECTION] Reading
// [SECTION] Writing

#include "app/base/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>
#include <utility>

#include "app/base/FileWrite.h"
#include "app/base/Log.h"
#include "app/base/TextUtil.h"

namespace quor {

namespace {

// [SECTION] Field index: keys, file order, lookup

// Member index of each field, in table (member) order.
enum FieldIndex : int {
#define QUOR_SETTINGS_INDEX(line, type, key, def, rule) kField_##key,
  QUOR_SETTINGS_FIELDS(QUOR_SETTINGS_INDEX)
#undef QUOR_SETTINGS_INDEX
};

struct FieldKey {
  std::string_view key;
  int line;  // 1-based position among the field lines of the file
};

constexpr FieldKey kFieldKeys[] = {
#define QUOR_SETTINGS_KEY(line, type, key, def, rule) {#key, line},
    QUOR_SETTINGS_FIELDS(QUOR_SETTINGS_KEY)
#undef QUOR_SETTINGS_KEY
};
constexpr int kFieldCount = kSettingsFieldCount;

// Member indexes in file order. The throws cannot run: a table with a missing,
// doubled or out-of-range line number or a doubled key fails the build here.
constexpr std::array<int, kFieldCount> kFileOrder = [] {
  std::array<int, kFieldCount> order{};
  order.fill(-1);
  for (int i = 0; i < kFieldCount; ++i) {
    int line = kFieldKeys[i].line;
    if (line < 1 || line > kFieldCount || order[line - 1] != -1) throw "bad settings line number";
    order[line - 1] = i;
  }
  return order;
}();

// (key, member index) sorted by key for the binary search of every line.
constexpr std::array<std::pair<std::string_view, int>, kFieldCount> kByKey = [] {
  std::array<std::pair<std::string_view, int>, kFieldCount> byKey{};
  for (int i = 0; i < kFieldCount; ++i) byKey[i] = {kFieldKeys[i].key, i};
  std::sort(byKey.begin(), byKey.end());
  for (int i = 1; i < kFieldCount; ++i)
    if (byKey[i - 1].first == byKey[i].first) throw "duplicate settings key";
  return byKey;
}();

constexpr size_t kLongestKey = [] {
  size_t n = 0;
  for (const auto& f : kFieldKeys) n = std::max(n, f.key.size());
  return n;
}();

int findField(std::string_view key) {
  if (key.size() > kLongestKey) return -1;
  auto it = std::lower_bound(kByKey.begin(), kByKey.end(), key,
                             [](const auto& entry, std::string_view k) { return entry.first < k; });
  return it != kByKey.end() && it->first == key ? it->second : -1;
}

// [SECTION] Value readers

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view trimLeft(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && isSpaceOrTab(t[i])) ++i;
  return t.substr(i);
}

// Leading blanks and tabs; trailing blanks, tabs, carriage returns.
std::string_view trimField(std::string_view t) {
  t = trimLeft(t);
  while (!t.empty() && (isSpaceOrTab(t.back()) || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

bool readValue(std::string_view v, int& out) {
  if (v.empty() || !(v[0] == '-' || (v[0] >= '0' && v[0] <= '9'))) return false;
  int value = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), value, 10);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return false;
  out = value;
  return true;
}

bool readValue(std::string_view v, bool& out) {
  if (v == "1" || v == "true") {
    out = true;
    return true;
  }
  if (v == "0" || v == "false") {
    out = false;
    return true;
  }
  return false;
}

bool readValue(std::string_view v, float& out) { return parseFloat(v, out); }
bool readValue(std::string_view v, double& out) { return parseDouble(v, out); }

bool readValue(std::string_view v, std::string& out) {
  out.assign(v);
  return true;
}

// Exactly `count` comma-separated floats, stored only when all of them read.
bool readFloats(std::string_view text, float* out, size_t count) {
  float values[16];
  size_t n = 0;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (n == count || !parseFloat(trimField(piece), values[n])) return false;
    ++n;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (n != count) return false;
  std::copy(values, values + count, out);
  return true;
}

bool readValue(std::string_view v, Color3& out) { return parseColor(v, out); }
bool readValue(std::string_view v, EqGains& out) { return parseFloatList(v, out); }

bool applyField(Settings& s, int index, std::string_view value) {
  switch (index) {
#define QUOR_SETTINGS_READ(line, type, key, def, rule) \
  case kField_##key: return readValue(value, s.key);
    QUOR_SETTINGS_FIELDS(QUOR_SETTINGS_READ)
#undef QUOR_SETTINGS_READ
    default: return false;
  }
}

// [SECTION] Value writers

void writeValue(std::string& out, int v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void writeValue(std::string& out, bool v) { out += v ? "true" : "false"; }

// Shortest text that reads back to the same value; to_chars picks fixed or
// exponent notation (whichever is shorter, fixed on a tie), always in the C
// locale.
template <typename F>
void writeFloating(std::string& out, F v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void writeValue(std::string& out, float v) { writeFloating(out, v); }
void writeValue(std::string& out, double v) { writeFloating(out, v); }

void writeValue(std::string& out, const Color3& c) {
  writeFloating(out, c.r);
  out += ',';
  writeFloating(out, c.g);
  out += ',';
  writeFloating(out, c.b);
}

void writeValue(std::string& out, const EqGains& gains) {
  for (size_t i = 0; i < gains.size(); ++i) {
    if (i) out += ',';
    writeFloating(out, gains[i]);
  }
}

// A line break inside a value would end the line early and let the rest of
// the value read as lines of their own (another key, say). They become blanks.
void writeValue(std::string& out, const std::string& v) {
  size_t from = out.size();
  out += v;
  for (size_t i = from; i < out.size(); ++i)
    if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

void writeField(std::string& out, const Settings& s, int index) {
  switch (index) {
#define QUOR_SETTINGS_WRITE(line, type, key, def, rule) \
  case kField_##key: writeValue(out, s.key); break;
    QUOR_SETTINGS_FIELDS(QUOR_SETTINGS_WRITE)
#undef QUOR_SETTINGS_WRITE
    default: break;
  }
}

// [SECTION] Reading

void applyLine(Settings& s, std::string_view line) {
  line = trimLeft(line);
  while (!line.empty() && (isSpaceOrTab(line.back()) || line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  s.applyKey(trimField(line.substr(0, eq)), trimField(line.substr(eq + 1)));
}

// [SECTION] Writing

detail::SettingsSaveHook gSaveHook = nullptr;

}  // namespace

bool parseColor(std::string_view text, Color3& color) {
  float v[3];
  if (!readFloats(text, v, 3)) return false;
  color = Color3{v[0], v[1], v[2]};
  return true;
}

bool parseFloatList(std::string_view text, EqGains& gains) { return readFloats(text, gains.data(), gains.size()); }

namespace detail {
void setSettingsSaveHook(SettingsSaveHook hook) { gSaveHook = hook; }
}  // namespace detail

bool Settings::applyKey(std::string_view key, std::string_view value) {
  int index = findField(key);
  return index >= 0 && applyField(*this, index, value);
}

Settings Settings::parse(std::string_view text) {
  Settings s;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    applyLine(s, text.substr(0, lf));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  s.sanitize();
  return s;
}

Settings Settings::load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Settings{};
  Settings s;
  std::string line;
  while (std::getline(in, line)) applyLine(s, line);
  s.sanitize();
  return s;
}

std::string Settings::toText() const {
  std::string out = "# Quorvant Einstellungen\n";
  out.reserve(4096);
  for (int index : kFileOrder) {
    out += kFieldKeys[index].key;
    out += '=';
    writeField(out, *this, index);
    out += '\n';
  }
  return out;
}

bool Settings::save(const std::filesystem::path& path, std::string* errorText) const {
  auto fail = [&](std::string message) {
    if (errorText) *errorText = "Einstellungen konnten nicht gespeichert werden: " + message;
    return false;
  };
  // The file holds access tokens: owner only.
  std::string reason;
  BeforeRename hook;
  if (gSaveHook) hook = [](const std::filesystem::path& tmp) { return gSaveHook(tmp); };
  if (!replaceFileContents(path, toText(), 0600, &reason, hook)) {
    logWarn("Einstellungen konnten nicht gespeichert werden: {}", reason);
    return fail(reason);
  }
  return true;
}

}  // namespace quor
