/*
 * Checks, cleans, encodes and decodes byte strings and parses numbers, keeping no state between
 * calls. utf8CharLength is the one UTF-8 decoder: isValidUtf8 and replaceInvalidUtf8 walk a text
 * with it, and sanitizeUtf8 lets that check decide whether to convert. A number passes
 * plainDecimal first and from_chars second; magnitudeBelowOne then settles only what from_chars
 * called out of range. Letters, digits and blanks are compared as ASCII bytes, so the process
 * locale has no influence on a result.
 */
#include "app/base/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quor {

namespace {

// The length of the well-formed UTF-8 character at `i` (1 to 4), or 0 when
// the byte there starts none: overlong forms, surrogates and code points
// above U+10FFFF are not well formed.
size_t utf8CharLength(std::string_view t, size_t i) {
  // The caller keeps i below t.size(), since p[i] is read without a check. Unsigned bytes matter:
  // a signed char above 0x7F would turn negative and upset the comparisons.
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const size_t n = t.size();
  const unsigned c = p[i];
  if (c < 0x80) return 1;
  size_t len;
  unsigned cp;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // Written as n - i so that nothing can overflow; a character cut off by the end of the text
  // counts as malformed.
  if (len > n - i) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned b = p[i + k];
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. E2 82 AC starts with cp 2, becomes 2 * 64 + 2 = 130,
    // then 130 * 64 + 44 = 8364, which is U+20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The smallest code point that needs each length, indexed by len. C0 AF decodes to 0x2F, below
  // the 0x80 for two bytes, and is refused as overlong.
  static const unsigned minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimum[len]) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  if (cp > 0x10FFFF) return 0;
  return len;
}

// Checks the grammar strictly before from_chars sees the text, which would
// otherwise also take "inf", "nan" and hexadecimal forms.
bool plainDecimal(std::string_view t) {
  size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the point are enough, so "5." and ".5" pass while "." and "+" fail.
  if (digits == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++exp;
    // An "e" must be followed by a digit. from_chars alone would stop before it and read "1e" as
    // 1.
    if (exp == 0) return false;
  }
  return i == n;
}

// For a grammatically plain decimal that from_chars called out of range: true
// when its magnitude is below 1, so the range was left at the small end. The
// nearest value is then a (signed) zero; above 1 it is an overflow.
bool magnitudeBelowOne(std::string_view t) {
  // Views the number as 0.d... times 10^order, with d the first non-zero digit, so it is below 1
  // exactly when order is 0 or less. "12e-400" gives 2 - 400 = -398 (true), "123e400" gives 3 +
  // 400 = 403 (false).
  size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  long long order = 0;  // decimal position of the first non-zero digit
  bool seen = false;
  for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i) {
    if (t[i] != '0') seen = true;
    if (seen) ++order;
  }
  if (i < n && t[i] == '.') {
    for (++i; i < n && t[i] >= '0' && t[i] <= '9'; ++i) {
      if (seen) continue;
      // Zeros between the point and the first non-zero digit each lower the order: "0.001" ends at
      // -2.
      if (t[i] != '0') seen = true; else --order;
    }
  }
  if (!seen) return true;
  long long exp = 0;
  bool negative = false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // The cap keeps a very long exponent from overflowing. The loop needs no digit test because
    // plainDecimal has already allowed only digits here.
    for (; i < n; ++i) exp = std::min<long long>(exp * 10 + (t[i] - '0'), 1'000'000'000);
  }
  return order + (negative ? -exp : exp) <= 0;
}

// Range is judged for T itself: "1e39" parses as a double but fails as a float, and "1e-50" is an
// ordinary double but becomes zero as a float.
template <typename T>
bool parseNumber(std::string_view text, T& out) {
  if (text.empty() || !plainDecimal(text)) return false;
  std::string_view body = text;
  // plainDecimal has allowed a single sign, so no second one can follow the "+" removed here.
  if (body.front() == '+') body.remove_prefix(1);  // from_chars takes no '+'
  T value{};
  auto r = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range && magnitudeBelowOne(body)) {
    // Too small for the type: other readers give the nearest value, zero,
    // and a file holding such a number must not be lost over it.
    out = body.front() == '-' ? -T(0) : T(0);
    return true;
  }
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
  if (!std::isfinite(value)) return false;
  // Assigned only after all checks, so a failed call leaves the caller's value as it was.
  out = value;
  return true;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t len = utf8CharLength(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string replaceInvalidUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const size_t len = utf8CharLength(text, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a valid character right after a broken one is kept. E2 82 41
      // becomes two U+FFFD and an "A".
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

namespace {

// The three-byte UTF-8 characters that steer the layout rather than show:
// 1 for the line and paragraph separators (U+2028, U+2029), 2 for the
// bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069) and the byte-order mark U+FEFF; 0 for any other.
int layoutControlAt(std::string_view text, size_t i) {
  // All the characters looked for take three bytes, so a shorter rest holds none and the reads
  // below stay inside the text.
  if (text.size() - i < 3) return 0;
  const auto b0 = static_cast<unsigned char>(text[i]), b1 = static_cast<unsigned char>(text[i + 1]),
             b2 = static_cast<unsigned char>(text[i + 2]);
  if (b0 == 0xEF) return b1 == 0xBB && b2 == 0xBF ? 2 : 0;
  if (b0 != 0xE2) return 0;
  if (b1 == 0x80 && (b2 == 0xA8 || b2 == 0xA9)) return 1;
  if (b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) return 2;
  if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return 2;
  return 0;
}

}  // namespace

std::string withoutControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Goes byte by byte. The bytes tested for (below 0x20, 0x7F, C2, E2, EF) are never continuation
  // bytes, so the inside of a valid longer character can't be mistaken for the start of a control.
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n' || c == '\t') {
      // Skips the LF of a CR LF pair, so the pair gives one blank; a lone CR or LF gives one too.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      continue;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      ++i;  // a C1 control in UTF-8
    } else if (const int layout = layoutControlAt(text, i)) {
      if (layout == 1) out += ' ';  // a line break, as LF
      // Skips two bytes and the loop's own step takes the third.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string sanitizeUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (unsigned char b : text) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // Splits the byte into its top two and low six bits, the two-byte form of U+0080 to U+00FF.
      // E9 (233) gives 0xC0 + 3 = C3 and 0x80 + 41 = A9.
      out.push_back(static_cast<char>(0xC0 + b / 64));
      out.push_back(static_cast<char>(0x80 + b % 64));
    }
  }
  return out;
}

namespace {

// Used instead of tolower, which follows the locale. Bytes above 0x7F come back unchanged, so
// UTF-8 stays intact.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string joinTexts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

std::string urlEncode(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Works on bytes, so a two-byte character becomes two "%XX" groups. They must be unsigned for c
  // >> 4 to stay within the 16 hex digits.
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

size_t utf8PrefixLength(std::string_view text, size_t bytes) {
  if (bytes >= text.size()) return text.size();
  // text[n] is the first byte left out; if it continues a character, the cut lies inside one. For
  // 61 C3 A9 and a limit of 2, text[2] is A9, so n falls to 1 and only the "a" remains.
  size_t n = bytes;
  // Step back over continuation bytes to the lead byte, which is cut too.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  // A single pass: what was decoded is not read again, so "%2541" gives "%41" and not "A".
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (plusIsSpace && c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
               hexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string base64UrlEncode(const uint8_t* data, size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left over gives two characters and two bytes give three, with the missing low bits
  // zero. 4D alone becomes indexes 19 and 16, "TQ".
  if (size - i == 1) {
    const uint32_t v = uint32_t{data[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (size - i == 2) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text, Base64Text form) {
  const bool strict = form == Base64Text::Strict;
  if (strict) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // Tested after the padding is gone. A single character left over carries 6 bits, too few for a
    // byte.
    if (text.size() % 4 == 1) return std::nullopt;
  }
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+' || (strict && c == '-')) v = 62;
    else if (c == '/' || (strict && c == '_')) v = 63;
    else if (strict) return std::nullopt;
    else continue;
    // acc holds the bits not yet written out, bits their number. "TQ" gives 19 * 64 + 16 = 1232
    // with 12 bits; shifting right by 4 writes 77 (4D) and leaves 4 bits.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
      // Drops the bits just written; at most 6 remain, so acc never outgrows 12 bits however long
      // the text is.
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's text and must not outlive it. A text of blanks alone
// gives an empty view.
std::string_view trimAsciiBlanks(std::string_view text) {
  while (!text.empty() && isAsciiBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isAsciiSpace(char c) { return isAsciiBlank(c) || c == '\v' || c == '\f'; }

bool parseDouble(std::string_view text, double& out) { return parseNumber(text, out); }
bool parseFloat(std::string_view text, float& out) { return parseNumber(text, out); }

std::string urlHost(std::string_view url) {
  std::string_view host = url;
  if (const size_t scheme = host.find("://"); scheme != std::string_view::npos) host.remove_prefix(scheme + 3);
  // Cut before the "@" is looked for, so that one in the path or query is not taken for the end of
  // a user name: "a/b@c" gives "a".
  if (const size_t end = host.find_first_of("/?#"); end != std::string_view::npos) host = host.substr(0, end);
  // The last "@" counts, so a password that itself holds one is removed whole: "u:p@q@h" gives
  // "h".
  if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  return std::string(host);
}

}  // namespace quor
