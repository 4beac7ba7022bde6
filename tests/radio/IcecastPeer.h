// A private icecast2 on 127.0.0.1 for the radio's live tests, with its
// sources fed by ffmpeg, titles set through the admin interface and
// listeners dropped on request.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quor::test {

class IcecastPeer {
 public:
  IcecastPeer();
  ~IcecastPeer();  // stops every source, then the server
  IcecastPeer(const IcecastPeer&) = delete;
  IcecastPeer& operator=(const IcecastPeer&) = delete;

  bool ok() const { return port_ != 0; }
  std::string url(const std::string& path) const;

  // An ffmpeg source on `mount` with the given codec arguments and content
  // type; `onSeconds` (if set) hears the stream time ffmpeg has sent, about
  // ten times a second. False when the mount did not come up.
  bool addSource(const std::string& mount, const std::string& audioExpr, const std::vector<std::string>& codecArgs,
                 const std::string& contentType, const std::string& format,
                 std::function<void(double)> onSeconds = {});
  // Ends the source of `mount` (its encoder goes away, as when a station's
  // encoder restarts); true once icecast no longer has the mount.
  bool stopSource(const std::string& mount);
  // Sets the stream title of a mount.
  bool setTitle(const std::string& mount, const std::string& title) const;
  // The ids of the listeners of a mount connected for a second or more, oldest first.
  std::vector<std::string> listeners(const std::string& mount) const;
  bool killListener(const std::string& mount, const std::string& id) const;

 private:
  struct Source {
    std::string mount;
    int pid = -1;
    int progressFd = -1;
    std::thread reader;
  };
  std::filesystem::path dir_;
  uint16_t port_ = 0;
  int pid_ = -1;
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<Source>> sources_;
};

}  // namespace quor::test
