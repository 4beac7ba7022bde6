// Renders one music file offline into an MP4 video of the visualization with
// the file's sound. Runs on the main thread inside the frame loop, never in
// real time: start decodes the whole file, then every call of step renders
// as many video frames as fit into its time budget. The export has its own
// sample rings, analysers and Renderer (drawing into its own framebuffer), so
// the window's picture and analysis are untouched.
//
// The interface reads progress as framesDone / totalFrames, speed and error.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/Settings.h"
#include "render/View.h"
#include "audio/AudioAnalyzer.h"
#include "audio/SampleBuffer.h"
#include "app/base/Color.h"
#include "render/GlOwners.h"
#include "render/VideoEncoder.h"

namespace quor {

class Renderer;

// [SECTION] File names

// The video's base name for a track: "artist - title" (or the title), every
// byte below 32 and each of < > : " / \ | ? * made an underscore, cut to at
// most 200 bytes of whole UTF-8 characters, "Quorvant" when empty, then
// " (Quadrat)", " (Hochformat)" or " (Querformat)" for the format (clamped to
// 0..2). No extension.
std::string videoBaseName(std::string_view artist, std::string_view title, int32_t format);

// folder / (name + ".mp4"), or the first of "name 2.mp4" .. "name 99.mp4"
// that does not exist; when all exist (or a name cannot be queried) the
// search ends with the last name tried.
std::filesystem::path uniqueVideoPath(const std::filesystem::path& folder, const std::string& name);

// Frame size of a format: 0 square 1080 x 1080, 1 portrait 1080 x 1920,
// 2 landscape 1920 x 1080, anything else square.
void videoFrameSize(int32_t format, int32_t& width, int32_t& height);

// [SECTION] Export

class alignas(64) VideoExport {
 public:
  struct Options {
    std::filesystem::path input;
    std::filesystem::path output;
    int32_t format = 0;
    int32_t fps = 30;
    Settings settings;
  };

  VideoExport();
  ~VideoExport();
  VideoExport(const VideoExport&) = delete;
  VideoExport& operator=(const VideoExport&) = delete;

  // Decodes the input, prepares the renderer and opens the encoder; false
  // with the message in `error`. Needs the OpenGL context current.
  bool start(const Options& opts);
  // Renders frames until `budget` seconds have passed (at least one frame).
  // True while frames remain; false when the export has ended, with `error`
  // empty on success (the file is then complete under options.output).
  bool step(double budget);
  // Renders, reads back and encodes one video frame with its sound.
  bool renderNextFrame();
  // Stops for good: error "Abgebrochen", the partly written file removed.
  void cancel();

  // The two callbacks given to decodeFile.
  void onDecodedFormat(uint32_t rate, uint32_t channelCount);
  bool onDecodedSamples(const float* frames, uint64_t count);

  // framesDone / totalFrames (0 while the total is 0).
  float progress() const { return totalFrames ? float(double(framesDone) / double(totalFrames)) : 0.0f; }

  // Makes the writer at start (the platform's MP4 encoder unless replaced,
  // e.g. by a benchmark that pipes the frames elsewhere).
  std::function<std::unique_ptr<VideoEncoder>()> makeEncoder = createVideoEncoder;

  // 30 minutes of 48 kHz stereo floats: a file whose decoded sound reaches
  // this is refused as too long (a test may ask for less).
  static constexpr uint64_t kMaxPcmBytes = 691200000;
  uint64_t maxPcmBytes = kMaxPcmBytes;

  // ---- members in order ----
  Options options;
  int32_t width = 1080, height = 1080;
  std::unique_ptr<VideoEncoder> encoder;
  std::unique_ptr<Renderer> renderer;
  GlTexture frameTexture;
  GlFramebuffer framebuffer;
  std::vector<uint8_t> pixels;
  std::vector<float> pcm;
  int32_t sampleRate = 48000;
  int32_t channels = 2;
  uint64_t totalFrames = 0;
  uint64_t framesDone = 0;
  uint64_t audioFramesPushed = 0;
  std::vector<int16_t> pcm16;
  SampleBuffer samples;
  AudioAnalyzer analyzerMain, analyzerLeft, analyzerRight;
  View view;
  GlTexture coverTexture;
  int32_t coverWidth = 0, coverHeight = 0;
  std::array<Color3, 3> palette{Color3{1, 1, 1}, Color3{1, 1, 1}, Color3{1, 1, 1}};
  bool finished = false;
  bool tooLong = false;  // the decoded samples reached the memory limit
  std::string error;
  double speed = 0.0;

 private:
  // The encoder's message (for the interface's language) or `fallback`.
  std::string encoderError(const char* fallback) const;
  void loadCover();
};

}  // namespace quor
