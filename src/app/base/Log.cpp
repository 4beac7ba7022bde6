#include "app/base/Log.h"

#include "app/base/FileWrite.h"
#include "app/base/Translation.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace quor {

namespace {

struct LogState {
  std::mutex mutex;
  int fd = -1;  // the log file, -1 while closed
};

// Never destroyed: objects with static lifetime may still log from their
// destructors after main has returned. The descriptor closes with the process.
LogState& state() {
  static LogState* s = new LogState;
  return *s;
}

// Standard error may be a pipe whose reader has gone. The write then raises
// SIGPIPE, which would end the process unless someone ignores it; the log
// holds the signal back for its own writes and swallows one they raised.
class SigpipeHold {
 public:
  SigpipeHold() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHold() {
    if (brokePipe_ && !wasPending_) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGPIPE);
      struct timespec zero {};
      while (sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void notePipeBroken() { brokePipe_ = true; }

 private:
  sigset_t old_;
  bool wasPending_ = false;
  bool brokePipe_ = false;
};

// Writes all bytes or gives up quietly: the log must never disturb its caller.
void writeAll(int fd, const char* data, size_t size, SigpipeHold& hold) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) hold.notePipeBroken();
      return;
    }
    if (n == 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// The log of the run before is kept beside the new one: its last MiB, cut
// at a line start, so that a run with a flood of warnings cannot fill the
// data folder.
constexpr off_t kPreviousLogLimit = off_t(1) << 20;

void keepPreviousLog(const std::filesystem::path& path) {
  struct stat st {};
  // Only a file of our own: a link planted under the log's name is not read.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size == 0) return;
  std::filesystem::path previous = path;
  previous += ".1";
  if (st.st_size <= kPreviousLogLimit) {
    ::rename(path.c_str(), previous.c_str());
    return;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  std::string tail(static_cast<size_t>(kPreviousLogLimit), '\0');
  const off_t from = st.st_size - kPreviousLogLimit;
  size_t got = 0;
  while (got < tail.size()) {
    const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, from + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  tail.resize(got);
  const size_t lineStart = tail.find('\n');
  tail.erase(0, lineStart == std::string::npos ? tail.size() : lineStart + 1);
  replaceFileContents(previous, tail, 0600);
}

}  // namespace

std::string_view logPrefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "[info] ";
    case LogLevel::Warn: return "[warn] ";
    case LogLevel::Error: return uiIsGerman() ? "[fehler] " : "[error] ";
  }
  return {};
}

void log(LogLevel level, std::string_view text) {
  // One buffer, one write per output: lines of different threads never mix.
  std::string line;
  std::string_view prefix = logPrefix(level);
  line.reserve(prefix.size() + text.size() + 1);
  line.append(prefix);
  line.append(text);
  line.push_back('\n');

  // Standard error gets the text up to its first zero byte.
  std::string errLine;
  const std::string* forErr = &line;
  if (size_t z = text.find('\0'); z != std::string_view::npos) {
    errLine.append(prefix);
    errLine.append(text.substr(0, z));
    errLine.push_back('\n');
    forErr = &errLine;
  }

  LogState& s = state();
  std::lock_guard lock(s.mutex);
  SigpipeHold hold;
  writeAll(STDERR_FILENO, forErr->data(), forErr->size(), hold);
  if (s.fd >= 0) writeAll(s.fd, line.data(), line.size(), hold);
}

void openLogFile(const std::filesystem::path& path) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  keepPreviousLog(path);
  // 0600: the log stays the user's own on a shared machine. A link planted
  // under the log's name is never followed: it is replaced by a file of our own.
  s.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat st {};
  if (s.fd >= 0 && (::fstat(s.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
    ::close(s.fd);
    s.fd = -1;
  }
  if (s.fd >= 0) {
    ::fcntl(s.fd, F_SETFL, 0);  // blocking writes again
    if (::ftruncate(s.fd, 0) != 0 || ::fchmod(s.fd, 0600) != 0) {
      ::close(s.fd);
      s.fd = -1;
    }
  }
  if (s.fd < 0) s.fd = createFreshFile(path, 0600);
}

void closeLogFile() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
}

namespace detail {

std::string formatArg(std::string_view v) { return std::string(v); }
std::string formatArg(const std::string& v) { return v; }
std::string formatArg(const char* v) { return v ? std::string(v) : std::string(); }
std::string formatArg(const std::filesystem::path& v) { return v.string(); }
std::string formatArg(bool v) { return v ? "true" : "false"; }
std::string formatArg(char v) { return std::string(1, v); }
std::string formatArg(long long v) { return std::to_string(v); }
std::string formatArg(unsigned long long v) { return std::to_string(v); }
std::string formatArg(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string logLine(std::string_view fmt, std::string* args, const LogArg* kinds, size_t count) {
  if (uiIsGerman()) return formatFields(fmt, args, count);
  std::optional<const char*> english;
  for (size_t i = 0; i < count; ++i) {
    if (kinds[i] == LogArg::Message) args[i] = trMessage(args[i]);
  }
  for (size_t i = 0; i < count; ++i) {
    if (kinds[i] != LogArg::Count) continue;
    if (args[i] == "1") english = findTranslation(std::string("1|").append(fmt));
    break;
  }
  if (!english) english = findTranslation(fmt);
  return formatFields(english ? std::string_view(*english) : fmt, args, count);
}

std::string formatFields(std::string_view fmt, const std::string* args, size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16 * count);
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c == '{') {
      if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
        out.push_back('{');
        ++i;
      } else if (i + 1 < fmt.size() && fmt[i + 1] == '}') {
        if (next < count) out.append(args[next]);
        ++next;
        ++i;
      } else {
        out.push_back('{');
      }
    } else if (c == '}' && i + 1 < fmt.size() && fmt[i + 1] == '}') {
      out.push_back('}');
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace detail
}  // namespace quor
