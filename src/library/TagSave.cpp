#include "library/TagSave.h"

#include "library/TagFields.h"
#include "library/TrackTags.h"

namespace quor {

std::vector<std::string> runTagSave(const TagSaveJob& job) {
  std::vector<std::string> errors;
  for (const auto& path : job.paths) {
    // Read, change and write under one hold of the file, so that a save of
    // it elsewhere (another window, another instance) comes before or after
    // all of it, never between the read and the write.
    const TagFileLock lock(path);
    std::string error;
    if (!lock.held()) {
      error = "Die Datei ist gerade geöffnet (wird sie abgespielt?). Später noch einmal versuchen.";
    } else if (!finishInterruptedMove(path)) {
      error = "Datei kann nicht geschrieben werden.";
    } else {
      const std::optional<TagFileState> asRead = tagFileState(path, true);
      TrackTags tags = readTags(path);
      for (const auto& change : job.changes) setTagField(tags, change.field, change.text);
      error = writeTags(path, tags, job.cover, job.backupFolder, asRead ? &*asRead : nullptr);
    }
    if (!error.empty()) errors.push_back(fileNameUtf8(path) + ": " + error);
  }
  return errors;
}

}  // namespace quor
