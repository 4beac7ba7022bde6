// Interface texts are written in German; tr gives the text to show in the
// current interface language. Log lines follow it too (Log.h).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor {

// One row of the built-in German-to-English table.
struct TranslationRow {
  std::string_view german;  // matched byte for byte
  const char* english;      // zero-terminated UTF-8, lives for the whole process
};

// The table in its fixed order; a German text that occurs twice counts with
// its first row.
std::span<const TranslationRow> translationRows();
// This program's own rows beside that table (messages it does not hold);
// looked up after it, so a German text in both keeps the table's row.
std::span<const TranslationRow> extraTranslationRows();

// True while the interface speaks German (the start value, so that texts shown
// before the language is applied are German). Safe on any thread.
bool uiIsGerman();

// Sets the interface language from the setting `language`: 1 German,
// 2 English, 0 from the locale environment (LC_ALL, then LC_MESSAGES, then
// LANG: German when the first one set starts with "de"). Any other value
// leaves the language as it is.
void applyUiLanguage(int language);

// Whether a locale value names German ("de", "de_AT.UTF-8", ...).
bool localeIsGerman(std::string_view localeValue);
// The locale environment's answer as applyUiLanguage(0) uses it.
bool systemLanguageIsGerman();

// The text to show for a German interface text: the argument itself while the
// interface is German or when the table has no row for it, else the English
// text of the row. Never allocates; the result lives as long as the argument
// or the process. A null argument gives "".
const char* tr(const char* german);

// The text to show for a finished message that was built in German from a
// pattern with "{}" fields (the way messages are also logged): the row of the
// whole text when there is one, else the first row whose German pattern
// matches it, its English pattern filled with the matched parts (a part that
// is itself such a message shown in its English form). The text itself while
// the interface is German or when nothing matches.
std::string trMessage(std::string_view german);

// A column header: the "Spalte|<header>" row when there is one (a header may
// need another word than the same text elsewhere), else tr of the header.
std::string trColumn(const char* header);

// The German forms of counts of one, keyed like the count rows of the extra
// rows ("1|Alben" says "Album").
std::span<const TranslationRow> germanCountRows();

// A text that counts `count` things: when the count is one, the "1|<text>"
// row of the interface language ("1 track", not "1 tracks"; "1 Album", not
// "1 Alben"), else tr of the text. A text without such a row ("1 Titel",
// "2 Titel") is tr of the text whatever the count.
const char* trCount(const char* german, long long count);
// The same for a text with two counts: the row "<a>,<b>|<text>", where a and
// b are "1" for a count of one and "n" for any other ("1,n|" for "1 of 5
// tracks has"), when either count is one and the row exists.
const char* trCounts(const char* german, long long first, long long second);

// The English text of the row for `german` (the table, then the extra rows),
// whatever the interface language.
std::optional<const char*> findTranslation(std::string_view german);

}  // namespace quor
