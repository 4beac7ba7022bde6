// One running instance per user: an flock on a lock file plus a Unix-domain
// socket beside it. A second start asks the running one to come to the front.
#pragma once

#include <filesystem>
#include <vector>

namespace quor {

class InstanceLock {
 public:
  enum class State { Acquired, OtherRunning, Failed };

  InstanceLock() = default;
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Tries to take the lock in `dir` (created 0700 when missing), retrying
  // every 200 ms for `waitSeconds`. When another instance still holds it
  // afterwards, that instance is sent a "raise" request. Failed means the
  // lock could not be made at all; the caller then runs as if alone.
  static InstanceLock acquire(const std::filesystem::path& dir, double waitSeconds);

  State state() const { return state_; }

  // True when a process of the same user asked this instance to come to the
  // front since the last call. Never blocks.
  bool takeRaiseRequest();

  // Descriptors, for tests (-1 when not open).
  int lockFd() const { return lockFd_; }
  int socketFd() const { return socketFd_; }

 private:
  void close();

  State state_ = State::Failed;
  int lockFd_ = -1;
  int socketFd_ = -1;
  std::filesystem::path socketPath_;
  std::vector<int> pending_;  // accepted connections whose request has not arrived yet
};

// The folder for the lock: $XDG_RUNTIME_DIR when set, else `fallback`.
std::filesystem::path instanceLockDir(const std::filesystem::path& fallback);

}  // namespace quor
