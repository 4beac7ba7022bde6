// The reader of the program's changelog layout: "## [version] ..." starts an
// entry, "### Title" a section, "- item" an item of the current section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct ChangelogSection {
  std::string title;
  std::vector<std::string> items;
};

struct ChangelogEntry {
  std::string version;  // between "## [" and "]"
  std::string rest;     // what follows "]" on the heading line
  std::vector<ChangelogSection> sections;
};

std::vector<ChangelogEntry> parseChangelog(std::string_view text);

}  // namespace quor
