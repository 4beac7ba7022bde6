// One running instance per user: an flock on a lock file plus a Unix-domain
// socket beside it. A second start asks the running one to come to the front
// and hands over the files it was asked to play.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// What second starts asked for since the last look: to come to the front,
// the files to play and the music folders to add (absolute paths, in the
// order they came).
struct InstanceRequest {
  bool raise = false;
  std::vector<std::filesystem::path> play;
  std::vector<std::filesystem::path> musicFolders;
};

// The message of a second start: "raise\n", then each entry followed by a
// NUL byte: a path to play as it stands, a music folder as "music-folder="
// and its path (an older instance, which takes only entries that begin with
// "/", leaves those out). Paths are made absolute against the sender's
// working folder; what does not fit into kMaxInstanceMessage bytes is left
// out.
inline constexpr size_t kMaxInstanceMessage = 64 * 1024;
inline constexpr std::string_view kMusicFolderEntry = "music-folder=";
std::string instanceMessage(const std::vector<std::filesystem::path>& play,
                            const std::vector<std::filesystem::path>& musicFolders = {});
// Reads a whole message; empty paths, relative ones and a message without
// the leading "raise\n" give nothing.
InstanceRequest parseInstanceMessage(std::string_view message);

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
  // afterwards, that instance is sent a "raise" request with the files of
  // `play` and the folders of `musicFolders`, unless it is busy (see
  // markBusy): then it is sent nothing. Failed means the lock could not be
  // made at all; the caller then runs as if alone.
  static InstanceLock acquire(const std::filesystem::path& dir, double waitSeconds,
                              const std::vector<std::filesystem::path>& play = {},
                              const std::vector<std::filesystem::path>& musicFolders = {});

  State state() const { return state_; }

  // The holder says what keeps it busy (a word such as "benchmark", kept in
  // the lock file): second starts then hand it nothing and can say why. A
  // new holder starts with none.
  void markBusy(std::string_view what);
  // For OtherRunning: what the running instance said keeps it busy, empty
  // when it takes requests.
  const std::string& otherBusyWith() const { return otherBusy_; }
  // For OtherRunning: whether the request reached the running instance whole.
  bool handedOver() const { return handedOver_; }

  // What processes of the same user asked of this instance since the last
  // call (requests still arriving wait for a later call). Never blocks.
  InstanceRequest takeRequests();

  // Descriptors, for tests (-1 when not open).
  int lockFd() const { return lockFd_; }
  int socketFd() const { return socketFd_; }

 private:
  void close();

  State state_ = State::Failed;
  int lockFd_ = -1;
  int socketFd_ = -1;
  std::filesystem::path socketPath_;
  std::string otherBusy_;
  bool handedOver_ = false;
  struct Pending {
    int fd;
    std::string message;  // what arrived so far
  };
  std::vector<Pending> pending_;  // accepted connections whose request has not ended yet
};

// The folder for the lock: $XDG_RUNTIME_DIR when set, else `fallback`.
std::filesystem::path instanceLockDir(const std::filesystem::path& fallback);

}  // namespace quor
