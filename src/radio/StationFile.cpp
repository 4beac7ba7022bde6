// [SECTION] Fields
// [SECTION] Reading
// [SECTION] Writing
#include "radio/StationFile.h"

#include "app/base/FileWrite.h"
#include "app/base/TextUtil.h"

#include <charconv>
#include <cmath>
#include <fstream>

namespace quor {

namespace {

// Applied when reading only; saveStations() writes every recent station it is given.
constexpr size_t kMaxRecent = 20;
// Field 0 is the kind and 1 to 11 are the station's values. It is a minimum: a line with more
// fields is read and the extra ones are ignored.
constexpr size_t kFields = 12;

// std::from_chars takes neither leading blanks nor a plus sign, so both are removed first. It does
// accept "inf" and "nan", hence the finite check. " +12.5" gives 12.5, "12abc" gives 12, and "abc"
// or an empty field gives 0.
double readSeconds(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

}  // namespace

// [SECTION] Fields

std::string escapeStationField(std::string_view text) {
  // The result holds no TAB, CR or LF, which is what keeps one station on one line with a fixed
  // number of fields. Line breaks do not come back when read: "a\r\nb" returns as "a", two blanks
  // and "b".
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c == '\r' || c == '\n') out += ' ';
    else out += c;
  }
  return out;
}

std::string unescapeStationField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass from left to right, taking each backslash together with its successor. That keeps an
  // escaped backslash before a "t" apart from an escaped TAB, which a plain search and replace
  // would mix up.
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the end of the text has no successor and is copied as it is.
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 't' ? '\t' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// The views point into `line` and are valid only while it is unchanged. An empty line gives one
// empty field, and "a", TAB, TAB, "b" gives three.
std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  for (;;) {
    const size_t tab = line.find('\t', pos);
    out.push_back(line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
    if (tab == std::string_view::npos) return out;
    pos = tab + 1;
  }
}

// [SECTION] Reading

StationLists loadStations(const std::filesystem::path& path) {
  StationLists lists;
  std::ifstream in(path, std::ios::binary);
  if (!in) return lists;
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened in binary mode, so the CR of a CRLF line end is removed by hand.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> f = splitTabs(line);
    if (f.size() == 2) {
      // The older form: name and address, nothing escaped.
      Station s;
      s.name = std::string(trimAsciiBlanks(f[0]));
      s.url = std::string(trimAsciiBlanks(f[1]));
      if (isHttpUrl(s.url)) lists.favorites.push_back(std::move(s));
      continue;
    }
    if (f.size() < kFields || (f[0] != "S" && f[0] != "R")) continue;
    Station s;
    s.name = unescapeStationField(f[1]);
    s.url = unescapeStationField(f[2]);
    s.countrycode = unescapeStationField(f[3]);
    s.tags = unescapeStationField(f[4]);
    s.bitrate = readStationInt(f[5]);
    s.stationuuid = unescapeStationField(f[6]);
    s.favicon = unescapeStationField(f[7]);
    s.homepage = unescapeStationField(f[8]);
    s.group = unescapeStationField(f[9]);
    s.playCount = readStationInt(f[10]);
    s.lastPlayed = readSeconds(f[11]);
    // Both forms need a usable address; without one the line is skipped and reading goes on.
    if (!isHttpUrl(s.url)) continue;
    (f[0] == "S" ? lists.favorites : lists.recent).push_back(std::move(s));
  }
  // Keeps the first 20 in file order.
  if (lists.recent.size() > kMaxRecent) lists.recent.resize(kMaxRecent);
  return lists;
}

// [SECTION] Writing

std::string formatStationLine(char kind, const Station& s) {
  // Whole seconds, rounded. A value read from a crafted file may be as
  // large as any double: the buffer holds the longest fixed-point form.
  char seconds[400];
  // Infinity and NaN are written as 0, since readSeconds() would refuse them anyway.
  const double value = std::isfinite(s.lastPlayed) ? s.lastPlayed : 0.0;
  auto r = std::to_chars(seconds, seconds + sizeof seconds, value, std::chars_format::fixed, 0);
  std::string_view last = r.ec == std::errc() ? std::string_view(seconds, size_t(r.ptr - seconds)) : "0";

  std::string out;
  // The order of the fields from here on must match the indices in loadStations(): kind 0, texts 1
  // to 4, bit rate 5, texts 6 to 9, play count 10, last played 11.
  out += kind;
  for (const std::string* text : {&s.name, &s.url, &s.countrycode, &s.tags}) {
    out += '\t';
    out += escapeStationField(*text);
  }
  out += '\t';
  out += std::to_string(s.bitrate);
  for (const std::string* text : {&s.stationuuid, &s.favicon, &s.homepage, &s.group}) {
    out += '\t';
    out += escapeStationField(*text);
  }
  out += '\t';
  out += std::to_string(s.playCount);
  out += '\t';
  out += last;
  out += '\n';
  return out;
}

bool saveStations(const std::vector<Station>& favorites, const std::vector<Station>& recent,
                  const std::filesystem::path& path, std::string* errorText) {
  // Starts with "#", so loadStations() skips it like a comment.
  std::string text = "#Quorvant-Stations 2\n";
  for (const Station& s : favorites) text += formatStationLine('S', s);
  for (const Station& s : recent) text += formatStationLine('R', s);
  // The complete text is ready before the file is touched. The mode 0644 lets the owner write and
  // everybody else only read.
  return replaceFileContents(path, text, 0644, errorText);
}

}  // namespace quor
