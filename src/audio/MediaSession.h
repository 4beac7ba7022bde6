// What another media player on this desktop plays, read on a worker thread
// of its own, and the play/pause, next and previous commands sent to it.
// The owner copies `current` under `mutex` whenever `version` moved.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quor {

struct NowPlaying {
  std::string title;
  std::string artist;
  std::string album;
  std::string appName;            // display name of the player
  bool playing = false;
  std::vector<uint8_t> thumbnail;  // encoded cover image, at most kMaxThumbnail bytes
  double position = -1;           // seconds at positionTime; -1 = unknown
  double positionTime = 0;        // Unix seconds
  double duration = 0;            // seconds; 0 = unknown

  static constexpr size_t kMaxThumbnail = 8u << 20;
  // Seconds a cover download may take in all.
  static constexpr int32_t kCoverDeadlineSeconds = 10;

  // Whether a (new) is worth publishing over b (current): any text, the
  // playing flag or the cover size changed, or the position jumped by more
  // than 1.5 s against b's position carried forward.
  static bool differs(const NowPlaying& a, const NowPlaying& b);
};

enum SessionCommand : int32_t { SessionNone = 0, SessionPlayPause = 1, SessionNext = 2, SessionPrevious = 3 };

// A player's id or bus-name tail turned into a display name.
std::string appDisplayName(std::string_view id);

// The cover behind a player's art address: file:// read from disk when its
// bytes begin as a JPEG or PNG, http(s) fetched (setting cancel ends the
// download), at most NowPlaying::kMaxThumbnail bytes. Empty when it cannot
// be read.
std::vector<uint8_t> readCoverUrl(const std::string& url, const std::atomic<bool>* cancel = nullptr);

class MediaSession {
 public:
  static constexpr const char* kOwnBusName = "org.mpris.MediaPlayer2.quorvant";

  // Starts the worker at once. ownBusName is never read as another player.
  static std::unique_ptr<MediaSession> create(std::string ownBusName = kOwnBusName);
  // Requests the worker's stop, wakes it and destroys the session.
  static void stop(std::unique_ptr<MediaSession> session);
  ~MediaSession();
  MediaSession(const MediaSession&) = delete;
  MediaSession& operator=(const MediaSession&) = delete;

  // Copies current into out when version differs from seenVersion, then
  // updates seenVersion. Returns whether a copy was made.
  bool copyIfNewer(NowPlaying& out, uint64_t& seenVersion) {
    std::lock_guard lock(mutex);
    if (version == seenVersion) return false;
    out = current;
    seenVersion = version;
    return true;
  }
  // A newer command replaces one the worker has not taken yet.
  void send(SessionCommand c) {
    command.exchange(c);
    wake.notify_all();
  }

  std::mutex mutex;  // guards current and version
  NowPlaying current;
  uint64_t version = 0;
  std::atomic<int32_t> command{SessionNone};
  std::condition_variable_any wake;

 private:
  explicit MediaSession(std::string ownBusName);
  void poll(std::stop_token stop);

  std::string ownBusName_;
  std::atomic<bool> cancel_{false};  // ends a cover download at the stop
  std::atomic<bool> coverReady_{false};  // a cover read ended: look again at once
  std::jthread worker_;  // last: it starts after every member above exists
};

}  // namespace quor
