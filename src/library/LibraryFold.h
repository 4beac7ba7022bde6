// Letter folding for searches over the library, shared by the phone's search
// and the library window: lower-case ASCII letters and digits, accents and
// marks of Latin letters gone (Tromsø reads tromso, Über uber), every other
// sign a single space; no leading, trailing or double spaces. Letters of the
// other scripts lose their case (Кукушка reads кукушка); Greek letters lose
// their accents and dialytika as well (Θάλασσα reads θαλασσα, Ϊ ι) and ё
// reads е, as those scripts are typed; other marks stay. A text written with
// combining marks folds as its composed form does.
#pragma once

#include <string>
#include <string_view>

namespace quor {

// Umlauts as the bare vowel, or with `expandUmlauts` as vowel + e.
std::string foldForSearch(std::string_view text, bool expandUmlauts);
// Appends the folded text to `out`; true when an umlaut letter was met (only
// then do the two forms differ).
bool foldAppend(std::string_view text, bool expandUmlauts, std::string& out);

}  // namespace quor
