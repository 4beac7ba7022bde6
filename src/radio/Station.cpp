// [SECTION] Small text helpers
// [SECTION] Import
// [SECTION] Export and tags
#include "radio/Station.h"

#include "app/base/TextUtil.h"

#include <limits>
#include <unordered_set>

namespace quor {

// [SECTION] Small text helpers

bool isHttpUrl(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

int32_t readStationInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // A crafted file may hold any number of digits: count in 64 bits and stop
  // growing once the 32-bit range is left behind.
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value <= int64_t(std::numeric_limits<int32_t>::max()) + 1) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

// [SECTION] Import

bool parsePlsEntry(std::string_view line, std::string_view key, std::vector<PlsEntry>& entries) {
  if (line.size() <= key.size()) return false;
  if (!equalsNoCase(line.substr(0, key.size()), key)) return false;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view number = eq > key.size() ? line.substr(key.size(), eq - key.size()) : std::string_view{};
  entries.push_back(PlsEntry{readStationInt(number), std::string(trimAsciiBlanks(line.substr(eq + 1)))});
  return true;
}

std::vector<Station> importStationList(std::string_view text) {
  std::vector<Station> out;
  std::unordered_set<std::string> seen;
  std::vector<PlsEntry> files, titles;
  std::string pendingTitle;

  auto add = [&](Station s) {
    // A list from anywhere names the station as the screen and the phones
    // show it: one clean line.
    s.name = std::string(trimAsciiBlanks(withoutControlChars(s.name)));
    if (seen.insert(s.url).second) out.push_back(std::move(s));
  };

  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t nl = text.find('\n', pos);
    const std::string_view line =
        trimAsciiBlanks(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (line.empty()) continue;
    if (line.starts_with("#EXTINF:")) {
      const size_t comma = line.find(',');
      pendingTitle = comma == std::string_view::npos ? std::string() : std::string(trimAsciiBlanks(line.substr(comma + 1)));
      continue;
    }
    if (line.front() == '#') continue;
    if (parsePlsEntry(line, "file", files) || parsePlsEntry(line, "title", titles)) continue;
    if (isHttpUrl(line)) {
      Station s;
      s.url = std::string(line);
      s.name = pendingTitle.empty() ? s.url : sanitizeUtf8(pendingTitle);
      add(std::move(s));
    }
    pendingTitle.clear();
  }

  for (const PlsEntry& file : files) {
    if (!isHttpUrl(file.value)) continue;
    Station s;
    s.url = file.value;
    s.name = file.value;
    for (const PlsEntry& title : titles)
      if (title.number == file.number && !title.value.empty()) s.name = sanitizeUtf8(title.value);
    add(std::move(s));
  }
  return out;
}

// [SECTION] Export and tags

std::string exportStationsM3u(const std::vector<Station>& stations) {
  // A line break inside a name or address would start a line of its own
  // (and could smuggle in lines of its choosing): it becomes a blank.
  auto oneLine = [](std::string s) {
    for (char& c : s)
      if (c == '\n' || c == '\r') c = ' ';
    return s;
  };
  std::string out = "#EXTM3U\n";
  for (const Station& s : stations) {
    out += "#EXTINF:-1," + oneLine(s.name) + "\n";
    out += oneLine(s.url) + "\n";
  }
  return out;
}

std::vector<std::string> splitTags(std::string_view tags) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= tags.size()) {
    const size_t comma = tags.find(',', pos);
    const std::string_view piece =
        trimAsciiBlanks(tags.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    pos = comma == std::string_view::npos ? tags.size() + 1 : comma + 1;
    if (piece.empty()) continue;
    const std::string tag = asciiLower(piece);
    bool known = false;
    for (const std::string& t : out) known = known || t == tag;
    if (!known) out.push_back(std::move(tag));
  }
  return out;
}

}  // namespace quor
