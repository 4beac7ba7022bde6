/*
 * Turns the text of an update manifest into checked structures and works out which files have to
 * be fetched. parseManifest builds the platforms and their files, and one bad entry rejects the
 * whole manifest with a reason in message. findPlatform then picks a platform, and planUpdate
 * compares its files with local digests, choosing a full download or a patch for each. URLs stay
 * as the manifest writes them; resolveUrl makes them absolute. The functions keep no state, but
 * the platform pointer and the plan point into the manifest, which must outlive them.
 */
#include "update/Manifest.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace quor {

namespace {

// One decimal integer with an optional "-" at s[pos]; advances pos.
bool readInt(std::string_view s, size_t& pos, int& out) {
  // Works on a copy of pos, so a failed read leaves both pos and out as they were.
  size_t p = pos;
  bool negative = false;
  if (p < s.size() && s[p] == '-') {
    negative = true;
    ++p;
  }
  const size_t digitsStart = p;
  long long v = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    v = v * 10 + (s[p] - '0');
    // Stops before v can overflow. One more than INT_MAX is let through because INT_MIN has that
    // magnitude; 2147483648 without a minus is refused by the range check below.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
    ++p;
  }
  if (p == digitsStart) return false;
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  out = static_cast<int>(v);
  pos = p;
  return true;
}

bool isLowerHexDigest(std::string_view s) {
  if (s.size() != 128) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A missing member and one of another type both give an empty string, so callers need just one
// test for required texts.
std::string textMember(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  return v && v->type == JsonValue::Type::String ? v->text : std::string();
}

}  // namespace

// Needs major and minor; a patch number that can't be read is not an error. Text after the numbers
// is ignored: "v1.2-beta" gives 1.2. Failures return a fresh value, so a half-read version never
// gets out.
VersionNumber parseVersion(std::string_view text) {
  VersionNumber v;
  size_t pos = 0;
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) pos = 1;
  if (!readInt(text, pos, v.major) || v.major < 0) return {};
  if (pos >= text.size() || text[pos] != '.') return {};
  ++pos;
  if (!readInt(text, pos, v.minor) || v.minor < 0) return {};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int patch = 0;
    if (readInt(text, pos, patch)) v.patch = patch;
  }
  v.valid = true;
  return v;
}

// Compares numerically, so 1.10 comes after 1.9. The valid flag is not looked at; callers have to
// check it first.
int compareVersions(const VersionNumber& a, const VersionNumber& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  return 0;
}

namespace update {

std::optional<uint64_t> jsonUnsigned(const JsonValue* value) {
  if (!value || value->type != JsonValue::Type::Number) return std::nullopt;
  const double d = value->number;
  // Written as a negated range so that NaN fails too. Up to 9e15, just under 2^53, a double holds
  // every whole number exactly, so the cast loses nothing.
  if (!(d >= 0.0 && d <= 9e15) || std::floor(d) != d) return std::nullopt;
  return static_cast<uint64_t>(d);
}

bool isSafeRelativePath(std::string_view path) {
  if (path.empty() || path.size() > 260) return false;
  if (path.front() == '/' || path.back() == '/') return false;
  for (unsigned char c : path) {
    // The list leaves out the backslash, colon and percent sign, so drive letters, URL schemes and
    // escaped characters are refused.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == ' ' || c == '-' || c == '.' || c == '_' || c == '/';
    if (!ok) return false;
  }
  size_t start = 0;
  // The last segment sets start to size + 1, which ends the loop. "a//b" fails on its empty middle
  // segment, "a/../b" on the "..".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view seg = path.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string resolveUrl(std::string_view m, std::string_view u) {
  if (u.starts_with("https://")) return std::string(u);
  if (u.find("://") != std::string_view::npos) return {};
  if (u.starts_with("/")) return {};
  if (!isSafeRelativePath(u)) return {};
  if (!m.starts_with("https://") && !m.starts_with("http://")) return {};
  const size_t slash = m.rfind('/');
  if (slash == std::string_view::npos || slash < 8) return {};
  std::string out(m.substr(0, slash + 1));
  out += u;
  return out;
}

std::optional<FileEntry> parseFileEntry(const JsonValue& value, std::string& message) {
  if (value.type != JsonValue::Type::Object) {
    message = "Dateieintrag ist kein Objekt";
    return std::nullopt;
  }
  FileEntry e;
  e.path = textMember(value, "path");
  e.sha512 = textMember(value, "sha512");
  e.url = textMember(value, "url");
  if (!isSafeRelativePath(e.path)) {
    message = "unzulässiger Dateipfad";
    return std::nullopt;
  }
  if (!isLowerHexDigest(e.sha512)) {
    message = "ungültige Prüfsumme";
    return std::nullopt;
  }
  if (e.url.empty()) {
    message = "Datei ohne URL";
    return std::nullopt;
  }
  const auto size = jsonUnsigned(value.find("size"));
  const auto packed = jsonUnsigned(value.find("packed"));
  if (!size || !packed) {
    message = "ungültige Größe";
    return std::nullopt;
  }
  e.size = *size;
  e.packed = *packed;
  if (const JsonValue* x = value.find("exec"); x && x->type == JsonValue::Type::Bool) e.exec = x->boolean;
  const JsonValue* patches = value.find("patches");
  // Patches are optional, but once listed each must be well formed, or the entry fails.
  if (!patches) return e;
  if (patches->type != JsonValue::Type::Array) {
    message = "patches ist keine Liste";
    return std::nullopt;
  }
  for (const JsonValue& p : patches->items) {
    Patch patch;
    const JsonValue* from = p.find("from");
    const JsonValue* url = p.find("url");
    const auto psize = jsonUnsigned(p.find("size"));
    if (!from || from->type != JsonValue::Type::String || !isLowerHexDigest(from->text) || !url ||
        url->type != JsonValue::Type::String || url->text.empty() || !psize) {
      message = "ungültiger Patch-Eintrag";
      return std::nullopt;
    }
    patch.from = from->text;
    patch.url = url->text;
    patch.size = *psize;
    e.patches.push_back(std::move(patch));
  }
  return e;
}

std::optional<Manifest> parseManifest(std::string_view text, std::string& message) {
  const std::optional<JsonValue> doc = json::parse(text);
  if (!doc || doc->type != JsonValue::Type::Object) {
    message = "Manifest ist kein gültiges JSON";
    return std::nullopt;
  }
  const JsonValue* product = doc->find("product");
  if (!product || product->type != JsonValue::Type::String || product->text != "Quorvant") {
    message = "Manifest gehört nicht zu Quorvant";
    return std::nullopt;
  }
  const JsonValue* schema = doc->find("schema");
  // Truncation toward zero, guarded so that a huge value cannot overflow.
  if (!schema || schema->type != JsonValue::Type::Number || !(std::trunc(schema->number) == 1.0)) {
    message = "unbekannte Manifest-Version";
    return std::nullopt;
  }
  Manifest m;
  m.version = textMember(*doc, "version");
  m.date = textMember(*doc, "date");
  m.page = textMember(*doc, "page");
  m.changelog = textMember(*doc, "changelog");
  if (m.version.empty()) {
    message = "Manifest ohne Version";
    return std::nullopt;
  }
  const JsonValue* platforms = doc->find("platforms");
  if (!platforms || platforms->type != JsonValue::Type::Object) {
    message = "Manifest ohne Plattformen";
    return std::nullopt;
  }
  for (const JsonValue::Member& member : platforms->members) {
    Platform p;
    p.name = member.key;
    p.download = textMember(member.value, "download");
    const JsonValue* files = member.value.find("files");
    if (!files || files->type != JsonValue::Type::Array) {
      message = "Plattform ohne Dateiliste";
      return std::nullopt;
    }
    for (const JsonValue& f : files->items) {
      std::optional<FileEntry> entry = parseFileEntry(f, message);
      if (!entry) return std::nullopt;
      p.files.push_back(std::move(*entry));
    }
    m.platforms.push_back(std::move(p));
  }
  // The check above lets 1.5 pass as 1, so the constant is stored, not the number read.
  m.schema = 1;
  message.clear();
  return m;
}

const Platform* findPlatform(const Manifest& manifest, std::string_view name) {
  for (const Platform& p : manifest.platforms) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::vector<UpdateAction> planUpdate(const Platform& platform, const LocalDigest& localDigest) {
  std::vector<UpdateAction> plan;
  for (const FileEntry& e : platform.files) {
    const std::string h = localDigest(e.path);
    // Digests are compared as text, and the manifest's are lower-case hex, so localDigest must
    // return that form as well.
    if (h == e.sha512) continue;
    UpdateAction step{&e, false, e.url, e.packed};
    if (!h.empty()) {
      for (const Patch& p : e.patches) {
        // Just patches made from the local content count, and the smallest wins: with packed 900
        // and matching patches of 300 and 200, the step takes 200. On a tie the earlier choice
        // stays, so a patch as large as the full download is not used.
        if (p.from == h && p.size < step.bytes) step = UpdateAction{&e, true, p.url, p.size};
      }
    }
    plan.push_back(std::move(step));
  }
  return plan;
}

}  // namespace update
}  // namespace quor
