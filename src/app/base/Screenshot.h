// Screenshots the user asks for: read back on the main thread, encoded and
// written on a worker thread, one at a time. The frame loop polls the result
// so that "saved" is only announced for a file that was written.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quor {

struct ScreenshotJob {
  std::filesystem::path path;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // RGBA, rows as read from the framebuffer
};

struct ScreenshotResult {
  std::filesystem::path path;
  bool ok = false;
};

// Encodes and writes a picture; true when the whole file was written.
using PngWriter = bool (*)(const std::filesystem::path& path, int width, int height, const uint8_t* rgba);
// The same, saying why in the text when it fails.
using PngWriterWithReason = bool (*)(const std::filesystem::path& path, int width, int height, const uint8_t* rgba,
                                     std::string* errorText);

class ScreenshotWriter {
 public:
  explicit ScreenshotWriter(PngWriter write) : write_(write) {}
  explicit ScreenshotWriter(PngWriterWithReason write) : writeWithReason_(write) {}
  ~ScreenshotWriter();  // waits for a writer still running
  ScreenshotWriter(const ScreenshotWriter&) = delete;
  ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

  // Waits for the previous writer, then writes `job` on a new thread.
  void start(ScreenshotJob job);
  // The outcome of the last finished job, handed out once; never waits.
  std::optional<ScreenshotResult> takeResult();
  // Waits for the running writer (the next read-back must not overlap it).
  void join();

 private:
  PngWriter write_ = nullptr;
  PngWriterWithReason writeWithReason_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::optional<ScreenshotResult> result_;
};

// The file name of a screenshot taken at local time `when`:
// "Quorvant_%Y-%m-%d_%H-%M-%S.png".
std::string screenshotFileName(int64_t when);

}  // namespace quor
