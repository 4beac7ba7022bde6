// FFmpeg (libavformat's MP4 muxer, libx264, FFmpeg's own AAC encoder and
// libswscale) standing in for the platform's sink writer of H.264 and AAC.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/VideoEncoder.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace quor {

// Average H.264 bit rate: width × height × fps × 0.17 bit/s, rounded down.
int64_t videoBitRate(int32_t width, int32_t height, int32_t fps);
inline constexpr int64_t kAudioBitRate = 192000;

// The file is written under `path` + ".part" and renamed to `path` by a
// successful finish; a failed finish or destruction without finish removes it.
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

  uint64_t videoFrames() const { return videoFrames_; }
  uint64_t audioFrames() const { return audioFrames_; }

 private:
  // Keeps the first message, logs every one at Warn; always false.
  bool fail(const std::string& message);
  bool openStreams(const std::filesystem::path& path, const EncoderSettings& settings);
  bool encodeAudioFrame(int frames);
  // Hands what the encoder has ready to the muxer; false on a write failure.
  bool drain(AVCodecContext* codec, AVStream* stream);
  // Frees everything; removes the temporary file unless it was renamed.
  void close();

  std::string error_;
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
  uint64_t audioEncoded_ = 0;     // frames handed to the AAC encoder
  bool headerWritten_ = false;
  bool finished_ = false;
};

}  // namespace quor
