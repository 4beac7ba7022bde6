// FFmpeg (libavformat's MP4 muxer, libx264, FFmpeg's own AAC encoder and
// libswscale) standing in for the platform's sink writer of H.264 and AAC.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/VideoEncoder.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace quor {

struct FfmpegApi;

// Average H.264 bit rate: width × height × fps × 0.17 bit/s, rounded down.
int64_t videoBitRate(int32_t width, int32_t height, int32_t fps);
inline constexpr int64_t kAudioBitRate = 192000;

// The file is written under a name of its own beside `path`
// ("<name>.XXXXXX.part", so that two exports of one track never share it)
// and takes the name `path` by a successful finish; when another export
// finished under that name meanwhile, the next free "<name> N.mp4" is taken
// instead (outputPath() tells which). A failed finish or destruction without
// finish removes the temporary file.
//
// The calls return without waiting for the encoder: pictures and sound are
// copied into a short queue that one worker thread converts, encodes and
// muxes (only the worker touches FFmpeg between open and finish). A failure
// on the worker is reported by the next call. With kQueueDepth pictures
// waiting, writeVideoFrame waits for room.
class FfmpegEncoder final : public VideoEncoder {
 public:
  FfmpegEncoder() = default;
  ~FfmpegEncoder() override;
  FfmpegEncoder(const FfmpegEncoder&) = delete;
  FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

  bool open(const std::filesystem::path& path, const EncoderSettings& settings) override;
  bool writeVideoFrame(const uint8_t* pixels) override;
  bool writeAudio(const int16_t* samples, uint64_t frames) override;
  bool finish() override;
  const std::string& error() const override { return error_; }
  std::filesystem::path outputPath() const override { return path_; }
  // The temporary file while one is open, else empty.
  const std::filesystem::path& partPath() const { return partPath_; }

  static constexpr int kQueueDepth = 3;

  uint64_t videoFrames() const { return videoFrames_; }
  uint64_t audioFrames() const { return audioFrames_; }

 private:
  // Keeps the first message, logs every one at Warn; always false.
  bool fail(const std::string& message);
  struct Job {
    bool video = false;
    std::vector<uint8_t> pixels;
    std::vector<int16_t> samples;
    uint64_t frames = 0;
  };

  bool openStreams(const std::filesystem::path& path, const EncoderSettings& settings);
  // [worker thread]
  void workerLoop();
  bool encodeVideo(const uint8_t* pixels);
  bool encodeAudio(const int16_t* samples, uint64_t frames);
  bool encodeAudioFrame(int frames);
  // Ends the worker: after the queue is done (drain) or at once (discard).
  void stopWorker(bool drain);
  // The worker's first failure, or empty.
  std::string workerError();
  // Hands what the encoder has ready to the muxer; false on a write failure.
  bool drain(AVCodecContext* codec, AVStream* stream);
  // Gives the finished temporary file its name, or the next free one.
  bool publish();
  // Frees everything; removes the temporary file unless it was renamed.
  void close();

  // The message for a failed write: a full disk is named as such.
  std::string writeFailure(const char* otherwise) const;

  const FfmpegApi* ff_ = nullptr;  // set by the first open
  std::string error_;
  int writeError_ = 0;  // the muxer's last write error (an AVERROR), 0 while none
  std::filesystem::path path_;
  std::filesystem::path partPath_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  SwsContext* sws_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<int16_t> pending_;  // interleaved samples short of one AAC frame
  int32_t width_ = 1080, height_ = 1080, fps_ = 30, sampleRate_ = 48000, channels_ = 2;
  uint64_t videoFrames_ = 0;
  uint64_t audioFrames_ = 0;      // frames handed to writeAudio
  uint64_t audioEncoded_ = 0;     // frames handed to the AAC encoder (worker)
  int64_t pictureCount_ = 0;      // pictures handed to the H.264 encoder (worker)
  bool headerWritten_ = false;
  bool finished_ = false;

  std::thread worker_;
  std::mutex mutex_;  // guards the fields below
  std::condition_variable wake_;  // a job or the stop request arrived
  std::condition_variable room_;  // a picture left the queue
  std::deque<Job> jobs_;
  std::vector<std::vector<uint8_t>> spare_;  // picture buffers for reuse
  int queuedPictures_ = 0;
  bool stop_ = false;
  std::string workerError_;
};

}  // namespace quor
