// Single instance.
//
// [SECTION] Lock file and socket
// [SECTION] Requests
#include "platform/instance_lock.h"

#include "app/base/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace quor {

namespace {

constexpr std::string_view kRaise = "raise\n";
// A peer that keeps its connection open without finishing its message is
// not waited for forever: the oldest is dropped beyond this many.
constexpr size_t kMaxPending = 8;

bool makeAddress(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.data(), s.size());
  return true;
}

// Asks the instance listening at `path` to come to the front and take
// `message`; false when it could not be given whole.
bool sendRaise(const std::filesystem::path& path, const std::string& message) {
  sockaddr_un addr;
  if (!makeAddress(path, addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  size_t sent = 0;
  // A running instance that does not read must not hold this start up.
  const timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    while (sent < message.size()) {
      const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);  // the end of the message
  }
  ::close(fd);
  return sent == message.size();
}

}  // namespace

std::string instanceMessage(const std::vector<std::filesystem::path>& play,
                            const std::vector<std::filesystem::path>& musicFolders) {
  std::string message(kRaise);
  size_t left = 0;
  auto add = [&](const std::filesystem::path& p, std::string_view kind) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(p, ec);
    const std::string& text = (ec ? p : full).native();
    if (text.empty() || text.find('\0') != std::string::npos) return;
    if (message.size() + kind.size() + text.size() + 1 > kMaxInstanceMessage) {
      ++left;
      return;
    }
    message += kind;
    message += text;
    message += '\0';
  };
  for (const std::filesystem::path& p : play) add(p, {});
  for (const std::filesystem::path& p : musicFolders) add(p, kMusicFolderEntry);
  if (left > 0) logWarn("Zweiter Start: {} Pfade passen nicht mehr in die Übergabe und fehlen", left);
  return message;
}

InstanceRequest parseInstanceMessage(std::string_view message) {
  InstanceRequest request;
  if (message.substr(0, kRaise.size()) != kRaise) return request;
  request.raise = true;
  std::string_view rest = message.substr(kRaise.size());
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    const std::string_view one = rest.substr(0, end);
    // An unfinished last path (no NUL) was cut off: it is not taken.
    if (end == std::string_view::npos) break;
    if (!one.empty() && one.front() == '/') request.play.emplace_back(std::string(one));
    if (one.starts_with(kMusicFolderEntry) && one.size() > kMusicFolderEntry.size() &&
        one[kMusicFolderEntry.size()] == '/')
      request.musicFolders.emplace_back(std::string(one.substr(kMusicFolderEntry.size())));
    rest.remove_prefix(end + 1);
  }
  return request;
}

std::filesystem::path instanceLockDir(const std::filesystem::path& fallback) {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && *run) return std::filesystem::path(run);
  return fallback;
}

// [SECTION] Lock file and socket

InstanceLock::InstanceLock(InstanceLock&& o) noexcept
    : state_(o.state_), lockFd_(o.lockFd_), socketFd_(o.socketFd_), socketPath_(std::move(o.socketPath_)),
      otherBusy_(std::move(o.otherBusy_)), handedOver_(o.handedOver_), pending_(std::move(o.pending_)) {
  o.lockFd_ = o.socketFd_ = -1;
  o.pending_.clear();
  o.state_ = State::Failed;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& o) noexcept {
  if (this != &o) {
    close();
    state_ = o.state_;
    lockFd_ = o.lockFd_;
    socketFd_ = o.socketFd_;
    socketPath_ = std::move(o.socketPath_);
    otherBusy_ = std::move(o.otherBusy_);
    handedOver_ = o.handedOver_;
    pending_ = std::move(o.pending_);
    o.lockFd_ = o.socketFd_ = -1;
    o.pending_.clear();
    o.state_ = State::Failed;
  }
  return *this;
}

InstanceLock::~InstanceLock() { close(); }

void InstanceLock::close() {
  for (const Pending& p : pending_) ::close(p.fd);
  pending_.clear();
  if (socketFd_ >= 0) {
    ::close(socketFd_);
    // Only the lock holder owns the socket name.
    if (lockFd_ >= 0) ::unlink(socketPath_.c_str());
    socketFd_ = -1;
  }
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

InstanceLock InstanceLock::acquire(const std::filesystem::path& dir, double waitSeconds,
                                   const std::vector<std::filesystem::path>& play,
                                   const std::vector<std::filesystem::path>& musicFolders) {
  InstanceLock lock;
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
  }
  const std::filesystem::path lockPath = dir / "quorvant.lock";
  lock.socketPath_ = dir / "quorvant.sock";

  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    logWarn("Instanz-Sperre nicht möglich: {} ({})", lockPath, std::strerror(errno));
    return lock;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      logWarn("Instanz-Sperre nicht möglich: {} ({})", lockPath, std::strerror(errno));
      ::close(fd);
      return lock;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // A busy holder (a benchmark that measures) is left alone: a raised
      // window or a track it starts to play would change what it measures.
      char note[64];
      const ssize_t n = ::pread(fd, note, sizeof note, 0);
      if (n > 0) lock.otherBusy_.assign(note, static_cast<size_t>(n));
      ::close(fd);
      if (lock.otherBusy_.empty()) lock.handedOver_ = sendRaise(lock.socketPath_, instanceMessage(play, musicFolders));
      lock.state_ = State::OtherRunning;
      return lock;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  lock.lockFd_ = fd;
  lock.state_ = State::Acquired;
  // What an earlier holder said keeps it busy is no longer true.
  if (::ftruncate(fd, 0) != 0) logWarn("Instanz-Sperre nicht möglich: {} ({})", lockPath, std::strerror(errno));

  // The socket name may be left over from a crashed instance; holding the
  // lock makes it ours to replace.
  sockaddr_un addr;
  if (!makeAddress(lock.socketPath_, addr)) return lock;
  ::unlink(lock.socketPath_.c_str());
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return lock;
  const mode_t old = ::umask(0077);
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::listen(s, 4) != 0) {
    logWarn("Instanz-Socket nicht verfügbar: {} ({})", lock.socketPath_, std::strerror(errno));
    ::close(s);
    return lock;
  }
  lock.socketFd_ = s;
  return lock;
}

void InstanceLock::markBusy(std::string_view what) {
  if (lockFd_ < 0) return;
  // Short and written in one call: a second start may read it at any moment.
  const bool written = ::ftruncate(lockFd_, 0) == 0 &&
                       ::pwrite(lockFd_, what.data(), what.size(), 0) == static_cast<ssize_t>(what.size());
  if (!written)
    logWarn("Instanz-Sperre nicht möglich: {} ({})", socketPath_.parent_path() / "quorvant.lock", std::strerror(errno));
}

// [SECTION] Requests

InstanceRequest InstanceLock::takeRequests() {
  InstanceRequest request;
  if (socketFd_ < 0) return request;
  for (;;) {
    const int c = ::accept4(socketFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) break;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      logWarn("Fremde Anfrage an die Instanz abgewiesen");
      ::close(c);
      continue;
    }
    if (pending_.size() >= kMaxPending) {  // a client that never finishes must not pile up descriptors
      ::close(pending_.front().fd);
      pending_.erase(pending_.begin());
    }
    pending_.push_back({c, {}});
  }
  for (size_t i = 0; i < pending_.size();) {
    Pending& p = pending_[i];
    bool done = false, refused = false;
    for (;;) {
      char buf[4096];
      const ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // more to come
      if (n <= 0) {
        done = true;  // the end of the message, or a broken connection
        break;
      }
      if (p.message.size() + static_cast<size_t>(n) > kMaxInstanceMessage) {
        refused = true;
        break;
      }
      p.message.append(buf, static_cast<size_t>(n));
    }
    if (!done && !refused) {
      ++i;
      continue;
    }
    if (refused) {
      logWarn("Anfrage an die Instanz zu lang, abgewiesen");
    } else {
      InstanceRequest one = parseInstanceMessage(p.message);
      request.raise = request.raise || one.raise;
      for (auto& path : one.play) request.play.push_back(std::move(path));
      for (auto& path : one.musicFolders) request.musicFolders.push_back(std::move(path));
    }
    ::close(p.fd);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return request;
}

}  // namespace quor
