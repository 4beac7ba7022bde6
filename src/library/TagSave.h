// The tag editor's save task: read each file's tags, change the fields the
// user changed, write them with a backup. The batch, the album lookup and the
// restore share the field model (library/TagFields.h) it works with.
#pragma once

#include "library/TagFields.h"
#include "library/TagWriter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quor {

struct TagChange {
  TagField field = 0;
  std::string text;
};

struct TagSaveJob {
  std::vector<std::filesystem::path> paths;
  std::vector<TagChange> changes;
  CoverChange cover;
  std::filesystem::path backupFolder;
};

// Per file: read, apply the changes, write with backup. One "name: error"
// line per failed file; the others are still written.
std::vector<std::string> runTagSave(const TagSaveJob& job);

}  // namespace quor
