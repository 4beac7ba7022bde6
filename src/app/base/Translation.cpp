/*
 * Finds the English wording for German interface texts, using the German text itself as the key
 * and falling back to it when no row fits. applyUiLanguage sets one process-wide flag that the tr
 * functions read on each call, so a switch shows from the next lookup on. tr looks up whole texts
 * in a hash table; trMessage also tries the rows with "{}" fields, matched piece by piece.
 * trColumn, trCount and trCounts try a prefixed key first and then fall back to tr.
 */
#include "app/base/Translation.h"

#include "app/base/Log.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quor {

namespace {

// German until applyUiLanguage says otherwise. Relaxed reads suffice because the flag guards no
// other data.
std::atomic<bool> germanUi{true};

using Map = std::unordered_map<std::string_view, const char*>;

// Built on the first English lookup and never changed afterwards, so readers
// on any thread need no lock.
const Map& table() {
  // Never freed, so lookups still work while other statics are destroyed at exit. The keys are
  // views, so the text of the rows must live as long as the process.
  static const Map* map = [] {
    auto rows = translationRows();
    auto extra = extraTranslationRows();
    auto* m = new Map;
    m->max_load_factor(1.0f);
    m->reserve(rows.size() + extra.size());
    // emplace keeps an existing key, so these rows also win over the extra ones; swapping the two
    // loops would change which translation is used.
    for (const TranslationRow& r : rows) m->emplace(r.german, r.english);  // first row wins
    for (const TranslationRow& r : extra) m->emplace(r.german, r.english);
    return m;
  }();
  return *map;
}

// A row whose German side has "{}" fields, cut at them: n fields, n + 1 pieces.
struct PatternRow {
  std::vector<std::string_view> pieces;
  const char* english;
};

const std::vector<PatternRow>& patternRows() {
  static const std::vector<PatternRow>* list = [] {
    auto* out = new std::vector<PatternRow>;
    auto add = [&](std::span<const TranslationRow> rows) {
      for (const TranslationRow& r : rows) {
        // Rows without a field are left to the hash table. Each list of pieces therefore has at
        // least two entries, which englishMessage relies on when it starts matching at piece 1.
        if (r.german.find("{}") == std::string_view::npos) continue;
        PatternRow p;
        p.english = r.english;
        std::string_view rest = r.german;
        // "A {} B {}" is cut into "A ", " B " and an empty last piece, which lets the last field
        // run to the end of the text.
        for (size_t at; (at = rest.find("{}")) != std::string_view::npos; rest.remove_prefix(at + 2))
          p.pieces.push_back(rest.substr(0, at));
        p.pieces.push_back(rest);
        out->push_back(std::move(p));
      }
    };
    add(translationRows());
    add(extraTranslationRows());
    return out;
  }();
  return *list;
}

// Whether `text` from `pos` on reads as the pieces from `piece` on with a
// field before each of them; the fields found go to `fields`. Every place a
// piece occurs is tried, so a field may itself hold the piece's text.
bool matchPieces(const std::vector<std::string_view>& pieces, size_t piece, std::string_view text, size_t pos,
                 std::vector<std::string_view>& fields) {
  const std::string_view want = pieces[piece];
  // The last piece must stand at the very end, and the size test keeps it from overlapping what is
  // already matched. With the pieces "Datei " and " fehlt", the text "Datei a fehlt fehlt" gives
  // the field "a fehlt".
  if (piece + 1 == pieces.size()) {
    if (text.size() - pos < want.size() || text.substr(text.size() - want.size()) != want) return false;
    fields.push_back(text.substr(pos, text.size() - want.size() - pos));
    return true;
  }
  for (size_t at = text.find(want, pos); at != std::string_view::npos; at = text.find(want, at + 1)) {
    fields.push_back(text.substr(pos, at - pos));
    if (matchPieces(pieces, piece + 1, text, at + want.size(), fields)) return true;
    // Takes back this try's field before the next place is tried, so fields holds just the current
    // attempt.
    fields.pop_back();
  }
  return false;
}

// Tries an exact row first, then the pattern rows in table order, the first match winning. A field
// may itself be a translatable message, so each is translated the same way.
std::string englishMessage(std::string_view german, int depth) {
  if (auto en = findTranslation(german)) return *en;
  // Bounds the recursion, since a pattern with little fixed text could match its own fields over
  // and over. Patterns apply at depths 0 to 3; at depth 4 only an exact row does.
  if (depth > 3) return std::string(german);
  for (const PatternRow& p : patternRows()) {
    const std::string_view head = p.pieces.front();
    if (german.size() < head.size() || german.substr(0, head.size()) != head) continue;
    std::vector<std::string_view> fields;
    if (!matchPieces(p.pieces, 1, german, head.size(), fields)) continue;
    std::vector<std::string> parts;
    parts.reserve(fields.size());
    for (std::string_view f : fields) parts.push_back(englishMessage(f, depth + 1));
    return detail::formatFields(p.english, parts.data(), parts.size());
  }
  return std::string(german);
}

}  // namespace

bool uiIsGerman() { return germanUi.load(std::memory_order_relaxed); }

bool localeIsGerman(std::string_view value) { return value.starts_with("de"); }

bool systemLanguageIsGerman() {
  // The POSIX order of precedence for messages; an empty value counts as unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // The first variable that is set and not empty decides alone: with LC_ALL "en_US" and LANG
    // "de_DE" the answer is false.
    if (v && *v) return localeIsGerman(v);
  }
  return false;
}

void applyUiLanguage(int language) {
  switch (language) {
    case 0: germanUi.store(systemLanguageIsGerman()); break;
    case 1: germanUi.store(true); break;
    case 2: germanUi.store(false); break;
    // Any other number leaves the current language as it is.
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

std::string trMessage(std::string_view german) {
  if (uiIsGerman()) return std::string(german);
  return englishMessage(german, 0);
}

std::string trColumn(const char* header) {
  if (!header) return {};
  if (uiIsGerman()) return header;
  // The prefix lets a column header have its own English wording where the same German word is
  // translated differently elsewhere.
  std::string key = "Spalte|";
  key += header;
  if (auto en = findTranslation(key)) return *en;
  return tr(header);
}

namespace {

// The count row `key` in the interface language.
std::optional<const char*> countForm(const std::string& key) {
  if (!uiIsGerman()) return findTranslation(key);
  static const Map* german = [] {
    auto* m = new Map;
    // In these rows the english member holds the German singular form, as both tables share one
    // row type.
    for (const TranslationRow& r : germanCountRows()) m->emplace(r.german, r.english);
    return m;
  }();
  auto it = german->find(key);
  if (it == german->end()) return std::nullopt;
  return it->second;
}

}  // namespace

const char* trCount(const char* german, long long count) {
  if (!german) return "";
  // Only exactly 1 takes the special form; 0 and negative counts use the general text.
  if (count != 1) return tr(german);
  if (auto form = countForm(std::string("1|") + german)) return *form;
  return tr(german);
}

const char* trCounts(const char* german, long long first, long long second) {
  if (!german) return "";
  if (first != 1 && second != 1) return tr(german);
  // Each count is marked "1" or "n" in order: 1 and 5 look up "1,n|" plus the text, 5 and 1 look
  // up "n,1|" plus the text. "n,n|" can't arise, as that case has returned above.
  std::string key = first == 1 ? "1," : "n,";
  key += second == 1 ? "1|" : "n|";
  key += german;
  if (auto form = countForm(key)) return *form;
  return tr(german);
}

}  // namespace quor
