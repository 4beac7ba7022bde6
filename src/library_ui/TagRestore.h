// Restoring the previous tags of files from their newest backups, as a job
// of its own (no state of the window or the library is touched), and the
// toast that reports it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quor {

struct RestoreJob {
  std::vector<std::filesystem::path> paths;
  std::filesystem::path backupDir;
};

struct RestoreResult {
  std::vector<std::filesystem::path> pathsWithBackup;  // restored or failed, in input order
  int restoredCount = 0;
  std::string firstError;  // "name: error" of the first failure
  int damagedSkipped = 0;  // backups passed over because they cannot be read whole
};

RestoreResult runRestoreJob(const RestoreJob& job);
// The first error, else "Tags wiederhergestellt: N", else "Keine Sicherung der Tags gefunden.".
std::string restoreToast(const RestoreResult& result);

}  // namespace quor
