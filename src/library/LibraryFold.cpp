// Letter folding for searches over the library: the phone's search and the
// library window fold alike. ASCII and the Latin letters up to U+017F go
// through the tables below; the letters of every other script go, a run of
// them at a time, through libunistring's full case folding, composed (NFC)
// so that a letter written with combining marks folds as its composed form;
// then Greek letters drop their marks and ё becomes е.
#include "library/LibraryFold.h"

#include "library/Library.h"

#include <unicase.h>
#include <unictype.h>
#include <uninorm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace quor {

namespace {

// U+00C0 .. U+017F: the base letter; '*' letters become two letters, a blank
// is a separator. The umlauts are decided before the table is read.
constexpr std::string_view kLatinBase =
    "aaaaaa*ceeeeiiiidnooooo ouuuuyt*"
    "aaaaaa*ceeeeiiiidnooooo ouuuuyty"
    "aaaaaaccccccccddddeeeeeeeeeegggg"
    "gggghhhhiiiiiiiiiiiijjkkklllllll"
    "lllnnnnnnnnnoooooo**rrrrrrssssss"
    "ssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

// ASCII: the folded letter or digit, 1 for a separator, 0 for the dropped
// apostrophes and for "&", which becomes a word.
constexpr auto kAscii = [] {
  std::array<char, 128> t{};
  for (int c = 0; c < 128; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) t[c] = static_cast<char>(c);
    else if (c >= 'A' && c <= 'Z') t[c] = static_cast<char>(c - 'A' + 'a');
    else if (c == '\'' || c == '`' || c == '&') t[c] = 0;
    else t[c] = 1;
  }
  return t;
}();

inline void separator(std::string& out) {
  if (!out.empty() && out.back() != ' ') out += ' ';
}

inline void foldAscii(uint32_t c, std::string& out) {
  const char m = kAscii[c];
  if (m > 1) {
    out += m;
  } else if (m == 1) {
    separator(out);
  } else if (c == '&') {
    separator(out);
    out += "and ";
  }
}

// Letters of other scripts (and signs beyond the punctuation block) are
// folded by the Unicode library; everything else by the Latin rules.
inline bool beyondLatin(uint32_t cp) { return cp >= 0x180 && (cp < 0x2000 || cp > 0x206F); }

// A code point that is a character at all: no surrogate, nothing beyond
// U+10FFFF. Other values a lenient decoding yields keep their bytes.
inline bool isScalar(uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// One character below U+0180 or of the punctuation block U+2000..U+206F;
// true for an umlaut.
inline bool foldLatin(uint32_t cp, bool expand, std::string& out) {
  if (cp < 0x80) {
    foldAscii(cp, out);
    return false;
  }
  if (cp == 0xB4 || cp == 0x2018 || cp == 0x2019) return false;
  if (cp < 0xC0 || cp >= 0x180) {
    separator(out);
    return false;
  }
  switch (cp) {
    case 0xC4: case 0xE4: out += expand ? "ae" : "a"; return true;
    case 0xD6: case 0xF6: out += expand ? "oe" : "o"; return true;
    case 0xDC: case 0xFC: out += expand ? "ue" : "u"; return true;
    case 0xC6: case 0xE6: out += "ae"; return false;
    case 0x152: case 0x153: out += "oe"; return false;
    case 0xDF: out += "ss"; return false;
    default: break;
  }
  const char base = kLatinBase[cp - 0xC0];
  if (base == ' ') separator(out);
  else out += base;
  return false;
}

void appendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// A folded character: what case folding gives below U+0180 (the K of the
// Kelvin sign, the å of the Ångström sign, the ss of ẞ) still takes the Latin
// rules, so that it folds as the letter typed directly does.
inline bool foldFolded(uint32_t cp, bool expand, std::string& out) {
  if (beyondLatin(cp)) {
    appendUtf8(cp, out);
    return false;
  }
  return foldLatin(cp, expand, out);
}

inline bool isGreek(uint32_t cp) { return (cp >= 0x370 && cp <= 0x3FF) || (cp >= 0x1F00 && cp <= 0x1FFF); }

// A Greek letter without its accents, breathings and dialytika (ά and ϊ read
// α and ι), as Greek is typed without them; a sign whose decomposition is no
// Greek letter with marks stays as it is.
uint32_t bareGreek(uint32_t cp) {
  uint32_t base = cp;
  uint32_t parts[UC_DECOMPOSITION_MAX_LENGTH];
  for (int depth = 0; depth < 4; ++depth) {
    const int n = uc_canonical_decomposition(base, parts);
    if (n <= 0) break;
    for (int k = 1; k < n; ++k) {
      if (uc_combining_class(parts[k]) == 0) return cp;
    }
    base = parts[0];
  }
  return base >= 0x370 && base <= 0x3FF ? base : cp;
}

// The case-folded, composed characters of a run: Greek loses its marks, and
// ё reads е as Russian is often written.
bool foldFoldedRun(const uint32_t* folded, size_t length, bool expand, std::string& out) {
  bool umlaut = false;
  bool afterGreek = false;
  for (size_t k = 0; k < length; ++k) {
    uint32_t cp = folded[k];
    if (afterGreek && uc_combining_class(cp) != 0) continue;  // a mark no composed letter has
    afterGreek = isGreek(cp);
    if (afterGreek) cp = bareGreek(cp);
    else if (cp == 0x451) cp = 0x435;
    umlaut = foldFolded(cp, expand, out) || umlaut;
  }
  return umlaut;
}

bool foldRun(const std::vector<uint32_t>& run, bool expand, std::string& out) {
  uint32_t buffer[128];
  size_t length = std::size(buffer);
  uint32_t* folded = u32_casefold(run.data(), run.size(), nullptr, UNINORM_NFC, buffer, &length);
  if (!folded) {
    // Only when memory runs out: the characters as they stand.
    return foldFoldedRun(run.data(), run.size(), expand, out);
  }
  const bool umlaut = foldFoldedRun(folded, length, expand, out);
  if (folded != buffer) std::free(folded);
  return umlaut;
}

struct Decoded {
  uint32_t cp;
  size_t length;
};

// Lenient decoding of the character at `i` (its first byte is 0x80 or
// above): a broken sequence leaves its lead byte as a character of its own
// value.
inline Decoded decodeAt(const unsigned char* s, size_t n, size_t i) {
  const unsigned char b = s[i];
  const size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= n) return {b, 1};
  uint32_t v = b & (extra == 1 ? 0x1Fu : extra == 2 ? 0x0Fu : 0x07u);
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char c = s[i + k];
    if ((c & 0xC0) != 0x80) return {b, 1};
    v = (v << 6) | (c & 0x3Fu);
  }
  return {v, extra + 1};
}

struct RunStart {
  size_t at;          // where its first character starts in the text
  size_t length;      // its bytes
  uint32_t cp;        // and its code point
  bool afterLatin;    // right after a character above ASCII that the Latin rules folded:
  uint32_t latinCp;   // that one,
  size_t latinOut;    // and the length of the output before it
};

// Folds the run of characters beyond Latin that begins at `from`; returns
// where it ends. Kept out of the loop over ASCII and Latin letters, which
// stays small that way.
[[gnu::noinline]] size_t foldOtherScripts(const unsigned char* s, size_t n, const RunStart& from, bool expand,
                                          std::string& out, bool& umlaut) {
  thread_local std::vector<uint32_t> run;
  run.clear();
  // A combining mark composes with the letter before it: that letter's
  // folded form is taken back and the letter joins the run.
  if (from.at > 0 && uc_combining_class(from.cp) != 0) {
    const unsigned char last = s[from.at - 1];
    if (last < 0x80 && kAscii[last] > 1 && !out.empty()) {
      out.pop_back();  // the one letter or digit it wrote
      run.push_back(last);
    } else if (from.afterLatin) {
      out.resize(from.latinOut);
      run.push_back(from.latinCp);
    }
  }
  run.push_back(from.cp);
  size_t i = from.at + from.length;
  while (i < n && s[i] >= 0x80) {
    const Decoded next = decodeAt(s, n, i);
    if (!beyondLatin(next.cp) || !isScalar(next.cp)) break;
    run.push_back(next.cp);
    i += next.length;
  }
  umlaut = foldRun(run, expand, out) || umlaut;
  return i;
}

}  // namespace

bool foldAppend(std::string_view text, bool expand, std::string& out) {
  bool umlaut = false;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  // The last character above ASCII that the Latin rules folded: where it
  // ended in the text, its code point and the length of `out` before it. A
  // combining mark right after it (or after an ASCII letter) composes with
  // it, so its folded form is taken back and it joins the run.
  size_t latinEnd = 0;
  uint32_t latinCp = 0;
  size_t latinOut = 0;
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      const char m = kAscii[b];
      if (m > 1) {
        out += m;
      } else if (m == 1) {
        separator(out);
      } else if (b == '&') {
        separator(out);
        out += "and ";
      }
      continue;
    }
    const Decoded d = decodeAt(s, n, i);
    const size_t start = i;
    i += d.length;
    if (!beyondLatin(d.cp)) {
      // An overlong form of an ASCII character folds like the character.
      latinEnd = i;
      latinCp = d.cp;
      latinOut = out.size();
      umlaut = foldLatin(d.cp, expand, out) || umlaut;
      continue;
    }
    if (!isScalar(d.cp)) {
      out.append(text.substr(start, d.length));
      continue;
    }
    const RunStart from{start, d.length, d.cp, latinEnd == start, latinCp, latinOut};
    i = foldOtherScripts(s, n, from, expand, out, umlaut);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return umlaut;
}

std::string foldFields(const FieldTexts& fields) {
  // Built in buffers of the thread and copied once at its size: a library
  // of 100,000 tracks is folded without leaving a freed block per track.
  thread_local std::string out;
  thread_local std::string one;
  out.clear();
  bool umlaut = false;
  // Each field on its own: a field's leading separator must not follow the
  // line break before it.
  for (std::string_view f : fields) {
    one.clear();
    umlaut = foldAppend(f, false, one) || umlaut;
    out += one;
    out += '\n';
  }
  if (umlaut) {
    for (std::string_view f : fields) {
      one.clear();
      foldAppend(f, true, one);
      out += one;
      out += '\n';
    }
  }
  return std::string(out);
}

FoldedFields splitFolded(std::string_view folded) {
  FoldedFields out;
  size_t at = 0;
  for (FieldTexts* forms : {&out.plain, &out.expanded}) {
    if (at >= folded.size()) {
      out.expanded = out.plain;
      break;
    }
    for (std::string_view& f : *forms) {
      size_t end = folded.find('\n', at);
      if (end == std::string_view::npos) end = folded.size();
      f = folded.substr(at, end - at);
      at = std::min(end + 1, folded.size());
    }
  }
  return out;
}

bool containsIgnoringSpaces(std::string_view text, std::string_view word) {
  if (word.empty()) return true;
  for (size_t i = text.find(word[0]); i != std::string_view::npos; i = text.find(word[0], i + 1)) {
    size_t j = i, k = 0;
    while (k < word.size() && j < text.size()) {
      if (text[j] == ' ') {
        ++j;
        continue;
      }
      if (text[j] != word[k]) break;
      ++j;
      ++k;
    }
    if (k == word.size()) return true;
  }
  return false;
}

std::string foldForSearch(std::string_view text, bool expandUmlauts) {
  std::string out;
  out.reserve(text.size());
  foldAppend(text, expandUmlauts, out);
  return out;
}

// The track records are folded here, beside the folding, so that what
// uses the folding alone needs no more of the library.
std::string foldTrack(const LibraryTrack& track) {
  const std::string_view fileName = track.path.fileNameText();
  const std::string title = track.displayTitle();
  const TrackTags& t = track.tags;
  return foldFields({title, t.artist, t.album, t.albumArtist, t.genre, fileName});
}

std::shared_ptr<const std::string> foldTrackShared(const LibraryTrack& track) {
  return std::make_shared<const std::string>(foldTrack(track));
}

std::string_view foldedOf(const LibraryTrack& track, std::string& scratch) {
  if (track.folded) return *track.folded;
  scratch = foldTrack(track);
  return scratch;
}

void prepareSearch(std::vector<LibraryTrack>& tracks) {
  for (LibraryTrack& t : tracks) {
    if (!t.folded) t.folded = foldTrackShared(t);
  }
}

}  // namespace quor
