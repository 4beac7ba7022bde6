// Index:
//   [SECTION] Record
//   [SECTION] Time tags
//   [SECTION] Parsing
//   [SECTION] Word stamps
//   [SECTION] Writing
//   [SECTION] File reading
//   [SECTION] Line progress
#include "nowplaying/Lyrics.h"

#include "app/base/FileRead.h"
#include "app/base/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quor {

namespace {

// Optional minus, at least one digit, 32-bit range; what follows the digits
// is ignored.
std::optional<int32_t> leadingInt32(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  const size_t digitsStart = i;
  int64_t value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i] - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    ++i;
  }
  if (i == digitsStart) return std::nullopt;
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

// Most lyrics are plain ASCII, which needs no conversion: eight bytes at a
// time tell.
bool isAscii(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// The common "SS.ff" form without the general number reader: the digits as
// one integer divided by a power of ten. Both are exact doubles (at most 15
// digits), and IEEE division rounds correctly, so the result is the very
// double the general reader gives. Anything else returns false.
bool simpleSeconds(std::string_view s, double& out) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  int64_t digits = 0;
  int count = 0, fraction = 0;
  bool point = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + (c - '0');
      ++count;
      if (point) ++fraction;
    } else if (c == '.' && !point && count > 0) {
      point = true;
    } else {
      return false;
    }
  }
  if (count == 0 || count > 15 || (point && fraction == 0)) return false;
  out = static_cast<double>(digits) / kPow10[fraction];
  return true;
}

}  // namespace

// [SECTION] Record

Lyrics::Lyrics(Lyrics&& other) noexcept
    : lines(std::move(other.lines)), synced(other.synced), instrumental(other.instrumental) {
  other.lines.clear();
  other.synced = false;
  other.instrumental = false;
}

Lyrics& Lyrics::operator=(Lyrics&& other) noexcept {
  if (this != &other) {
    lines = std::move(other.lines);
    synced = other.synced;
    instrumental = other.instrumental;
    other.lines.clear();
    other.synced = false;
    other.instrumental = false;
  }
  return *this;
}

// [SECTION] Time tags

std::optional<double> parseLrcTime(std::string_view content) {
  // The common "MM:SS.ff": plain minute digits, one colon, plain seconds.
  {
    size_t i = 0;
    int64_t minutes = 0;
    while (i < content.size() && i < 9 && content[i] >= '0' && content[i] <= '9') minutes = minutes * 10 + (content[i++] - '0');
    double seconds = 0.0;
    if (i > 0 && i < content.size() && content[i] == ':' && simpleSeconds(content.substr(i + 1), seconds)) {
      if (seconds >= 60.0) return std::nullopt;
      return static_cast<double>(minutes) * 60.0 + seconds;
    }
  }
  const size_t colon = content.find(':');
  if (content.empty() || colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::optional<int32_t> minutes = leadingInt32(content.substr(0, colon));
  if (!minutes || *minutes < 0) return std::nullopt;
  // A second colon is a decimal separator ("00:12:34"), so an hour field
  // never reads as a time.
  const std::string_view rest = content.substr(colon + 1);
  double value = 0.0;
  bool ok = false;
  if (simpleSeconds(rest, value)) {
    ok = true;
  } else if (rest.find(':') == std::string_view::npos) {
    ok = parseDouble(rest, value);
  } else {
    std::string seconds(rest);
    std::replace(seconds.begin(), seconds.end(), ':', '.');
    ok = parseDouble(seconds, value);
  }
  if (!ok || value < 0.0 || value >= 60.0) return std::nullopt;
  return *minutes * 60.0 + value;
}

// [SECTION] Parsing

Lyrics parseLrc(std::string_view bytes) {
  Lyrics result;
  std::vector<LyricsLine> timed;
  std::vector<std::string> plain;
  double offset = 0.0;
  std::vector<double> times;

  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    times.clear();
    bool otherTag = false;
    std::string_view rest = line;
    while (!rest.empty() && rest.front() == '[') {
      const size_t close = rest.find(']');
      if (close == std::string_view::npos) break;
      const std::string_view tag = rest.substr(1, close - 1);
      rest.remove_prefix(close + 1);
      if (const std::optional<double> t = parseLrcTime(tag)) {
        times.push_back(*t);
        continue;
      }
      otherTag = true;
      if (tag.size() >= 7 && tag.substr(0, 7) == "offset:") {
        std::string_view value = trimAsciiBlanks(tag.substr(7));
        if (!value.empty() && value.front() == '+') value.remove_prefix(1);
        if (const std::optional<int32_t> ms = leadingInt32(value)) offset = *ms / 1000.0;
      } else if (tag == "instrumental") {
        result.instrumental = true;
      }
    }

    if (!times.empty()) {
      // Trimming ASCII blanks first gives the same text as after the
      // conversion (they are never part of a multi-byte sequence), with one
      // copy less.
      const std::string_view trimmed = trimAsciiBlanks(rest);
      std::string text = isAscii(trimmed) ? std::string(trimmed) : sanitizeUtf8(trimmed);
      for (size_t k = 0; k < times.size(); ++k) {
        LyricsLine l;
        l.time = times[k];
        l.text = k + 1 == times.size() ? std::move(text) : text;
        parseLrcWords(l);
        timed.push_back(std::move(l));
      }
    } else if (!otherTag) {
      plain.push_back(sanitizeUtf8(trimAsciiBlanks(line)));
    }
    if (end == bytes.size()) break;
  }

  if (!timed.empty()) {
    result.synced = true;
    for (LyricsLine& l : timed) {
      l.time = std::max(0.0, l.time - offset);
      for (LyricsWord& w : l.words) w.time = std::max(0.0, w.time - offset);
    }
    const auto earlier = [](const LyricsLine& a, const LyricsLine& b) { return a.time < b.time; };
    if (!std::is_sorted(timed.begin(), timed.end(), earlier)) std::stable_sort(timed.begin(), timed.end(), earlier);
    result.lines = std::move(timed);
    return result;
  }

  // Unsynchronized text: no blank lines at either end, one blank line at most
  // between paragraphs.
  while (!plain.empty() && plain.back().empty()) plain.pop_back();
  bool lastEmpty = true;  // skips the empty lines at the start
  for (std::string& text : plain) {
    const bool empty = text.empty();
    if (empty && lastEmpty) continue;
    lastEmpty = empty;
    LyricsLine l;
    l.time = -1.0;
    l.text = std::move(text);
    result.lines.push_back(std::move(l));
  }
  return result;
}

// [SECTION] Word stamps

void parseLrcWords(LyricsLine& line) {
  const std::string_view text = line.text;
  if (text.find('<') == std::string_view::npos) {
    line.text = std::string(trimAsciiBlanks(text));
    line.words.clear();
    return;
  }
  std::string plainText;
  plainText.reserve(text.size());
  std::vector<LyricsWord> words;
  words.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '<')));
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i + 1);
      if (close != std::string_view::npos) {
        if (const std::optional<double> t = parseLrcTime(text.substr(i + 1, close - i - 1))) {
          words.push_back(LyricsWord{*t, {}});
          i = close + 1;
          continue;
        }
      }
    }
    size_t next = text.find('<', i + 1);
    if (next == std::string_view::npos) next = text.size();
    const std::string_view piece = text.substr(i, next - i);
    if (!words.empty()) words.back().text += piece;
    plainText += piece;
    i = next;
  }
  std::erase_if(words, [](const LyricsWord& w) { return w.text.empty(); });
  const std::string_view trimmed = trimAsciiBlanks(plainText);
  if (trimmed.size() == plainText.size()) line.text = std::move(plainText);
  else line.text = std::string(trimmed);
  line.words = std::move(words);
}

// [SECTION] Writing

namespace {

void appendStamp(std::string& out, double time, char open, char close) {
  const long long cs = std::llround(time * 100.0);  // halves away from zero
  char buf[48];
  std::snprintf(buf, sizeof buf, "%c%02lld:%02lld.%02lld%c", open, cs / 6000, (cs / 100) % 60, cs % 100, close);
  out += buf;
}

}  // namespace

std::string formatLrc(const Lyrics& lyrics) {
  if (lyrics.instrumental) return "[instrumental]\n";
  std::string out;
  for (const LyricsLine& line : lyrics.lines) {
    if (lyrics.synced) {
      appendStamp(out, line.time, '[', ']');
      if (line.words.empty()) {
        out += line.text;
      } else {
        for (const LyricsWord& w : line.words) {
          appendStamp(out, w.time, '<', '>');
          out += w.text;
        }
      }
    } else {
      out += line.text;
    }
    out += '\n';
  }
  return out;
}

// [SECTION] File reading

std::string readTextFile(const std::filesystem::path& path, size_t maxBytes) {
  // Regular files only and never more than the cap: a FIFO or device named
  // like a sidecar must not hang or flood a lookup thread.
  std::vector<uint8_t> bytes;
  if (!readRegularFile(path, maxBytes, bytes).empty()) return {};
  std::string data(bytes.begin(), bytes.end());
  if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xEF && static_cast<unsigned char>(data[1]) == 0xBB &&
      static_cast<unsigned char>(data[2]) == 0xBF)
    data.erase(0, 3);
  return data;
}

// [SECTION] Line progress

float lyricsLineProgress(const Lyrics& lyrics, int32_t index, double t) {
  if (index < 0 || static_cast<size_t>(index) >= lyrics.lines.size()) return 0.0f;
  const LyricsLine& line = lyrics.lines[static_cast<size_t>(index)];
  const bool hasNext = static_cast<size_t>(index) + 1 < lyrics.lines.size();
  const double nextLine = hasNext ? lyrics.lines[static_cast<size_t>(index) + 1].time : 0.0;

  if (line.words.empty()) {
    const double next = hasNext ? nextLine : line.time + 4.0;
    const double duration =
        std::max(0.5, 0.8 * std::min(next - line.time, 0.8 + 0.09 * static_cast<double>(line.text.size())));
    return static_cast<float>(std::clamp((t - line.time) / duration, 0.0, 1.0));
  }

  double total = 0.0;
  for (const LyricsWord& w : line.words) total += static_cast<double>(w.text.size());
  if (total == 0.0) return 1.0f;
  double sung = 0.0;
  for (size_t i = 0; i < line.words.size(); ++i) {
    const LyricsWord& w = line.words[i];
    if (w.time > t) break;
    double end = i + 1 < line.words.size() ? line.words[i + 1].time : w.time + 1.5;
    if (hasNext) end = std::min(end, nextLine);
    const double fraction = end > w.time ? std::clamp((t - w.time) / (end - w.time), 0.0, 1.0) : 1.0;
    sung += std::round(static_cast<double>(w.text.size()) * fraction);
    if (fraction < 1.0) break;
  }
  return static_cast<float>(std::clamp(sung / total, 0.0, 1.0));
}

}  // namespace quor
