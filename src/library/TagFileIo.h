// Positioned reads and writes of whole ranges, shared by the tag writer, its
// in-place move and the backups. Inside the library only.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace quor::tagio {

// The refusals the writer, its move and the backups share (German, shown through tr).
inline constexpr const char* kWriteMessage = "Datei kann nicht geschrieben werden.";
inline constexpr const char* kCopyMessage = "Datei kann nicht geschrieben werden (voll oder schreibgeschützt?).";
inline constexpr const char* kFolderMessage =
    "Der Ordner ist schreibgeschützt, und die neuen Tags passen nicht an den Platz der alten – nichts geändert.";

// Reads exactly count bytes at offset, or fails.
inline bool preadExact(int fd, uint8_t* out, size_t count, uint64_t offset) {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, out + got, count - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

inline bool pwriteAll(int fd, const uint8_t* data, size_t count, uint64_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd, data + done, count - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Makes a new name, a rename or a removal in `folder` last through a power cut.
inline void syncFolder(const std::filesystem::path& folder) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

}  // namespace quor::tagio
