// The lyrics of the playing track: one lookup thread per track, superseded
// lookups cancelled, the result handed to the main thread, which polls once
// per frame. The lyrics overlay and the settings page read `state` and
// `lyrics` on the main thread.
#pragma once

#include "nowplaying/Lyrics.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quor {

// 0 idle (no track or lyrics off), 1 searching, 2 found, 3 nothing found
// (also after a failed lookup).
using LyricsState = int;

struct LyricsResult {
  std::string key;
  LyricsState state = 3;
  Lyrics lyrics;
};

struct LyricsWorker {
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<std::atomic<bool>> done;
  std::thread thread;
};

class LyricsManager;

struct LyricsJob {
  LyricsManager* manager = nullptr;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<std::atomic<bool>> done;
  std::string key;
  std::string artist;
  std::string title;
  std::string album;
  double duration = 0.0;
  std::filesystem::path path;  // the local music file; empty for radio and other players
};

class LyricsManager {
 public:
  explicit LyricsManager(const std::filesystem::path& dataDir);
  ~LyricsManager();  // cancels and joins every job
  LyricsManager(const LyricsManager&) = delete;
  LyricsManager& operator=(const LyricsManager&) = delete;

  // Starts a lookup unless `key` is the current one.
  void request(const std::string& key, const std::string& artist, const std::string& title, const std::string& album,
               double duration, const std::filesystem::path& path);
  // Forgets the current track; running jobs are cancelled, joined by poll.
  void reset();
  // Joins finished jobs and takes a result for the current key; true when
  // one was accepted in this call.
  bool poll();
  // The body of a job thread.
  void runJob(LyricsJob& job);

  std::filesystem::path cacheDir;
  std::atomic<bool> online{true};  // set from the settings each frame
  std::string key;
  LyricsState state = 0;
  Lyrics lyrics;

 private:
  std::mutex mutex;                       // guards pending
  std::unique_ptr<LyricsResult> pending;  // the newest result not yet polled
  std::vector<LyricsWorker> workers;      // main thread only
};

}  // namespace quor
