// [SECTION] Scanning helpers
// [SECTION] Uniform layout qualifiers
// [SECTION] Compute to transform feedback

#include "render/ShaderLayout.h"

#include "app/base/TextUtil.h"

#include <algorithm>
#include <limits>

namespace quor {

// [SECTION] Scanning helpers

namespace {

bool isIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Together with wordAt this matches whole identifiers: in "mylayout" the "layout" part is preceded
// by a letter and is rejected.
bool atWordStart(std::string_view text, std::size_t i) { return i == 0 || !isIdentChar(text[i - 1]); }

// `word` at i, not followed by a letter, digit or underscore.
bool wordAt(std::string_view text, std::size_t i, std::string_view word) {
  // Near the end of the text substr returns fewer characters, so the comparison fails without
  // reading past the end. i itself must not exceed text.size().
  if (text.substr(i, word.size()) != word) return false;
  const std::size_t end = i + word.size();
  return end >= text.size() || !isIdentChar(text[end]);
}

std::size_t skipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && isAsciiSpace(text[i])) ++i;
  return i;
}

std::string_view trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && isAsciiSpace(s[a])) ++a;
  while (b > a && isAsciiSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Advances i past the word, so the caller can go on from there. The result is empty, and i
// unchanged, when no identifier character stands at i.
std::string_view readWord(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && isIdentChar(text[i])) ++i;
  return text.substr(start, i - start);
}

// Decimal with an optional leading '-', digits up to the first non-digit;
// -1 without digits or outside the 32-bit range.
std::int32_t parseQualifierValue(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  long long value = 0;
  std::size_t digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (s[i] - '0');
    // Checked at each digit, so value cannot overflow however long the number is. One above the
    // maximum is let through because 2147483648 is valid after a minus sign; the range test below
    // rejects it without one.
    if (value > static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1) return -1;
  }
  if (digits == 0) return -1;
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return -1;
  }
  return static_cast<std::int32_t>(value);
}

// [SECTION] Uniform layout qualifiers

// Tries the declaration starting with "layout" at i. On success appends the
// rewritten qualifier to `out`, records the binding and returns the position
// of "uniform"; otherwise returns npos and leaves everything untouched.
std::size_t rewriteUniformLayout(std::string_view text, std::size_t i, std::string& out,
                                 std::vector<ShaderBinding>& bindings) {
  // Skips the six letters of "layout".
  std::size_t p = skipBlanks(text, i + 6);
  if (p >= text.size() || text[p] != '(') return std::string_view::npos;
  const std::size_t close = text.find(')', p + 1);
  if (close == std::string_view::npos) return std::string_view::npos;
  const std::size_t uniformPos = skipBlanks(text, close + 1);
  // Inputs, outputs and storage blocks leave here, before anything is written, so the caller
  // copies them unchanged.
  if (!wordAt(text, uniformPos, "uniform")) return std::string_view::npos;

  std::int32_t location = -1;
  std::int32_t binding = -1;
  // Collects the qualifiers that stay. For "std140, binding = 2" it ends as "std140", while
  // binding becomes 2.
  std::string kept;
  std::string_view list = text.substr(p + 1, close - p - 1);
  while (true) {
    const std::size_t comma = list.find(',');
    // Without a comma find returns npos, and substr then takes the whole remaining list.
    const std::string_view item = trim(list.substr(0, comma));
    const std::size_t eq = item.find('=');
    const std::string_view key = trim(item.substr(0, eq));
    const std::int32_t value =
        eq == std::string_view::npos ? -1 : parseQualifierValue(trim(item.substr(eq + 1)));
    if (key == "location") {
      location = value;
    } else if (key == "binding") {
      binding = value;
    } else if (!item.empty()) {
      if (!kept.empty()) kept += ", ";
      kept += item;
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }

  // Skips the seven letters of "uniform" and reads ahead to learn what is declared. q serves only
  // this lookup; the caller resumes at "uniform", so the declaration itself is still copied.
  std::size_t q = skipBlanks(text, uniformPos + 7);
  const std::string_view first = readWord(text, q);
  q = skipBlanks(text, q);
  ShaderBinding record;
  // A brace after the first word means a uniform block, and that word is the block's name.
  // Otherwise the first word is taken as the type and the next as the name.
  if (q < text.size() && text[q] == '{') {
    record = {ShaderBinding::BlockBinding, std::string(first), binding};
  } else {
    const std::string_view name = readWord(text, q);
    // Searching within the word also catches prefixed types such as isampler2D and usampler3D. A
    // sampler records its unit, and a location given beside it is dropped.
    if (first.find("sampler") != std::string_view::npos) {
      record = {ShaderBinding::SamplerUnit, std::string(name), binding};
    } else {
      record = {ShaderBinding::UniformLocation, std::string(name), location};
    }
  }
  // A declaration without a usable number is still rewritten but leaves no record. Negative values
  // stop here, which applyBindingList relies on when it uses the value as an index.
  if (record.value >= 0 && !record.name.empty()) bindings.push_back(std::move(record));

  // With nothing kept, the whole layout(...) disappears, since empty parentheses would not be
  // valid GLSL.
  if (!kept.empty()) {
    out += "layout(";
    out += kept;
    out += ") ";
  }
  return uniformPos;
}

}  // namespace

ShaderLayoutResult processShaderLayout(std::string_view text) {
  ShaderLayoutResult result;
  std::string& out = result.text;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "//") == 0) {
      // The newline is left for the next round, which copies it. A comment on the last line has
      // none, and min then turns npos into the text's end.
      const std::size_t end = std::min(text.find('\n', i), text.size());
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (text.compare(i, 2, "/*") == 0) {
      const std::size_t close = text.find("*/", i + 2);
      // An unclosed comment runs to the end of the text and is copied whole.
      const std::size_t end = close == std::string_view::npos ? text.size() : close + 2;
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (atWordStart(text, i) && wordAt(text, i, "layout")) {
      const std::size_t next = rewriteUniformLayout(text, i, out, result.bindings);
      if (next != std::string_view::npos) {
        // Resumes at "uniform", so the old qualifier is skipped; its replacement, if there is one,
        // is already in out.
        i = next;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return result;
}

// [SECTION] Compute to transform feedback

std::string toTransformFeedback(std::string_view text) {
  static constexpr std::string_view kInvocation = "gl_GlobalInvocationID.x";
  static constexpr std::string_view kMain = "void main(";
  std::string out;
  // The extra room is for replacements that grow, such as "void simMain(" with three more
  // characters; out can still grow beyond it.
  out.reserve(text.size() + 64);
  std::size_t i = 0;
  while (i < text.size()) {
    if (atWordStart(text, i)) {
      // The whole-word test leaves gl_GlobalInvocationID.xy alone. The uint cast keeps the type of
      // the original expression, since gl_VertexID is an int.
      if (wordAt(text, i, kInvocation)) {
        out += "uint(gl_VertexID)";
        i += kInvocation.size();
        continue;
      }
      if (text.compare(i, kMain.size(), kMain) == 0) {
        out += "void simMain(";
        i += kMain.size();
        continue;
      }
      if (wordAt(text, i, "particles")) {
        const std::size_t open = skipBlanks(text, i + 9);
        if (open < text.size() && text[open] == '[') {
          // Counts nested brackets to find the one that closes the index: in particles[cell[i]]
          // the depth runs 1, 2, 1, 0 and the last bracket ends it.
          int depth = 0;
          std::size_t close = std::string_view::npos;
          for (std::size_t k = open; k < text.size(); ++k) {
            if (text[k] == '[') {
              ++depth;
            } else if (text[k] == ']' && --depth == 0) {
              close = k;
              break;
            }
          }
          // Without a closing bracket nothing is replaced, and the characters are copied as they
          // stand.
          if (close != std::string_view::npos) {
            const std::string_view index = trim(text.substr(open + 1, close - open - 1));
            // Compares the trimmed text, so particles[ i ] becomes gParticle too, while
            // particles[i + 1] becomes particleAt(i + 1).
            if (index == "i") {
              out += "gParticle";
            } else {
              // The index may itself read a particle.
              out += "particleAt(" + toTransformFeedback(index) + ")";
            }
            // Continues behind the bracket, so a member access such as .pos follows the
            // replacement unchanged.
            i = close + 1;
            continue;
          }
        }
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

}  // namespace quor
