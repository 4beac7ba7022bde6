// Small text and number helpers shared by every subsystem. All texts are
// byte strings (UTF-8 where they are text at all).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// Well-formed UTF-8 throughout (no overlong forms, surrogates or code points
// above U+10FFFF).
bool isValidUtf8(std::string_view text);
// The text with every byte that is not part of a well-formed UTF-8
// character replaced by U+FFFD; valid text comes back unchanged.
std::string replaceInvalidUtf8(std::string_view text);
// The text itself when it is valid UTF-8; otherwise the whole text read as
// ISO-8859-1 and converted to UTF-8 (never partly converted).
std::string sanitizeUtf8(std::string_view text);
// A text from outside made fit for one line of the log or the screen: CR, LF,
// TAB and the separators U+2028 and U+2029 become one blank each (CR LF
// together one), every other control character (C0, DEL and, in UTF-8,
// U+0080 to U+009F, the bidirectional controls U+202A to U+202E and U+2066
// to U+2069, and U+FEFF) is dropped. Terminal escapes and bells from a
// server must not reach the log or stderr raw, nor a reversing override the
// screen.
std::string withoutControlChars(std::string_view text);
// The length of the longest prefix of `text` of at most `bytes` bytes that
// ends on a character boundary (a character is never cut in half).
size_t utf8PrefixLength(std::string_view text, size_t bytes);

// A-Z become a-z; every other byte stays (file extensions, header names,
// URL schemes: the ASCII letters are all that matter there).
std::string asciiLower(std::string_view text);
// Equal when lower-cased that way.
bool equalsNoCase(std::string_view a, std::string_view b);

// The parts one after another with `separator` between each two.
std::string joinTexts(const std::vector<std::string>& parts, std::string_view separator);

// Percent-encodes everything but A-Z a-z 0-9 - . _ ~ (a blank is %20).
std::string urlEncode(std::string_view text);
// Decodes every "%XX" (either letter case); a "%" without two hexadecimal
// digits stays as it is. With plusIsSpace (query strings and forms) a "+"
// becomes a blank.
std::string percentDecode(std::string_view text, bool plusIsSpace = false);
// 0-15 for 0-9, a-f, A-F; -1 for any other byte.
int hexDigitValue(char c);

// base64url ("-" and "_" for 62 and 63) without padding.
std::string base64UrlEncode(const uint8_t* data, size_t size);
inline std::string base64UrlEncode(const std::vector<uint8_t>& bytes) {
  return base64UrlEncode(bytes.data(), bytes.size());
}
// How base64Decode reads its text.
enum class Base64Text {
  // Keys, tokens and sealed frames: either alphabet ("+/" or "-_"), "=" only
  // at the end; nothing for any other character or a length of 1 mod 4.
  Strict,
  // As MIME reads it (pictures in tags): the standard alphabet, every other
  // character (line breaks, padding, anything) skipped; never nothing.
  Mime,
};
// The bytes the text codes; low bits left over at the end are ignored.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text, Base64Text form = Base64Text::Strict);

// The host of a web address as a user should read it: what lies between
// "://" and the next "/", "?" or "#", with any user name or password before
// an "@" left out (never shown); the port stays. Without "://" the text
// counts from its start.
std::string urlHost(std::string_view url);

// Space, tab, CR and LF.
bool isAsciiBlank(char c);
// The text without such blanks at either end.
std::string_view trimAsciiBlanks(std::string_view text);
// White space as the C locale's isspace has it: the four blanks, VT and FF.
bool isAsciiSpace(char c);

// Whole-text decimal numbers in the classic locale: optional sign, digits with
// an optional point and fraction, optional exponent. No blanks, no words, no
// hexadecimal; out of range or not finite fails. The target is untouched on
// failure.
bool parseDouble(std::string_view text, double& out);
bool parseFloat(std::string_view text, float& out);

}  // namespace quor
