// The JSON reader: structure, numbers, strings, depth, accessors, and a
// corpus checked against Python's json module as a second opinion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "app/base/TextUtil.h"
#include "http/Json.h"

using quor::JsonValue;
namespace json = quor::json;

namespace {

bool parses(std::string_view text) { return json::parse(text).has_value(); }

std::string nested(int depth, char open, char close) {
  return std::string(static_cast<size_t>(depth), open) + std::string(static_cast<size_t>(depth), close);
}

}  // namespace

TEST(JsonParse, AcceptsWholeDocumentsOnly) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      // Any single value is a document; white space around it is fine.
      {"42", true}, {"\"s\"", true}, {"null", true}, {"true", true}, {" \t\r\n{} \n", true},
      {"[true,false,null]", true}, {"{\"a\":{\"b\":[1,{}]}}", true}, {"[ 1 , 2 ]", true},
      // Lenient number forms.
      {"+1", true}, {"01", true}, {".5", true}, {"5.", true}, {"1E3", true}, {"-0", true},
      // Nothing, left-overs, trailing commas.
      {"", false}, {" \n\t", false}, {"{} x", false}, {"[]]", false}, {"[1,]", false},
      {"{\"a\":1,}", false}, {"[,]", false}, {"{,}", false}, {"1 2", false},
      // Broken structure.
      {"[", false}, {"{", false}, {"{\"a\":", false}, {"{\"a\" 1}", false}, {"{1:2}", false},
      {"{a:1}", false}, {"[1 2]", false}, {"]", false}, {"{\"a\":1 \"b\":2}", false},
      // Literals are compared letter by letter; what follows is judged by the container.
      {"tru", false}, {"nullx", false}, {"[nul]", false}, {"[null]", true}, {"True", false},
      // Numbers the reader refuses.
      {"-", false}, {"1.2.3", false}, {"1e400", false}, {"0x10", false}, {"NaN", false},
      {"Infinity", false}, {"[-]", false}, {"1e", false},
      // Strings.
      {"\"abc", false}, {"\"\\x\"", false}, {"\"\\u12\"", false}, {"\"\\u12G4\"", false},
      {"\"\\", false}, {"\"a\tb\"", true}, {"\"\\uABCD\\uabcd\"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(parses(c.text), c.valid) << "document: " << c.text;
}

TEST(JsonParse, NestingDeeperThanTheLimitGivesNoValue) {
  static_assert(json::kMaxDepth == 64, "the cases below are built for a depth limit of 64: change them with it");
  EXPECT_TRUE(parses(nested(65, '[', ']')));
  EXPECT_FALSE(parses(nested(66, '[', ']')));

  std::string objects = "0";
  for (int i = 0; i < 64; ++i) objects = "{\"k\":" + objects + "}";
  EXPECT_TRUE(parses(objects));  // the number sits at depth 64
  EXPECT_FALSE(parses("{\"k\":" + objects + "}"));

  // Far deeper than any stack would survive without the limit.
  EXPECT_FALSE(parses(nested(200000, '[', ']')));
  EXPECT_FALSE(parses(std::string(200000, '[')));
}

TEST(JsonParse, BuildsTheTreeInInputOrderWithDuplicates) {
  auto v = json::parse(R"({"b":1, "a":"x", "b":"two", "list":[3, "s", null, true, {}], "e":{}})");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->type, JsonValue::Type::Object);
  ASSERT_EQ(v->members.size(), 5u);
  EXPECT_EQ(v->members[0].key, "b");
  EXPECT_EQ(v->members[1].key, "a");
  EXPECT_EQ(v->members[2].key, "b");
  EXPECT_EQ(v->members[2].value.text, "two");

  // Every lookup takes the first member of a name, even when a later one fits.
  EXPECT_EQ(v->getNumber("b", -1), 1.0);
  EXPECT_EQ(v->getString("b", "fallback"), "fallback");
  EXPECT_EQ(v->getString("a"), "x");
  ASSERT_NE(v->find("list"), nullptr);
  const auto& items = v->find("list")->items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].type, JsonValue::Type::Number);
  EXPECT_EQ(items[1].type, JsonValue::Type::String);
  EXPECT_EQ(items[2].type, JsonValue::Type::Null);
  EXPECT_TRUE(items[3].boolean);
  EXPECT_EQ(items[4].type, JsonValue::Type::Object);
  EXPECT_EQ(v->find("missing"), nullptr);
  EXPECT_EQ(items[0].find("a"), nullptr);  // not an object
}

TEST(JsonParse, ASmallContainerAfterALargeSiblingStaysSmall) {
  // Containers start at their previous sibling's size; one that turns out
  // smaller must not keep that capacity, or a hostile list of alternating big
  // and tiny containers would multiply the memory a document needs.
  std::string big = "[", obj = "{";
  for (int i = 0; i < 1000; ++i) {
    big += (i ? ",1" : "1");
    obj += (i ? ",\"k\":1" : "\"k\":1");
  }
  auto v = json::parse("[" + big + "],[1]," + obj + "},{\"a\":2}]");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->items.size(), 4u);
  EXPECT_EQ(v->items[0].items.size(), 1000u);
  EXPECT_LE(v->items[1].items.capacity(), 6u);
  EXPECT_EQ(v->items[2].members.size(), 1000u);
  EXPECT_LE(v->items[3].members.capacity(), 6u);
}

TEST(JsonParse, GettersFallBackOnTheWrongKind) {
  auto v = json::parse(R"({"n":5, "s":"5", "null":null})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->getString("n", "fb"), "fb");
  EXPECT_EQ(v->getNumber("s", 7.5), 7.5);
  EXPECT_EQ(v->getNumber("null", 7.5), 7.5);
  EXPECT_EQ(v->getInt("s", 9), 9);
  EXPECT_EQ(v->getNumber("absent", 2.0), 2.0);
  EXPECT_EQ(v->getNumber("n"), 5.0);
}

TEST(JsonParse, DecodesStringsByteExact) {
  struct Case {
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      // A high half followed by other text is kept as its own three bytes.
      {R"("\ud83dx")", "\xED\xA0\xBDx"},
      {R"("\udc00")", "\xED\xB0\x80"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      // Raw control characters and bytes that are not UTF-8 pass unchanged.
      {"\"a\tb\nc\"", "a\tb\nc"},
      {"\"\xFF\xFE\"", "\xFF\xFE"},
      {"\"\xC3\xA9\"", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->type, JsonValue::Type::String);
    EXPECT_EQ(v->text, c.expected) << c.text;
  }
  // A high half whose partner escape is no low half fails the document.
  EXPECT_FALSE(parses(R"("\ud83d\u0041")"));
  EXPECT_FALSE(parses(R"("\ud83d\ud83d")"));
  // Member names are unescaped too.
  auto obj = json::parse(R"({"k\u00e9y":1})");
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->getNumber("k\xC3\xA9y"), 1.0);
}

TEST(JsonParse, NumbersMatchTheGeneralDecimalConversion) {
  // Short decimals take a shortcut inside the reader; its values must be the
  // bit-exact ones of parseDouble, at every length around the shortcut's limit.
  std::mt19937_64 rng(99);
  for (int i = 0; i < 200000; ++i) {
    std::string text = rng() % 4 == 0 ? "-" : "";
    const int intDigits = static_cast<int>(rng() % 18), fracDigits = static_cast<int>(rng() % 18);
    for (int d = 0; d < intDigits; ++d) text += static_cast<char>('0' + rng() % 10);
    if (fracDigits > 0 || rng() % 8 == 0) text += '.';
    for (int d = 0; d < fracDigits; ++d) text += static_cast<char>('0' + rng() % 10);
    double expected = 0;
    const bool general = quor::parseDouble(text, expected);
    auto v = json::parse(text);
    ASSERT_EQ(v.has_value(), general) << text;
    if (v) {
      ASSERT_EQ(std::memcmp(&v->number, &expected, sizeof expected), 0) << text;
    }
  }
}

TEST(JsonValue, IntegerAccessorsClampInsteadOfOverflowing) {
  constexpr int32_t i32max = std::numeric_limits<int32_t>::max(), i32min = std::numeric_limits<int32_t>::min();
  constexpr int64_t i64max = std::numeric_limits<int64_t>::max(), i64min = std::numeric_limits<int64_t>::min();
  struct Case {
    double in;
    int32_t as32;
    int64_t as64;
  };
  const Case cases[] = {
      {3.7, 3, 3},
      {-3.7, -3, -3},
      {1e300, i32max, i64max},
      {-1e300, i32min, i64min},
      {2147483648.0, i32max, 2147483648LL},
      {2147483647.9, i32max, 2147483647LL},
      {-2147483648.9, i32min, -2147483648LL},
      {9.3e18, i32max, i64max},
      {9223372036854775807.0, i32max, i64max},  // rounds to 2^63 in double
      {-9223372036854775808.0, i32min, i64min},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::toInt32(c.in), c.as32) << c.in;
    EXPECT_EQ(json::toInt64(c.in), c.as64) << c.in;
  }
  EXPECT_EQ(json::toInt32(std::nan(""), -5), -5);
  EXPECT_EQ(json::toInt64(std::numeric_limits<double>::infinity()), i64max);

  auto v = json::parse(R"({"big":1e300, "neg":-1e300, "bitrate":128, "s":"x", "list":[1e20]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->getInt("big"), i32max);
  EXPECT_EQ(v->getInt64("neg"), i64min);
  EXPECT_EQ(v->getInt("bitrate"), 128);
  EXPECT_EQ(v->getInt("s", -1), -1);
  EXPECT_EQ(v->find("list")->items[0].asInt(), i32max);
  EXPECT_EQ(v->find("list")->asInt(-2), -2);
}

// ---------------------------------------------------------------------------
// Reference corpus: every document goes to Python's json module too. The two
// readers must agree on valid or not and, when valid, on the whole tree,
// except where this reader deliberately differs (marked below).

namespace {

enum class Expect { Same, Lenient, Stricter };  // Lenient: only we accept; Stricter: only Python accepts

struct CorpusDoc {
  std::string text;
  Expect expect = Expect::Same;
};

std::string canonical(const JsonValue& v) {
  auto hex = [](const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
    return out;
  };
  switch (v.type) {
    case JsonValue::Type::Null: return "n";
    case JsonValue::Type::Bool: return v.boolean ? "t" : "f";
    case JsonValue::Type::Number: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "d%.17g", v.number);
      return buf;
    }
    case JsonValue::Type::String: return "s" + hex(v.text) + ";";
    case JsonValue::Type::Array: {
      std::string out = "[";
      for (const auto& item : v.items) out += canonical(item) + ",";
      return out + "]";
    }
    case JsonValue::Type::Object: {
      std::string out = "{";
      for (const auto& m : v.members) out += "s" + hex(m.key) + ";:" + canonical(m.value) + ",";
      return out + "}";
    }
  }
  return "?";
}

const char* const kReferenceScript = R"PY(
import json, sys

class Obj(list):
    pass

class Unrepresentable(Exception):
    pass

def canon(v):
    if v is None:
        return "n"
    if v is True:
        return "t"
    if v is False:
        return "f"
    if isinstance(v, float):
        if v != v or v in (float("inf"), float("-inf")):
            raise Unrepresentable()
        return "d" + format(v, ".17g")
    if isinstance(v, str):
        return "s" + v.encode("utf-8", "surrogatepass").hex() + ";"
    if isinstance(v, Obj):
        return "{" + "".join("s" + k.encode("utf-8", "surrogatepass").hex() + ";:" + canon(x) + "," for k, x in v) + "}"
    return "[" + "".join(canon(x) + "," for x in v) + "]"

def bad_constant(name):
    raise ValueError(name)

with open(sys.argv[1]) as src, open(sys.argv[2], "w") as dst:
    for line in src:
        raw = bytes.fromhex(line.strip())
        try:
            text = raw.decode("utf-8")
            value = json.loads(text, strict=False, object_pairs_hook=Obj, parse_int=float)
            dst.write(canon(value) + "\n")
        except Unrepresentable:
            dst.write("nonfinite\n")
        except (ValueError, UnicodeDecodeError, RecursionError, OverflowError):
            dst.write("invalid\n")
)PY";

// Random valid documents: every kind of value, escapes, raw UTF-8, white
// space in every allowed place, nesting well inside the limit.
class DocGenerator {
 public:
  explicit DocGenerator(uint32_t seed) : rng_(seed) {}

  std::string document() {
    std::string out = space();
    out += rng_() % 2 ? array(0) : object(0);
    return out + space();
  }

 private:
  std::mt19937 rng_;

  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string space() {
    static const char ws[] = " \t\n\r";
    std::string s;
    for (int n = pick(4) == 0 ? pick(3) : 0; n > 0; --n) s.push_back(ws[pick(4)]);
    return s;
  }

  std::string number() {
    std::string s = pick(3) == 0 ? "-" : "";
    if (pick(4) == 0) {
      s += "0";
    } else {
      s += static_cast<char>('1' + pick(9));
      for (int n = pick(12); n > 0; --n) s += static_cast<char>('0' + pick(10));
    }
    if (pick(2)) {
      s += ".";
      for (int n = 1 + pick(10); n > 0; --n) s += static_cast<char>('0' + pick(10));
    }
    if (pick(3) == 0) {
      s += "eE"[pick(2)];
      if (pick(2)) s += "+-"[pick(2)];
      s += std::to_string(pick(300));
    }
    return s;
  }

  std::string string() {
    static const char* const pieces[] = {
        "a",      "Z",     "station", " ",      "\\n",      "\\\"",          "\\\\", "\\/",
        "\\t",    "\\b",   "\\f",     "\\r",    "\\u00e9",  "\\u20AC",       "\xC3\xA9",
        "\xE2\x82\xAC",    "\xF0\x9F\x8E\xB5",  "\t",       "\\ud83d\\ude00", "\\u0000", "\\udbff\\udfff",
        "\\u0041", "\\ud800z", "x\\udc00",  "\x7f",    ":",        ",",             "{",    "]",
    };
    std::string s = "\"";
    for (int n = pick(6); n > 0; --n) s += pieces[pick(static_cast<int>(std::size(pieces)))];
    return s + "\"";
  }

  std::string value(int depth) {
    int kind = pick(depth < 7 ? 9 : 6);
    switch (kind) {
      case 0: return "null";
      case 1: return "true";
      case 2: return "false";
      case 3:
      case 4: return number();
      case 5: return string();
      case 6:
      case 7: return array(depth + 1);
      default: return object(depth + 1);
    }
  }

  std::string array(int depth) {
    std::string s = "[" + space();
    for (int n = pick(5), i = 0; i < n; ++i) s += (i ? "," + space() : "") + value(depth) + space();
    return s + "]";
  }

  std::string object(int depth) {
    std::string s = "{" + space();
    for (int n = pick(5), i = 0; i < n; ++i) {
      // Repeat a name now and then: duplicates must be kept in order.
      std::string key = pick(4) == 0 ? "\"dup\"" : string();
      s += (i ? "," + space() : "") + key + space() + ":" + space() + value(depth) + space();
    }
    return s + "}";
  }
};

std::vector<CorpusDoc> buildCorpus() {
  std::vector<CorpusDoc> docs = {
      {"{\"name\":\"Radio \\u00c4\",\"bitrate\":128,\"tags\":\"rock,pop\",\"geo_lat\":null}"},
      {"[0, -0, 0.0, -0.0, 1e0, 1E+2, 1e-2, 123456789012345678901234567890, 0.1, 2.5e-308]"},
      {"[1.7976931348623157e308, 4.9e-324, -1.5e-320]"},
      {"[123456789012345, -123456789012345, 1234567890123456, 9007199254740993, -0]"},
      {"[1-2]"},
      {"[123456789012345, -999999999999999, 1234567890123456, 9007199254740993, -18446744073709551617]"},
      {"[\"abcdefgh\\\"ijklmnopq\\\\rstuvwxy\", \"0123456\\u00e9\", \"exactly8\", \"\"]"},
      {"[\"unterminated and longer than eight bytes]"},
      {"1e400"},
      {"[1e999]"},
      {"[" + std::string(400, '9') + "]"},
      {"\"\\ud83d\""},
      {"\"\\ud83dabc\""},
      {"\"\\udc00\\ud800\""},
      {"\"\\uDBFF\\uDFFF\""},
      {"{\"a\":1,\"a\":2,\"a\":[3]}"},
      {"{\"\":\"\"}"},
      {"[[[[[]]]]]"},
      {nested(65, '[', ']')},
      {"\xEF\xBB\xBF{}"},
      {"[1,2,]"},
      {"[01]", Expect::Lenient},
      {"+1", Expect::Lenient},
      {"[.5]", Expect::Lenient},
      {"5.", Expect::Lenient},
      {"[1.e5]", Expect::Lenient},
      {"[-.5e1]", Expect::Lenient},
      {"\"\xFF\"", Expect::Lenient},  // not UTF-8: passed through, Python cannot decode it
      {"NaN", Expect::Stricter},
      {"[Infinity]", Expect::Stricter},
      {"[-Infinity]", Expect::Stricter},
      {nested(66, '[', ']'), Expect::Stricter},
      {"\"\\ud83d\\u0041\"", Expect::Stricter},  // high half with a partner escape that is no low half
      {"[1e-400, -1e-400, 0.0000001e-330, 2e-324]"},  // too small: zero, as Python reads it
  };
  DocGenerator gen(20240617);
  for (int i = 0; i < 400; ++i) {
    std::string doc = gen.document();
    if (i < 40) {
      // Cut short: a truncated container is never a document, for either reader.
      for (size_t cut = 1; cut < doc.size(); cut += 1 + doc.size() / 7) docs.push_back({doc.substr(0, cut)});
    }
    docs.push_back({std::move(doc)});
  }
  return docs;
}

}  // namespace

TEST(JsonParse, AgreesWithPythonOnACorpus) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3"));
  const std::vector<CorpusDoc> docs = buildCorpus();
  const auto dir = quor::test::makeScratchDir("json-ref");
  ASSERT_FALSE(dir.empty());
  {
    std::ofstream(dir / "ref.py") << kReferenceScript;
    std::ofstream in(dir / "docs.hex");
    for (const auto& d : docs) {
      static const char digits[] = "0123456789abcdef";
      for (unsigned char c : d.text) in << digits[c >> 4] << digits[c & 15];
      in << '\n';
    }
  }
  const std::string cmd = "/usr/bin/python3 '" + (dir / "ref.py").string() + "' '" + (dir / "docs.hex").string() +
                          "' '" + (dir / "answers.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream answers(dir / "answers.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(answers, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), docs.size());

  int valid = 0;
  for (size_t i = 0; i < docs.size(); ++i) {
    const auto ours = json::parse(docs[i].text);
    // Python reads overflowing numbers as infinity (and takes NaN and
    // Infinity): no finite tree, which for this comparison is no value.
    const bool pyAccepts = lines[i] != "invalid";
    const bool pyValid = pyAccepts && lines[i] != "nonfinite";
    valid += ours.has_value();
    SCOPED_TRACE("document " + std::to_string(i) + ": " + docs[i].text.substr(0, 200));
    switch (docs[i].expect) {
      case Expect::Same:
        ASSERT_EQ(ours.has_value(), pyValid);
        if (ours) {
          EXPECT_EQ(canonical(*ours), lines[i]);
        }
        break;
      case Expect::Lenient:
        EXPECT_TRUE(ours.has_value());
        EXPECT_FALSE(pyValid);
        break;
      case Expect::Stricter:
        EXPECT_FALSE(ours.has_value());
        EXPECT_TRUE(pyAccepts);
        break;
    }
  }
  // The corpus is mostly valid documents, so the tree comparison carries weight.
  EXPECT_GT(valid, 400);
  std::filesystem::remove_all(dir);
}
