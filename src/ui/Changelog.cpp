#include "ui/Changelog.h"

namespace quor {

std::vector<ChangelogEntry> parseChangelog(std::string_view text) {
  std::vector<ChangelogEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("## [")) {
      const size_t close = line.find(']', 4);
      if (close == std::string_view::npos) continue;
      ChangelogEntry e;
      e.version = std::string(line.substr(4, close - 4));
      e.rest = std::string(line.substr(close + 1));
      entries.push_back(std::move(e));
    } else if (line.starts_with("### ") && !entries.empty()) {
      entries.back().sections.push_back({std::string(line.substr(4)), {}});
    } else if (line.starts_with("- ") && !entries.empty() && !entries.back().sections.empty()) {
      entries.back().sections.back().items.emplace_back(line.substr(2));
    }
  }
  return entries;
}

}  // namespace quor
