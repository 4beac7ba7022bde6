// Positioned reads and writes of whole ranges, shared by the tag writer, its
// in-place move and the backups. Inside the library only.
#pragma once

#include "app/base/TextUtil.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace quor::tagio {

// The refusals the writer, its move and the backups share (German, shown through tr).
inline constexpr const char* kWriteMessage = "Datei kann nicht geschrieben werden.";
inline constexpr const char* kCopyMessage = "Datei kann nicht geschrieben werden (voll oder schreibgeschützt?).";
inline constexpr const char* kFolderMessage =
    "Der Ordner ist schreibgeschützt, und die neuen Tags passen nicht an den Platz der alten – nichts geändert.";

// The longest file name the file systems take (bytes).
inline constexpr size_t kNameMax = 255;

// FNV-1a with the published prime and this program's offset basis (the
// lyrics cache key's too). Backups store values of it: it must not change.
inline uint64_t fnv1a(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ULL) {
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

// The part of a name of our own made from a music file's name (its copy,
// its move journal, its backups) that stays within kNameMax with `room`
// bytes around it: the name itself when it fits, else its start (cut
// between characters) with "~" and 16 hex digits of a hash of the whole
// name, still recognisable, and apart from any other name.
inline std::string nameWithin(const std::string& name, size_t room) {
  if (name.size() + room <= kNameMax) return name;
  const uint64_t h = fnv1a(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  const size_t keep = utf8PrefixLength(name, room + 17 < kNameMax ? kNameMax - room - 17 : 0);
  return name.substr(0, keep) + "~" + hex;
}

// The name of our own beside a music file: its name (shortened as above)
// with the suffix.
inline std::filesystem::path besideFile(const std::filesystem::path& file, const std::string& suffix) {
  return file.parent_path() / (nameWithin(file.filename().native(), suffix.size()) + suffix);
}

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
