#include "radio/StationFile.h"

#include "app/FileWrite.h"
#include "app/TextUtil.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace quor {

namespace {

// Columns: list ("F" favourite, "R" recent), name, url, tags, stationuuid,
// group, play count, last played.
constexpr size_t kColumns = 8;

std::string field(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  for (;;) {
    const size_t tab = line.find('\t', pos);
    out.push_back(line.substr(pos, tab == std::string_view::npos ? line.npos : tab - pos));
    if (tab == std::string_view::npos) return out;
    pos = tab + 1;
  }
}

void writeStation(std::ostringstream& out, char list, const Station& s) {
  char last[64];
  std::snprintf(last, sizeof last, "%.3f", s.lastPlayed);
  out << list << '\t' << field(s.name) << '\t' << field(s.url) << '\t' << field(s.tags) << '\t' << field(s.stationuuid)
      << '\t' << field(s.group) << '\t' << s.playCount << '\t' << last << '\n';
}

}  // namespace

StationLists loadStations(const std::filesystem::path& path) {
  StationLists lists;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto f = split(line);
    if (f.size() < kColumns || (f[0] != "F" && f[0] != "R") || f[2].empty()) continue;
    Station s;
    s.name = sanitizeUtf8(f[1]);
    s.url = std::string(f[2]);
    s.tags = sanitizeUtf8(f[3]);
    s.stationuuid = std::string(f[4]);
    s.group = sanitizeUtf8(f[5]);
    double count = 0;
    if (parseDouble(f[6], count) && count >= 0 && count < 2e9) s.playCount = static_cast<int>(count);
    double last = 0;
    if (parseDouble(f[7], last)) s.lastPlayed = last;
    (f[0] == "F" ? lists.favorites : lists.recent).push_back(std::move(s));
  }
  if (lists.recent.size() > 20) lists.recent.resize(20);
  return lists;
}

bool saveStations(const StationLists& lists, const std::filesystem::path& path, std::string* errorText) {
  std::ostringstream text;
  for (const Station& s : lists.favorites) writeStation(text, 'F', s);
  for (const Station& s : lists.recent) writeStation(text, 'R', s);
  return replaceFileContents(path, text.str(), 0644, errorText);
}

}  // namespace quor
