#include "library/TagSave.h"

#include "library/TagFields.h"
#include "library/TrackTags.h"

namespace quor {

std::vector<std::string> runTagSave(const TagSaveJob& job) {
  std::vector<std::string> errors;
  for (const auto& path : job.paths) {
    TrackTags tags = readTags(path);
    for (const auto& change : job.changes) setTagField(tags, change.field, change.text);
    const std::string error = writeTags(path, tags, job.cover, job.backupFolder);
    if (!error.empty()) errors.push_back(fileNameUtf8(path) + ": " + error);
  }
  return errors;
}

}  // namespace quor
