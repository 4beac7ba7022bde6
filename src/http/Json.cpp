// [SECTION] Accessors and conversions
// [SECTION] Cursor: values, strings, escapes
// [SECTION] parse
#include "http/Json.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "app/base/TextUtil.h"

namespace quor {

// [SECTION] Accessors and conversions

namespace {

template <typename T>
T clampToInteger(double v, T fallback) {
  if (std::isnan(v)) return fallback;
  // Compare in double before casting: the cast of an out-of-range value is
  // undefined. 2^63 and 2^31 are exact in double; the lowest value too.
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hiExclusive = -lo;
  if (v <= lo) return std::numeric_limits<T>::min();
  if (v >= hiExclusive) return std::numeric_limits<T>::max();
  return static_cast<T>(v);  // truncates toward zero
}

}  // namespace

namespace json {
int32_t toInt32(double v, int32_t fallback) { return clampToInteger<int32_t>(v, fallback); }
int64_t toInt64(double v, int64_t fallback) { return clampToInteger<int64_t>(v, fallback); }
}  // namespace json

const JsonValue* JsonValue::find(std::string_view key) const {
  if (type != Type::Object) return nullptr;
  for (const Member& m : members)
    if (m.key == key) return &m.value;
  return nullptr;
}

std::string_view JsonValue::getString(std::string_view key, std::string_view fallback) const {
  const JsonValue* v = find(key);
  return v && v->type == Type::String ? std::string_view(v->text) : fallback;
}

double JsonValue::getNumber(std::string_view key, double fallback) const {
  const JsonValue* v = find(key);
  return v && v->type == Type::Number ? v->number : fallback;
}

int32_t JsonValue::getInt(std::string_view key, int32_t fallback) const {
  const JsonValue* v = find(key);
  return v ? v->asInt(fallback) : fallback;
}

int64_t JsonValue::getInt64(std::string_view key, int64_t fallback) const {
  const JsonValue* v = find(key);
  return v ? v->asInt64(fallback) : fallback;
}

int32_t JsonValue::asInt(int32_t fallback) const {
  return type == Type::Number ? json::toInt32(number, fallback) : fallback;
}

int64_t JsonValue::asInt64(int64_t fallback) const {
  return type == Type::Number ? json::toInt64(number, fallback) : fallback;
}

// [SECTION] Cursor: values, strings, escapes

namespace json {

class Cursor {
 public:
  Cursor(const char* data, size_t size)
      : p_(data), n_(size), siblingItems_(kMaxDepth + 1, 0), siblingMembers_(kMaxDepth + 1, 0) {}

  bool parseDocument(JsonValue& out) {
    if (!parseValue(out, 0)) return false;
    skipSpace();
    return i_ == n_;
  }

 private:
  const char* p_;
  size_t n_;
  size_t i_ = 0;
  // The size of the array and of the object last closed at each depth.
  // Siblings in real answers look alike (a list of station objects), so it is
  // a good first capacity: most containers then take one exact allocation
  // and no moves.
  std::vector<size_t> siblingItems_;
  std::vector<size_t> siblingMembers_;

  template <typename T>
  static void startContainer(std::vector<T>& v, size_t hint) {
    if (hint) v.reserve(hint);
  }

  // Records the size for the next sibling; gives back what a hint from a
  // larger sibling left unused, so memory stays within twice the content.
  template <typename T>
  static void endContainer(std::vector<T>& v, size_t& hint) {
    hint = v.size();
    if (v.capacity() > 2 * v.size() + 4) v.shrink_to_fit();
  }

  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
  }

  void skipSpace() {
    while (i_ < n_ && isSpace(p_[i_])) ++i_;
  }

  bool literal(std::string_view word) {
    if (n_ - i_ < word.size() || std::string_view(p_ + i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  bool parseValue(JsonValue& out, int depth) {
    if (depth > kMaxDepth) return false;
    skipSpace();
    if (i_ >= n_) return false;
    char c = p_[i_];
    switch (c) {
      case '{': return parseObject(out, depth);
      case '[': return parseArray(out, depth);
      case '"':
        out.type = JsonValue::Type::String;
        return parseString(out.text);
      case 't':
        out.type = JsonValue::Type::Bool;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.type = JsonValue::Type::Bool;
        return literal("false");
      case 'n': return literal("null");
      default: return parseNumber(out);
    }
  }

  bool parseObject(JsonValue& out, int depth) {
    out.type = JsonValue::Type::Object;
    ++i_;
    skipSpace();
    if (i_ < n_ && p_[i_] == '}') {
      ++i_;
      return true;
    }
    startContainer(out.members, siblingMembers_[static_cast<size_t>(depth)]);
    for (;;) {
      JsonValue::Member& m = out.members.emplace_back();
      if (!parseString(m.key)) return false;
      skipSpace();
      if (i_ >= n_ || p_[i_] != ':') return false;
      ++i_;
      if (!parseValue(m.value, depth + 1)) return false;
      skipSpace();
      if (i_ >= n_) return false;
      char c = p_[i_++];
      if (c == ',') continue;
      if (c != '}') return false;
      endContainer(out.members, siblingMembers_[static_cast<size_t>(depth)]);
      return true;
    }
  }

  bool parseArray(JsonValue& out, int depth) {
    out.type = JsonValue::Type::Array;
    ++i_;
    skipSpace();
    if (i_ < n_ && p_[i_] == ']') {
      ++i_;
      return true;
    }
    startContainer(out.items, siblingItems_[static_cast<size_t>(depth)]);
    for (;;) {
      if (!parseValue(out.items.emplace_back(), depth + 1)) return false;
      skipSpace();
      if (i_ >= n_) return false;
      char c = p_[i_++];
      if (c == ',') continue;
      if (c != ']') return false;
      endContainer(out.items, siblingItems_[static_cast<size_t>(depth)]);
      return true;
    }
  }

  bool parseNumber(JsonValue& out) {
    size_t start = i_;
    while (i_ < n_ && isNumberChar(p_[i_])) ++i_;
    if (i_ == start) return false;
    out.type = JsonValue::Type::Number;
    // Plain decimals with at most 15 digits and no exponent (counts, bit
    // rates, coordinates) take the exact fast path: the digits as an integer
    // below 2^53 and a power of ten up to 10^15 are both exact doubles, so one
    // correctly rounded division gives the correctly rounded value, the same
    // one the general conversion finds.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t j = start + (p_[start] == '-');
    uint64_t mantissa = 0;  // wraps harmlessly on long runs, which go the general way
    int digits = 0, fraction = 0;
    for (; j < i_ && p_[j] >= '0' && p_[j] <= '9'; ++j, ++digits) mantissa = mantissa * 10 + static_cast<uint64_t>(p_[j] - '0');
    if (j < i_ && p_[j] == '.') {
      for (++j; j < i_ && p_[j] >= '0' && p_[j] <= '9'; ++j, ++digits, ++fraction)
        mantissa = mantissa * 10 + static_cast<uint64_t>(p_[j] - '0');
    }
    if (j == i_ && digits > 0 && digits <= 15) {
      out.number = static_cast<double>(mantissa) / kPow10[fraction];
      if (p_[start] == '-') out.number = -out.number;
      return true;
    }
    return parseDouble(std::string_view(p_ + start, i_ - start), out.number);
  }

  // Four hexadecimal digits at the position; advances past them.
  bool parseHex4(unsigned& out) {
    if (n_ - i_ < 4) return false;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      int d = hexDigitValue(p_[i_ + k]);
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    i_ += 4;
    out = v;
    return true;
  }

  static void appendUtf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // The position of the first double quote or backslash from `i` on, or the
  // end. Eight bytes at a time: a byte equal to the target becomes zero after
  // the XOR, and (x - 0x01..) & ~x & 0x80.. marks the lowest zero byte
  // exactly (borrows only disturb the bytes above it).
  size_t plainRunEnd(size_t i) const {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (n_ - i >= 8) {
      uint64_t w;
      std::memcpy(&w, p_ + i, 8);
      const uint64_t q = w ^ (ones * '"'), b = w ^ (ones * '\\');
      const uint64_t hits = (((q - ones) & ~q) | ((b - ones) & ~b)) & highs;
      if (hits) {
        if constexpr (std::endian::native == std::endian::little) return i + (std::countr_zero(hits) >> 3);
        break;  // find the byte below
      }
      i += 8;
    }
    while (i < n_ && p_[i] != '"' && p_[i] != '\\') ++i;
    return i;
  }

  bool parseString(std::string& out) {
    skipSpace();
    if (i_ >= n_ || p_[i_] != '"') return false;
    ++i_;
    for (;;) {
      // Copy the plain run up to the next quote or backslash in one go.
      size_t run = i_;
      i_ = plainRunEnd(i_);
      out.append(p_ + run, i_ - run);
      if (i_ >= n_) return false;
      if (p_[i_++] == '"') return true;
      if (i_ >= n_) return false;
      char e = p_[i_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned cp;
          if (!parseHex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && n_ - i_ >= 2 && p_[i_] == '\\' && p_[i_ + 1] == 'u') {
            i_ += 2;
            unsigned low;
            if (!parseHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + (cp - 0xD800) * 1024 + (low - 0xDC00);
          }
          // A lone half is kept as its own three bytes, as the sender wrote it.
          appendUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
  }
};

// [SECTION] parse

std::optional<JsonValue> parse(const char* data, size_t size) {
  if (!data && size) return std::nullopt;
  JsonValue root;
  Cursor cursor(data ? data : "", size);
  if (!cursor.parseDocument(root)) return std::nullopt;
  return root;
}

}  // namespace json
}  // namespace quor
