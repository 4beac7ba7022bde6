/*
 * Looks up lyrics on background threads and hands the outcome to the thread that polls. request
 * starts a thread on runJob, which leaves its result in pending under the mutex; poll moves it
 * into state and lyrics if its key still matches. A superseded job is only flagged through its
 * cancel atomic and joined later, by poll or the destructor, so a track change does not wait for
 * it.
 */
#include "nowplaying/LyricsManager.h"

#include "nowplaying/LyricsLookup.h"

#include <algorithm>

namespace quor {

LyricsManager::LyricsManager(const std::filesystem::path& dataDir) : cacheDir(dataDir / "lyrics") {}

LyricsManager::~LyricsManager() {
  // Every job is flagged before the first join, so they wind down side by side instead of one
  // after another.
  for (LyricsWorker& w : workers) w.cancel->store(true);
  for (LyricsWorker& w : workers)
    if (w.thread.joinable()) w.thread.join();
}

void LyricsManager::request(const std::string& newKey, const std::string& artist, const std::string& title,
                            const std::string& album, double duration, const std::filesystem::path& path) {
  if (newKey == key) return;
  // Must precede the next two lines, since reset clears key and state.
  reset();
  key = newKey;
  state = 1;
  auto job = std::make_unique<LyricsJob>();
  job->manager = this;
  job->cancel = std::make_shared<std::atomic<bool>>(false);
  job->done = std::make_shared<std::atomic<bool>>(false);
  job->key = newKey;
  job->artist = artist;
  job->title = title;
  job->album = album;
  job->duration = duration;
  job->path = path;
  LyricsWorker worker{job->cancel, job->done, {}};
  // std::thread throws std::system_error when it cannot start: that reaches
  // the caller as it is.
  worker.thread = std::thread([j = std::move(job)]() mutable {
    j->manager->runJob(*j);
    // Keeps the flag alive past the job, which is freed before done tells poll that the thread can
    // be joined.
    const std::shared_ptr<std::atomic<bool>> done = j->done;
    j.reset();
    done->store(true);
  });
  workers.push_back(std::move(worker));
}

void LyricsManager::reset() {
  for (LyricsWorker& w : workers) w.cancel->store(true);
  key.clear();
  state = 0;
  lyrics = Lyrics{};
  std::unique_ptr<LyricsResult> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex);
    dropped = std::move(pending);
  }
}

bool LyricsManager::poll() {
  for (LyricsWorker& w : workers)
    if (w.done->load() && w.thread.joinable()) w.thread.join();
  std::erase_if(workers, [](const LyricsWorker& w) { return !w.thread.joinable(); });

  std::unique_ptr<LyricsResult> result;
  {
    std::lock_guard<std::mutex> lock(mutex);
    result = std::move(pending);
  }
  // A job can pass its cancel check just before reset and still deliver; the key comparison drops
  // such a late result.
  if (!result || result->key != key) return false;
  state = result->state;
  lyrics = std::move(result->lyrics);
  return true;
}

void LyricsManager::runJob(LyricsJob& job) {
  const bool allowOnline = online.load();
  LyricsLookup found =
      findLyrics(cacheDir, *job.cancel, job.artist, job.title, job.album, job.duration, job.path, allowOnline);
  if (job.cancel->load()) return;
  auto result = std::make_unique<LyricsResult>();
  result->key = job.key;
  result->state = found.status == 0 ? 2 : 3;
  result->lyrics = std::move(found.lyrics);
  std::unique_ptr<LyricsResult> older;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The replaced result is moved out so that it is destroyed after the lock is released.
    older = std::move(pending);
    pending = std::move(result);
  }
}

}  // namespace quor
