// The JSON reader: turns one complete JSON text (a web service's answer, a
// device's reply) into a tree of JsonValue that the caller walks. Strict about
// structure: anything malformed, nested too deeply or left over gives no
// value. Lenient about number syntax ("+1", "01", ".5", "5.") and about the
// bytes inside strings (raw control characters and invalid UTF-8 pass
// through). There is no writer: JSON that goes out is built as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct JsonValue {
  enum class Type : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };
  struct Member;

  Type type = Type::Null;
  bool boolean = false;        // the value of a Bool
  double number = 0.0;         // the value of a Number
  std::string text;            // the value of a String (UTF-8 bytes)
  std::vector<JsonValue> items;  // elements of an Array, in input order
  std::vector<Member> members;   // members of an Object, in input order, duplicates kept

  // The value of the first member named exactly `key`; nullptr when there is
  // none or this is not an Object.
  const JsonValue* find(std::string_view key) const;
  // The first member's text when it is a String, else the fallback. The view
  // refers to this value's storage (or to the fallback's).
  std::string_view getString(std::string_view key, std::string_view fallback = {}) const;
  // The first member's number when it is a Number, else the fallback.
  double getNumber(std::string_view key, double fallback = 0.0) const;
  // The first member's number truncated toward zero and clamped to the range
  // of the result type; the fallback when the member is no Number (or NaN).
  // Never undefined behaviour, whatever the document says.
  int32_t getInt(std::string_view key, int32_t fallback = 0) const;
  int64_t getInt64(std::string_view key, int64_t fallback = 0) const;

  // The same conversions for this value itself (array elements).
  int32_t asInt(int32_t fallback = 0) const;
  int64_t asInt64(int64_t fallback = 0) const;
};

struct JsonValue::Member {
  std::string key;  // the name after unescaping
  JsonValue value;
};

namespace json {

// Containers may nest this deep: the top-level value has depth 0, so 65
// nested arrays parse and 66 do not. Bounds the recursion on hostile input.
inline constexpr int kMaxDepth = 64;

// Engaged only when the whole text is exactly one JSON value with optional
// white space (blank, tab, line feed, carriage return) around it.
std::optional<JsonValue> parse(const char* data, size_t size);
inline std::optional<JsonValue> parse(std::string_view text) { return parse(text.data(), text.size()); }

// Clamping conversions behind the accessors, usable on any double.
int32_t toInt32(double v, int32_t fallback = 0);
int64_t toInt64(double v, int64_t fallback = 0);

}  // namespace json
}  // namespace quor
