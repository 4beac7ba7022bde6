/*
 * Turns changelog text into entries, sections and items in one pass over its lines. A line is
 * classed by its opening characters and goes into the entry or section opened last, so a section
 * before the first entry, or an item before its entry's first section, is dropped. Item text
 * passes through stripMarkdown, while versions, dates and section names are only cut out and
 * trimmed.
 */
#include "ui/Changelog.h"

#include "app/base/TextUtil.h"

namespace quor {

namespace {

// What follows the version's "]": blanks, then a hyphen or an en dash (any
// byte of 0x80 and above), then the date.
std::string headingDate(std::string_view rest) {
  rest = trimAsciiBlanks(rest);
  // An en dash is three bytes in UTF-8, all at 0x80 or above, so the loop takes it off byte by
  // byte and stops at the blank behind it.
  while (!rest.empty() && (rest.front() == '-' || static_cast<unsigned char>(rest.front()) >= 0x80))
    rest.remove_prefix(1);
  return std::string(trimAsciiBlanks(rest));
}

}  // namespace

std::string stripMarkdown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      i += 2;
    } else if (c == '`') {
      ++i;
    } else if (c == '[') {
      const size_t close = text.find(']', i + 1);
      if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '(') {
        const size_t paren = text.find(')', close + 2);
        if (paren != std::string_view::npos) {
          out.append(text.substr(i + 1, close - i - 1));
          i = paren + 1;
          continue;
        }
      }
      // No complete link: the bracket alone is copied and scanning goes on right after it, so "[1]
      // x" stays as it is.
      out += c;
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::vector<ChangelogEntry> parseChangelog(std::string_view text) {
  std::vector<ChangelogEntry> entries;
  std::string* target = nullptr;  // the item a continuation line extends
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    // The trimmed line decides the kind; raw keeps the indent that the continuation test needs.
    const std::string_view line = trimAsciiBlanks(raw);
    if (line.size() >= 4 && line.starts_with("## [")) {
      const size_t close = line.find(']', 4);
      if (close == std::string_view::npos) continue;
      entries.push_back({std::string(line.substr(4, close - 4)), headingDate(line.substr(close + 1)), {}});
      target = nullptr;
    } else if (line.size() >= 4 && line.starts_with("### ") && !entries.empty()) {
      entries.back().sections.push_back({std::string(trimAsciiBlanks(line.substr(4))), {}});
      target = nullptr;
    } else if (line.size() >= 2 && line.starts_with("- ") && !entries.empty() && !entries.back().sections.empty()) {
      auto& items = entries.back().sections.back().items;
      items.push_back(stripMarkdown(trimAsciiBlanks(line.substr(2))));
      // Taken anew after each push_back, which may move the strings.
      target = &items.back();
    } else if (line.empty()) {
      target = nullptr;
    } else if (target && raw.size() >= 2 && raw.starts_with("  ")) {
      *target += ' ';
      *target += stripMarkdown(line);
    } else {
      target = nullptr;
    }
  }
  // Waits until the end because a section may follow its heading at any distance.
  std::erase_if(entries, [](const ChangelogEntry& e) { return e.sections.empty(); });
  return entries;
}

}  // namespace quor
