// The reader of the program's changelog layout: "## [version] date" starts an
// entry, "### Name" a section, "- item" an item of the current section, and a
// line indented by two spaces continues the item above it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct ChangelogSection {
  std::string name;                // as written after "### "
  std::vector<std::string> items;  // inline Markdown removed
};

struct ChangelogEntry {
  std::string version;  // between "## [" and "]", e.g. 1.7.0 or Unreleased
  std::string date;     // as written after the version, dash removed; may be empty
  std::vector<ChangelogSection> sections;
};

// Never fails: lines it cannot place are skipped, entries without sections
// are dropped.
std::vector<ChangelogEntry> parseChangelog(std::string_view text);

// "**" and "`" dropped, "[text](address)" becomes text; the rest unchanged.
std::string stripMarkdown(std::string_view text);

}  // namespace quor
