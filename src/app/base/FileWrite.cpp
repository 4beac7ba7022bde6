/*
 * Creates, fills and renames files so that a reader of the final name sees either the old contents
 * or the complete new ones. Both creating functions go through createExclusive, so an existing
 * name is an error to handle and not a file to reuse. replaceFileContents chains the steps: fresh
 * temporary file, writeAll, fsync, close, rename, then fsync of the folder. Reasons travel in
 * errno, so it is read or saved before another call can change it.
 */
#include "app/base/FileWrite.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace quor {

bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so one is supplied for the caller to report.
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string osText(int err) { return std::system_category().message(err); }

namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// O_EXCL never follows a link and never opens what exists.
int createExclusive(const std::filesystem::path& path, unsigned mode) {
  return ::open(path.c_str(), kCreateFlags, static_cast<mode_t>(mode));
}

void syncFolderOf(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.parent_path();
  // A bare file name has an empty parent path, which means the current folder.
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

int createFreshFile(const std::filesystem::path& path, unsigned mode) {
  // A second try covers a name planted again between the removal and the open.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    const int fd = createExclusive(path, mode);
    // Only EEXIST is worth another try; a descriptor or another error goes straight back.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int createUniqueFileBeside(const std::filesystem::path& target, std::string_view suffix, unsigned mode,
                           std::filesystem::path& tmp) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device() ^ static_cast<uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = target.filename().string() + ".";
    // sizeof counts the closing zero byte, so the - 1 keeps the index within 0..61.
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    name += suffix;
    std::filesystem::path candidate = target.parent_path() / name;
    const int fd = createExclusive(candidate, mode);
    if (fd >= 0) {
      tmp = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EEXIST and other real errors end here; only an unsupported call leads to the fallback.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that rename: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  return errno;
}

bool replaceFileContents(const std::filesystem::path& path, std::string_view text, unsigned mode,
                         std::string* errorText, const BeforeRename& beforeRename) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  auto fail = [&](const std::filesystem::path& file, int err, bool removeTmp) {
    if (errorText) *errorText = file.string() + ": " + osText(err);
    if (removeTmp) ::unlink(tmp.c_str());
    return false;
  };
  const int fd = createFreshFile(tmp, mode);
  if (fd < 0) return fail(tmp, errno, false);
  // An owner-only file (it may hold access tokens) gets exactly that mode,
  // whatever the umask; other files keep what the umask leaves.
  const bool ownerOnly = (mode & 077) == 0;
  // 0600 & 077 is 0, so fchmod runs; 0644 & 077 is 044, so it is skipped. The fsync must precede
  // the rename, or a crash could leave the final name on data that never reached the disk.
  if ((ownerOnly && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) || !writeAll(fd, text) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(tmp, err, true);
  }
  if (::close(fd) != 0) return fail(tmp, errno, true);
  if (beforeRename && !beforeRename(tmp)) {
    if (errorText) *errorText = "abgebrochen vor dem Umbenennen";
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(path, errno, true);
  // The new contents are already in place, so a failed folder sync is not reported.
  syncFolderOf(path);
  return true;
}

}  // namespace quor
