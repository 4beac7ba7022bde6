// Letter folding for searches over the library, shared by the phone's search
// and the library window: lower-case ASCII letters and digits, accents and
// marks of Latin letters gone (Tromsø reads tromso, Über uber), every other
// sign a single space; no leading, trailing or double spaces. Letters of the
// other scripts lose their case (Кукушка reads кукушка); Greek letters lose
// their accents and dialytika as well (Θάλασσα reads θαλασσα, Ϊ ι) and ё
// reads е, as those scripts are typed; other marks stay. A text written with
// combining marks folds as its composed form does.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quor {

// Umlauts as the bare vowel, or with `expandUmlauts` as vowel + e.
std::string foldForSearch(std::string_view text, bool expandUmlauts);
// Appends the folded text to `out`; true when an umlaut letter was met (only
// then do the two forms differ).
bool foldAppend(std::string_view text, bool expandUmlauts, std::string& out);

// The searched fields of a track, folded once when the library changes so
// that a search only scans prepared text.
enum FoldedField : size_t {
  kFoldedTitle,  // the display title
  kFoldedArtist,
  kFoldedAlbum,
  kFoldedAlbumArtist,
  kFoldedGenre,
  kFoldedFileName,
  kFoldedFieldCount
};
using FieldTexts = std::array<std::string_view, kFoldedFieldCount>;

// Each field's folded form followed by '\n'; then, only when an umlaut was
// met, each field's form with umlauts written out, followed by '\n'. A
// folded search text never holds '\n', so what it finds lies in one field.
std::string foldFields(const FieldTexts& fields);

struct FoldedFields {
  FieldTexts plain;
  FieldTexts expanded;  // the plain forms when the track has no umlaut
};
// The fields of a text foldFields made.
FoldedFields splitFolded(std::string_view folded);

// Whether `word` (without spaces) occurs in `text` when the spaces of the
// text are left out, inside one line of it.
bool containsIgnoringSpaces(std::string_view text, std::string_view word);

}  // namespace quor
