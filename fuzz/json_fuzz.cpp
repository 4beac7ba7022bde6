// libFuzzer target for json::parse: any input must parse or fail cleanly,
// and a parsed tree must keep the reader's promises.
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/base/TextUtil.h"
#include "http/Json.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void walk(const quor::JsonValue& v, int depth) {
  using T = quor::JsonValue::Type;
  check(depth <= quor::json::kMaxDepth);
  check(v.type == T::Array || v.items.empty());
  check(v.type == T::Object || v.members.empty());
  check(v.type == T::String || v.text.empty());
  check(v.type == T::Number ? std::isfinite(v.number) : v.number == 0.0);
  // The clamping conversions must hold for every number.
  (void)v.asInt();
  (void)v.asInt64();
  for (const auto& item : v.items) walk(item, depth + 1);
  for (const auto& m : v.members) {
    // The first member of a name is what every lookup finds.
    check(v.find(m.key) != nullptr);
    (void)v.getInt(m.key);
    (void)v.getString(m.key, "");
    walk(m.value, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  auto v = quor::json::parse(text, size);
  if (v) walk(*v, 0);
  // White space around a document never changes the verdict.
  std::string padded = " \n" + std::string(text, size) + "\t ";
  check(quor::json::parse(padded).has_value() == v.has_value());
  // A bare number must read exactly as the general decimal conversion reads it.
  if (size > 0 && std::strspn(std::string(text, size).c_str(), "+-0123456789.eE") == size) {
    double general = 0;
    const bool ok = quor::parseDouble(std::string_view(text, size), general);
    check(ok == v.has_value());
    if (ok) check(std::memcmp(&general, &v->number, sizeof general) == 0);
  }
  return 0;
}
