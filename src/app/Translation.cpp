#include "app/Translation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace quor {

namespace {

std::atomic<bool> germanUi{true};

using Map = std::unordered_map<std::string_view, const char*>;

// Built on the first English lookup and never changed afterwards, so readers
// on any thread need no lock.
const Map& table() {
  static const Map* map = [] {
    auto rows = translationRows();
    auto extra = extraTranslationRows();
    auto* m = new Map;
    m->max_load_factor(1.0f);
    m->reserve(rows.size() + extra.size());
    for (const TranslationRow& r : rows) m->emplace(r.german, r.english);  // first row wins
    for (const TranslationRow& r : extra) m->emplace(r.german, r.english);
    return m;
  }();
  return *map;
}

}  // namespace

bool uiIsGerman() { return germanUi.load(std::memory_order_relaxed); }

bool localeIsGerman(std::string_view value) { return value.starts_with("de"); }

bool systemLanguageIsGerman() {
  // The POSIX order of precedence for messages; an empty value counts as unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return localeIsGerman(v);
  }
  return false;
}

void applyUiLanguage(int language) {
  switch (language) {
    case 0: germanUi.store(systemLanguageIsGerman()); break;
    case 1: germanUi.store(true); break;
    case 2: germanUi.store(false); break;
    default: break;
  }
}

std::optional<const char*> findTranslation(std::string_view german) {
  const Map& m = table();
  auto it = m.find(german);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

const char* tr(const char* german) {
  if (!german) return "";
  if (uiIsGerman()) return german;
  if (auto en = findTranslation(german)) return *en;
  return german;
}

std::string trColumn(const char* header) {
  if (!header) return {};
  if (uiIsGerman()) return header;
  std::string key = "Spalte|";
  key += header;
  if (auto en = findTranslation(key)) return *en;
  return tr(header);
}

}  // namespace quor
