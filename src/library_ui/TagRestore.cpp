/*
 * Restores each listed file's tags from a backup and turns the tally into one toast line. A file
 * that fails does not stop the run: the next path is still tried.
 */
#include "library_ui/TagRestore.h"

#include "app/base/Translation.h"
#include "library/TagWriter.h"
#include "library/TagFields.h"

namespace quor {

RestoreResult runRestoreJob(const RestoreJob& job) {
  RestoreResult result;
  for (const auto& path : job.paths) {
    // The backup is chosen and restored under one hold of the file: two
    // restores of it never take back the same edit.
    const TagFileLock lock(path);
    int damaged = 0;
    const auto backup = findBackupToRestore(path, job.backupDir, &damaged);
    result.damagedSkipped += damaged;
    // No backup is not an error: the path stays out of pathsWithBackup, though its damaged backups
    // are already counted.
    if (!backup) continue;
    const std::string error = restoreTags(path, *backup, job.backupDir);
    if (error.empty()) ++result.restoredCount;
    else if (result.firstError.empty()) result.firstError = fileNameUtf8(path) + ": " + trMessage(error);
    result.pathsWithBackup.push_back(path);
  }
  return result;
}

std::string restoreToast(const RestoreResult& result) {
  std::string text;
  // An error hides the count: with two files restored and one failed, the toast names just the
  // failure.
  if (!result.firstError.empty()) text = result.firstError;
  else if (result.restoredCount > 0) text = std::string(tr("Tags wiederhergestellt: ")) + std::to_string(result.restoredCount);
  else text = tr("Keine Sicherung der Tags gefunden.");
  if (result.damagedSkipped > 0)
    text += std::string(" – ") + tr("Beschädigte Sicherungen übersprungen: ") + std::to_string(result.damagedSkipped);
  return text;
}

}  // namespace quor
