#include "library_ui/TagRestore.h"

#include "app/Translation.h"
#include "library/TagWriter.h"
#include "library_ui/TagFields.h"

namespace quor {

RestoreResult runRestoreJob(const RestoreJob& job) {
  RestoreResult result;
  for (const auto& path : job.paths) {
    const auto backup = findLatestBackup(path, job.backupDir);
    if (!backup) continue;
    const std::string error = restoreTags(path, *backup, job.backupDir);
    if (error.empty()) ++result.restoredCount;
    else if (result.firstError.empty()) result.firstError = fileNameUtf8(path) + ": " + error;
    result.pathsWithBackup.push_back(path);
  }
  return result;
}

std::string restoreToast(const RestoreResult& result) {
  if (!result.firstError.empty()) return result.firstError;
  if (result.restoredCount > 0) return std::string(tr("Tags wiederhergestellt: ")) + std::to_string(result.restoredCount);
  return tr("Keine Sicherung der Tags gefunden.");
}

}  // namespace quor
