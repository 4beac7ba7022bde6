/*
 * Hands a pixel buffer to a worker thread, which calls the writer function, logs the outcome and
 * leaves a ScreenshotResult under the mutex for takeResult to fetch. start joins the earlier
 * thread first, so two writers never overlap, and a result not fetched by then is replaced when
 * the next job ends. The thread uses members of the object, so the destructor has to join.
 */
#include "app/base/Screenshot.h"

#include "app/base/Log.h"

#include <ctime>

namespace quor {

ScreenshotWriter::~ScreenshotWriter() { join(); }

void ScreenshotWriter::join() {
  if (thread_.joinable()) thread_.join();
}

void ScreenshotWriter::start(ScreenshotJob job) {
  join();
  thread_ = std::thread([this, job = std::move(job)]() mutable {
    std::string why;
    bool ok = false;
    if (writeWithReason_) ok = writeWithReason_(job.path, job.width, job.height, job.pixels.data(), &why);
    else if (write_) ok = write_(job.path, job.width, job.height, job.pixels.data());
    if (ok) logInfo("Screenshot gespeichert: {}", job.path);
    else if (why.empty()) logWarn("Screenshot konnte nicht gespeichert werden: {}", job.path);
    else logWarn("Screenshot konnte nicht gespeichert werden: {}", why);
    // Taken only after the file work, so that takeResult in the frame loop never waits for
    // encoding or disk.
    std::lock_guard lock(mutex_);
    result_ = ScreenshotResult{std::move(job.path), ok};
  });
}

std::optional<ScreenshotResult> ScreenshotWriter::takeResult() {
  std::lock_guard lock(mutex_);
  std::optional<ScreenshotResult> out = std::move(result_);
  result_.reset();
  return out;
}

std::string screenshotFileName(int64_t when) {
  const time_t t = static_cast<time_t>(when);
  std::tm local{};
  localtime_r(&t, &local);
  char name[64];
  // strftime returns 0 when the text does not fit and leaves the buffer unspecified, hence the
  // fixed name.
  if (std::strftime(name, sizeof name, "Quorvant_%Y-%m-%d_%H-%M-%S.png", &local) == 0) return "Quorvant.png";
  return name;
}

}  // namespace quor
