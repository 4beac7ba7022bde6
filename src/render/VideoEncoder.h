// The writer behind the video export: one open, then video frames and blocks
// of sound in any interleaving, then one finish. The file appears under its
// name only after a successful finish; an encoder destroyed before that, or
// one whose finish failed, leaves nothing behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace quor {

struct EncoderSettings {
  int32_t width = 1080;       // frame width in pixels (even)
  int32_t height = 1080;      // frame height in pixels (even)
  int32_t fps = 30;           // frames per second
  int32_t sampleRate = 48000; // audio sample rate in Hz
  int32_t channels = 2;       // audio channels (1 or 2)
};

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;

  // Creates the file's streams; false with a German message in error().
  virtual bool open(const std::filesystem::path& path, const EncoderSettings& settings) = 0;
  // width × height × 4 bytes, blue-green-red-alpha per pixel, bottom row
  // first (as glReadPixels hands them out).
  virtual bool writeVideoFrame(const uint8_t* pixels) = 0;
  // Interleaved signed 16-bit samples, `frames` frames of `channels` each.
  virtual bool writeAudio(const int16_t* samples, uint64_t frames) = 0;
  virtual bool acceptsAudio() { return true; }
  // Completes the file. A second call returns false without a message.
  virtual bool finish() = 0;

  // The first failure message; empty while all is well.
  virtual const std::string& error() const = 0;
  // Where a finished file went when that differs from the path given to
  // open (the name was taken meanwhile); empty when the writer cannot say.
  virtual std::filesystem::path outputPath() const { return {}; }
};

// The MP4 writer of this platform: H.264 (High profile) and AAC through FFmpeg.
std::unique_ptr<VideoEncoder> createVideoEncoder();

}  // namespace quor
