// Letter folding for searches over the library: the phone's search and the
// library window fold alike.
#include "library/LibraryFold.h"

#include <array>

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

}  // namespace

bool foldAppend(std::string_view text, bool expand, std::string& out) {
  bool umlaut = false;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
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
    // Lenient decoding: a broken sequence leaves its lead byte as a
    // character of its own value.
    uint32_t cp = b;
    size_t len = 1;
    const size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra > 0 && i + extra < n) {
      uint32_t v = b & (extra == 1 ? 0x1Fu : extra == 2 ? 0x0Fu : 0x07u);
      bool ok = true;
      for (size_t k = 1; k <= extra; ++k) {
        const unsigned char c = s[i + k];
        if ((c & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        v = (v << 6) | (c & 0x3Fu);
      }
      if (ok) {
        cp = v;
        len = extra + 1;
      }
    }
    const std::string_view original = text.substr(i, len);
    i += len;

    if (cp < 0x80) {
      // An overlong form of an ASCII character folds like the character.
      const char m = kAscii[cp];
      if (m > 1) {
        out += m;
      } else if (m == 1) {
        separator(out);
      } else if (cp == '&') {
        separator(out);
        out += "and ";
      }
      continue;
    }
    if (cp == 0xB4 || cp == 0x2018 || cp == 0x2019) continue;
    if (cp < 0xC0 || (cp >= 0x2000 && cp <= 0x206F)) {
      separator(out);
      continue;
    }
    if (cp >= 0x180) {
      out += original;
      continue;
    }
    switch (cp) {
      case 0xC4: case 0xE4: umlaut = true; out += expand ? "ae" : "a"; continue;
      case 0xD6: case 0xF6: umlaut = true; out += expand ? "oe" : "o"; continue;
      case 0xDC: case 0xFC: umlaut = true; out += expand ? "ue" : "u"; continue;
      case 0xC6: case 0xE6: out += "ae"; continue;
      case 0x152: case 0x153: out += "oe"; continue;
      case 0xDF: out += "ss"; continue;
      default: break;
    }
    const char base = kLatinBase[cp - 0xC0];
    if (base == ' ') separator(out);
    else out += base;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return umlaut;
}

std::string foldForSearch(std::string_view text, bool expandUmlauts) {
  std::string out;
  out.reserve(text.size());
  foldAppend(text, expandUmlauts, out);
  return out;
}

}  // namespace quor
