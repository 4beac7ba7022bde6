// Single instance.
//
// [SECTION] Lock file and socket
// [SECTION] Raise requests
#include "platform/instance_lock.h"

#include "app/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

bool makeAddress(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.data(), s.size());
  return true;
}

// Asks the instance listening at `path` to come to the front.
void sendRaise(const std::filesystem::path& path) {
  sockaddr_un addr;
  if (!makeAddress(path, addr)) return;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    (void)!::send(fd, kRaise.data(), kRaise.size(), MSG_NOSIGNAL);
  }
  ::close(fd);
}

}  // namespace

std::filesystem::path instanceLockDir(const std::filesystem::path& fallback) {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && *run) return std::filesystem::path(run);
  return fallback;
}

// [SECTION] Lock file and socket

InstanceLock::InstanceLock(InstanceLock&& o) noexcept
    : state_(o.state_), lockFd_(o.lockFd_), socketFd_(o.socketFd_), socketPath_(std::move(o.socketPath_)),
      pending_(std::move(o.pending_)) {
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
    pending_ = std::move(o.pending_);
    o.lockFd_ = o.socketFd_ = -1;
    o.pending_.clear();
    o.state_ = State::Failed;
  }
  return *this;
}

InstanceLock::~InstanceLock() { close(); }

void InstanceLock::close() {
  for (int fd : pending_) ::close(fd);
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

InstanceLock InstanceLock::acquire(const std::filesystem::path& dir, double waitSeconds) {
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
      ::close(fd);
      sendRaise(lock.socketPath_);
      lock.state_ = State::OtherRunning;
      return lock;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  lock.lockFd_ = fd;
  lock.state_ = State::Acquired;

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

// [SECTION] Raise requests

bool InstanceLock::takeRaiseRequest() {
  if (socketFd_ < 0) return false;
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
    if (pending_.size() >= 8) {  // a client that never speaks must not pile up descriptors
      ::close(pending_.front());
      pending_.erase(pending_.begin());
    }
    pending_.push_back(c);
  }
  bool raise = false;
  for (size_t i = 0; i < pending_.size();) {
    char buf[16];
    const ssize_t n = ::recv(pending_[i], buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      ++i;  // the request has not arrived yet
      continue;
    }
    if (n > 0 && std::string_view(buf, static_cast<size_t>(n)).substr(0, kRaise.size()) == kRaise) raise = true;
    ::close(pending_[i]);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return raise;
}

}  // namespace quor
