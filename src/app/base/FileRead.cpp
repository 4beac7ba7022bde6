/*
 * Loads a whole file into memory through a single descriptor. The type check, the size check and
 * the reads all go through it, so a path swapped in between cannot change what is read. On failure
 * the caller gets a reason as text and an empty buffer.
 */
#include "app/base/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/base/FileWrite.h"

namespace quor {

int openRegularFile(const std::filesystem::path& path, bool& notRegular) {
  notRegular = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    notRegular = true;
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  // Regular files never block; the flag is cleared for whoever reads on.
  ::fcntl(fd, F_SETFL, 0);
  return fd;
}

std::string readRegularFile(const std::filesystem::path& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
  bytes.clear();
  bool notRegular = false;
  const int fd = openRegularFile(path, notRegular);
  if (fd < 0) return notRegular ? "Keine Datei" : osText(errno);
  struct stat st {};
  std::string error;
  if (::fstat(fd, &st) != 0) {
    error = osText(errno);
  } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    error = "Datei zu groß";
  } else {
    // One byte more than allowed shows a file that grew meanwhile.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = osText(errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
      // With maxBytes 10 and a file of 10 bytes the buffer holds 11; an eleventh byte read means
      // the file outgrew the limit.
      if (got > maxBytes) {
        error = "Datei zu groß";
        break;
      }
    }
    // Drops the spare byte, and more if the file shrank.
    bytes.resize(got);
  }
  ::close(fd);
  if (!error.empty()) bytes.clear();
  return error;
}

}  // namespace quor
