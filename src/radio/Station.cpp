#include "radio/Station.h"

#include <map>

namespace quor {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\xEF' ||
                        s.front() == '\xBB' || s.front() == '\xBF'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool isStreamUrl(std::string_view s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

}  // namespace

std::vector<Station> importStationList(std::string_view text) {
  std::vector<Station> out;
  std::map<int, Station> pls;  // File1/Title1 ... by number
  std::string pendingName;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t nl = text.find('\n', pos);
    const std::string_view line = trim(text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos));
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (line.empty()) continue;
    if (line.rfind("#EXTINF:", 0) == 0) {
      const size_t comma = line.find(',');
      pendingName = comma == line.npos ? std::string() : std::string(trim(line.substr(comma + 1)));
    } else if (line.front() == '#') {
      continue;
    } else if (isStreamUrl(line)) {
      Station s;
      s.url = std::string(line);
      s.name = pendingName.empty() ? s.url : pendingName;
      pendingName.clear();
      out.push_back(std::move(s));
    } else if (const size_t eq = line.find('='); eq != line.npos) {
      const std::string_view key = line.substr(0, eq), value = trim(line.substr(eq + 1));
      for (const char* prefix : {"File", "Title"}) {
        const std::string_view p = prefix;
        if (key.substr(0, p.size()) != p || key.size() == p.size()) continue;
        int n = 0;
        bool digits = true;
        for (char c : key.substr(p.size())) {
          if (c < '0' || c > '9') digits = false;
          else n = n * 10 + (c - '0');
          if (n > 100000) digits = false;
        }
        if (!digits) continue;
        if (p == "File") pls[n].url = std::string(value);
        else pls[n].name = std::string(value);
      }
    }
  }
  for (auto& [n, s] : pls) {
    if (!isStreamUrl(s.url)) continue;
    if (s.name.empty()) s.name = s.url;
    out.push_back(std::move(s));
  }
  return out;
}

std::string exportStationsM3u(const std::vector<Station>& stations) {
  // A line break inside a name or address would start a line of its own.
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

}  // namespace quor
