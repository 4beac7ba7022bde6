/*
 * Checks the text helpers with small tables of input and expected output: number parsing, UTF-8
 * repair, control characters, URL and Base64 coding, and trimming. The number parsers report
 * success by their return value and write to the target only then, so refusals are tested with a
 * target set beforehand. Two repairs of broken UTF-8 are told apart: sanitizeUtf8 reads the whole
 * text anew as Latin-1, while replaceInvalidUtf8 exchanges only the broken bytes. Encoders and
 * decoders are also run against each other.
 */
#include "app/base/TextUtil.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace quor;

TEST(ParseDouble, AcceptsPlainDecimals) {
  struct Case { const char* text; double value; };
  for (auto c : {Case{"1.5", 1.5}, {"-2", -2}, {"+3", 3}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000}}) {
    double v = 0;
    EXPECT_TRUE(parseDouble(c.text, v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(ParseDouble, RejectsEverythingElseAndLeavesTarget) {
  // The whole text must be a decimal number. strtod would skip the leading blank, take
  // hexadecimal, inf and nan, and stop quietly before "abc".
  for (const char* t : {"", " 1", "1 ", "1,5", "0x10", "inf", "nan", "1e999", "1.5abc", "+-1", "-", ".", "1e"}) {
    // A value that no text here could produce, so that a write despite the refusal is seen.
    double v = 42;
    EXPECT_FALSE(parseDouble(t, v)) << t;
    EXPECT_EQ(v, 42) << t;
  }
}

TEST(ParseDouble, TooSmallNumbersBecomeZeroTooLargeOnesAreRefused) {
  struct Case { const char* text; double value; };
  // The smallest double above zero is about 4.9e-324. 2e-324 is less than half of that and rounds
  // to zero, while 4.9e-324 itself survives. The last exponent does not fit into 64 bits and must
  // still count as very small.
  for (auto c : {Case{"1e-400", 0.0}, {"-1e-400", -0.0}, {"0.00001e-320", 0.0}, {"2e-324", 0.0},
                 {"4.9e-324", 4.9e-324}, {"1e-99999999999999999999", 0.0}}) {
    double v = 42;
    EXPECT_TRUE(parseDouble(c.text, v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    // Needed besides the comparison above, because -0.0 equals 0.0.
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
  }
  // The size of the exponent alone does not decide: 0.1e310 is 1e309 and overflows, although its
  // first digit is zero.
  for (const char* t : {"1e400", "-1e400", "100000e-5000000000000", "0.1e310"}) {
    double v = 42;
    bool ok = parseDouble(t, v);
    // "100000e-5000000000000" is tiny, the rest overflow.
    EXPECT_EQ(ok, t[0] == '1' && t[1] == '0') << t;
  }
  // Starts at 1 so that the zero proves a write. 1e-50 is an ordinary double but lies below the
  // smallest float.
  float f = 1;
  EXPECT_TRUE(parseFloat("1e-50", f));
  EXPECT_EQ(f, 0.0f);
}

TEST(ParseFloat, RangeOfFloat) {
  float f = 0;
  // The largest float is about 3.4028e38, so 1e39 is refused although a double could hold it.
  EXPECT_FALSE(parseFloat("1e39", f));
  EXPECT_TRUE(parseFloat("3.4e38", f));
}

TEST(ParseDouble, OverlongTextsNeverCrash) {
  double v = 42;
  EXPECT_FALSE(parseDouble(std::string(5000, '9'), v));  // far beyond the double range
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(parseDouble("1" + std::string(300, '0'), v));
  EXPECT_EQ(v, 1e300);
  EXPECT_TRUE(parseDouble("0." + std::string(5000, '3'), v));
  EXPECT_NEAR(v, 1.0 / 3.0, 1e-15);
  EXPECT_FALSE(parseDouble(std::string(5000, '.'), v));
  EXPECT_FALSE(parseDouble(std::string("1\0", 2), v));  // a zero byte is a character that follows
  float f = 1;
  // Sixty nines are about 1e60, which fits a double but not a float; the target stays as it was.
  EXPECT_FALSE(parseFloat(std::string(60, '9'), f));
  EXPECT_EQ(f, 1);
}

namespace {
// Takes ints because values above 0x7F would be a narrowing error in a list of signed char.
// Listing bytes also avoids hex escapes that swallow the letters after them, and keeps zero bytes.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}
}  // namespace

TEST(SanitizeUtf8, ValidTextStaysAsItIs) {
  for (const std::string& t : {std::string(""), std::string("plain ascii"), std::string("Grüße"),
                                std::string("€ and 𝄞"), std::string("a\0b", 3),
                                bytes({0xF4, 0x8F, 0xBF, 0xBF}),   // U+10FFFF, the last code point
                                bytes({0xED, 0x9F, 0xBF}),         // U+D7FF, just below the surrogates
                                bytes({0xEE, 0x80, 0x80})})        // U+E000, just above them
    EXPECT_EQ(sanitizeUtf8(t), t);
}

// One invalid spot changes the reading of the entire text. Bytes below 0x80 stay, and those above
// become two: 0xE9 has the upper bits 3 and the lower six bits 0x29, which gives 0xC3 0xA9.
TEST(SanitizeUtf8, InvalidTextIsReadAsLatin1AsAWhole) {
  struct Case { std::string in; std::string out; };
  const Case cases[] = {
      {bytes({'G', 'r', 0xFC, 0xDF, 'e'}), "Grüße"},
      // One stray é at the end: the correct ü before it becomes two Latin-1 letters.
      {"ü" + bytes({0xE9}), bytes({0xC3, 0x83, 0xC2, 0xBC, 0xC3, 0xA9})},
      {bytes({0xC0, 0xAF}), bytes({0xC3, 0x80, 0xC2, 0xAF})},                          // overlong "/"
      {bytes({0xE0, 0x80, 0xAF}), bytes({0xC3, 0xA0, 0xC2, 0x80, 0xC2, 0xAF})},         // overlong, 3 bytes
      {bytes({0xED, 0xA0, 0x80}), bytes({0xC3, 0xAD, 0xC2, 0xA0, 0xC2, 0x80})},         // surrogate
      {bytes({0xF4, 0x90, 0x80, 0x80}), bytes({0xC3, 0xB4, 0xC2, 0x90, 0xC2, 0x80, 0xC2, 0x80})},  // > U+10FFFF
      {bytes({'a', 0xC3}), bytes({'a', 0xC3, 0x83})},                                   // cut off at the end
      {bytes({0x80}), bytes({0xC2, 0x80})},                                             // lone continuation
      {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),
       bytes({0xC3, 0xB8, 0xC2, 0x88, 0xC2, 0x80, 0xC2, 0x80, 0xC2, 0x80})},            // 5-byte form
      {bytes({0xFF}), bytes({0xC3, 0xBF})},
      {bytes({0xE2, 0x82, 'x'}), bytes({0xC3, 0xA2, 0xC2, 0x82, 'x'})},                 // broken sequence
      {bytes({0, 0xFC}), bytes({0, 0xC3, 0xBC})},                                       // zero byte kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitizeUtf8(c.in), c.out);
    EXPECT_EQ(sanitizeUtf8(c.out), c.out);  // the result is valid UTF-8
  }
  std::string big(100000, static_cast<char>(0xE9));
  // Each of the 100000 bytes grows to two.
  EXPECT_EQ(sanitizeUtf8(big).size(), 200000u);
}

TEST(ReplaceInvalidUtf8, EachBrokenByteBecomesTheReplacementCharacter) {
  const std::string r = bytes({0xEF, 0xBF, 0xBD});  // U+FFFD
  struct Case { std::string in; std::string out; };
  // The count of replacements follows the bytes, not the sequences: the broken E2 82 before "x"
  // gives two of them, and the four bytes above U+10FFFF give four.
  const Case cases[] = {
      {"Grüße € 𝄞", "Grüße € 𝄞"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {bytes({'M', 0xE4, 'r', 'z'}), "M" + r + "rz"},
      {"ü" + bytes({0xE9}), "ü" + r},                 // the good letter before stays
      {bytes({0xC0, 0xAF}), r + r},                     // overlong "/"
      {bytes({0xED, 0xA0, 0x80}), r + r + r},           // surrogate
      {bytes({0xF4, 0x90, 0x80, 0x80}), r + r + r + r}, // above U+10FFFF
      {bytes({'a', 0xC3}), "a" + r},                    // cut off at the end
      {bytes({0xE2, 0x82, 'x'}), r + r + "x"},          // broken sequence
      {bytes({0xF4, 0x8F, 0xBF, 0xBF}), bytes({0xF4, 0x8F, 0xBF, 0xBF})},  // U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replaceInvalidUtf8(c.in), c.out) << c.in;
    EXPECT_TRUE(isValidUtf8(replaceInvalidUtf8(c.in))) << c.in;
    // Ties the two functions together: a text counts as valid exactly when the repair leaves it
    // alone.
    EXPECT_EQ(isValidUtf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(WithoutControlChars, LineBreaksBecomeBlanksOtherControlsGo) {
  // A carriage return with its line feed yields a single blank, and a tab yields one too. Of a
  // terminal sequence only the escape byte goes, so "[31m" remains as text. The literal is split
  // after \x7f because the c would otherwise be read as a further hex digit. An incomplete UTF-8
  // sequence passes through unchanged.
  const struct {
    std::string in, out;
  } cases[] = {
      {"Artist - Title", "Artist - Title"},
      {"Eins\r\nZwei\nDrei\rVier\tF\u00fcnf", "Eins Zwei Drei Vier F\u00fcnf"},
      {"audio/mpeg\x1b[31m\x07", "audio/mpeg[31m"},
      {std::string("a\0b\x7f" "c", 5), "abc"},
      {"x\xc2\x85y\xc2\x9b" "z\xc2\xa0", "xyz\xc2\xa0"},  // C1 controls go, a no-break space stays
      {"\xc3\xa4\xe2\x80\x99", "\xc3\xa4\xe2\x80\x99"},
      // The separators are line breaks; the bidirectional controls and the
      // byte-order mark steer the display and go.
      {"Eins\u2028Zwei\u2029Drei", "Eins Zwei Drei"},
      {"\ufeffgnp.exe\u202e", "gnp.exe"},
      {"a\u202ab\u202bc\u202cd\u202de\u202ef", "abcdef"},
      {"a\u2066b\u2067c\u2068d\u2069e", "abcde"},
      // Their neighbours are ordinary characters.
      {"\u2027\u202f\u2065\u206a\ufefe\ufeff", "\u2027\u202f\u2065\u206a\ufefe"},
      {"cut \xe2\x80", "cut \xe2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(quor::withoutControlChars(c.in), c.out) << c.in;
}

TEST(UrlEncode, UnreservedStayEverythingElseIsEscaped) {
  // The input is a std::string because it may hold a zero byte; the escaped result cannot.
  // Escaping works byte by byte with capital hex digits, so one "ü" becomes two escapes.
  struct Case { std::string in; const char* out; };
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a/b", "a%2Fb"},
      {"a b", "a%20b"},
      {"a&b=c+d", "a%26b%3Dc%2Bd"},
      {"ü", "%C3%BC"},
      {"%", "%25"},
      {"", ""},
      {std::string("\0\xff", 2), "%00%FF"},
      {"?#[]@!$'()*,;:", "%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
  };
  for (const Case& c : cases) EXPECT_EQ(urlEncode(c.in), c.out) << c.in;
}

// Decoding undoes the encoding; malformed escapes stay, and "+" is a blank
// only where asked (query strings), never in file addresses.
TEST(PercentDecode, EscapesMalformedOnesAndPlus) {
  struct Case { std::string in; bool plusIsSpace; std::string out; };
  const Case cases[] = {
      {"a%2Fb%c3%BC", false, "a/b\xc3\xbc"},
      {"1+2", false, "1+2"},
      {"1+2", true, "1 2"},
      {"%zz%4", false, "%zz%4"},
      {"%", false, "%"},
      {"%00", false, std::string(1, '\0')},
      {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(percentDecode(c.in, c.plusIsSpace), c.out) << c.in;
  const std::string all = "?#[]@!$'()*,;: ü/a b+";
  // The encoder writes the plus sign as %2B, so the round trip does not depend on how a bare plus
  // is decoded.
  EXPECT_EQ(percentDecode(urlEncode(all)), all);
}

TEST(TrimAsciiBlanks, SpaceTabCrLfAtBothEndsOnly) {
  EXPECT_EQ(trimAsciiBlanks(" \t\r\na b\r\n\t "), "a b");
  EXPECT_EQ(trimAsciiBlanks("\v x \f"), "\v x \f");  // only the four blanks
  EXPECT_EQ(trimAsciiBlanks(" \t "), "");
  EXPECT_EQ(trimAsciiBlanks(""), "");
}

TEST(Base64, StrictReadsEitherAlphabetAndRefusesTheRest) {
  struct Case {
    std::string text;
    std::optional<std::vector<uint8_t>> bytes;
  };
  // Padding is optional, but nothing may follow it. A single character carries only six bits and
  // cannot make a byte. "QR" carries twelve: the first eight are 0x41 and the last four, 0001, are
  // dropped.
  const std::vector<Case> cases = {
      {"", std::vector<uint8_t>{}},
      {"A", std::nullopt},
      {"QQ", std::vector<uint8_t>{0x41}},
      {"QQ==", std::vector<uint8_t>{0x41}},
      {"QUI", std::vector<uint8_t>{0x41, 0x42}},
      {"-_-_", std::vector<uint8_t>{0xFB, 0xFF, 0xBF}},
      {"+/+/", std::vector<uint8_t>{0xFB, 0xFF, 0xBF}},
      {"QQ=Q", std::nullopt},
      {"Q Q", std::nullopt},
      {"QR", std::vector<uint8_t>{0x41}},  // the leftover low bits are ignored
  };
  for (const Case& c : cases) EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;

  std::vector<uint8_t> bytes;
  // The lengths 0 to 69 cover all three remainders of a division by 3. The byte is appended after
  // the checks, so the first round tests empty input.
  for (int n = 0; n < 70; ++n) {
    const std::string text = base64UrlEncode(bytes);
    // This is four thirds of the length, rounded up, as no padding is written: 1 byte gives 2
    // characters, 2 give 3 and 3 give 4.
    EXPECT_EQ(text.size(), (bytes.size() * 4 + 2) / 3);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(base64Decode(text), bytes);
    bytes.push_back(static_cast<uint8_t>(n * 37 + 250));
  }
  // The sixteen bits split into 62, 63 and, filled up with two zero bits, 60, which are "-", "_"
  // and "8".
  EXPECT_EQ(base64UrlEncode(std::vector<uint8_t>{0xFB, 0xFF}), "-_8");
}
