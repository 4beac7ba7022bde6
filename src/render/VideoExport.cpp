// [SECTION] File names
// [SECTION] Cover
// [SECTION] Start
// [SECTION] Frames
// [SECTION] Stepping and cancelling
//
// Timing: video frame n covers the sound up to round((n + 1) × rate / fps)
// frames, so after the last frame exactly the whole file has gone to the
// analysers and the encoder, and the two tracks differ by less than a frame.

#include "render/VideoExport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <utility>
#include <system_error>

#include "app/base/Log.h"
#include "app/base/Translation.h"
#include "audio/AacDecoder.h"
#include "audio/DecodeFile.h"
#include "library/TrackTags.h"
#include "nowplaying/CoverPalette.h"
#include "render/FrameInput.h"
#include "render/Image.h"
#include "render/Renderer.h"

namespace quor {

namespace {

constexpr size_t kMaxVideoNameBytes = 200;

}  // namespace

// [SECTION] File names

std::string videoBaseName(std::string_view artist, std::string_view title, int32_t format) {
  std::string name = artist.empty() ? std::string(title) : std::string(artist) + " - " + std::string(title);
  for (char& c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  // Room for the format word, a number, ".mp4" and the temporary suffix
  // within the 255 bytes of a file name; cut at a whole UTF-8 character.
  if (name.size() > kMaxVideoNameBytes) {
    size_t n = kMaxVideoNameBytes;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    name.resize(n);
  }
  if (name.empty()) name = "Quorvant";
  static const char* const suffix[] = {" (Quadrat)", " (Hochformat)", " (Querformat)"};
  return name + suffix[std::clamp(format, 0, 2)];
}

std::filesystem::path uniqueVideoPath(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::path candidate = folder / (name + ".mp4");
  for (int n = 2; n <= 99; ++n) {
    std::error_code ec;
    const bool taken = std::filesystem::exists(candidate, ec);
    if (ec || !taken) return candidate;
    candidate = folder / (name + " " + std::to_string(n) + ".mp4");
  }
  return candidate;
}

void videoFrameSize(int32_t format, int32_t& w, int32_t& h) {
  switch (format) {
    case 1: w = 1080, h = 1920; break;
    case 2: w = 1920, h = 1080; break;
    default: w = 1080, h = 1080; break;
  }
}

// [SECTION] Cover

void VideoExport::loadCover() {
  const std::vector<uint8_t> bytes = findCover(options.input);
  if (bytes.empty()) return;
  const Image image = decodeImage(bytes.data(), bytes.size());
  if (image.empty()) return;
  Texture tex = createImageTexture(image);
  if (!tex.texture) return;
  coverTexture = std::move(tex.texture);
  coverWidth = image.width;
  coverHeight = image.height;
  palette = coverPalette(image.width, image.height, image.pixels.data(), image.pixels.size());
}

// [SECTION] Start

VideoExport::VideoExport() = default;

VideoExport::~VideoExport() {
  if (renderer) renderer->outputFramebuffer = 0;
  coverTexture.reset();
  framebuffer.reset();
  frameTexture.reset();
  renderer.reset();
  // An encoder that was not finished removes its partly written file.
  encoder.reset();
}

std::string VideoExport::encoderError(const char* fallback) const {
  if (encoder && !encoder->error().empty()) return trMessage(encoder->error());
  return tr(fallback);
}

void VideoExport::onDecodedFormat(uint32_t rate, uint32_t channelCount) {
  pcm.reserve(size_t(rate) * channelCount * 300);
  channels = int32_t(channelCount);
}

bool VideoExport::onDecodedSamples(const float* frames, uint64_t count) {
  pcm.insert(pcm.end(), frames, frames + count * uint64_t(channels));
  if (pcm.size() * sizeof(float) < maxPcmBytes) return true;
  tooLong = true;
  return false;
}

bool VideoExport::start(const Options& opts) {
  options = opts;
  videoFrameSize(options.format, width, height);
  encoder = makeEncoder ? makeEncoder() : createVideoEncoder();

  // 1. The whole file. AAC and ALAC keep their own format; the rest comes as
  // 48 kHz stereo, the rate every other decoder can be asked for.
  pcm.clear();
  tooLong = false;
  uint32_t rate = 0, ch = 0;
  const bool own = isMediaFoundationType(options.input);
  const bool decoded = decodeFile(
      options.input, rate, ch, [this](uint32_t r, uint32_t c) { onDecodedFormat(r, c); },
      [this](const float* f, uint64_t n) { return onDecodedSamples(f, n); }, 0.0, 0.0, own ? 0 : 48000,
      own ? 0 : 2);
  if (tooLong) {
    // Said as it is: the file decodes, it only does not fit in memory.
    error = tr("Die Datei ist zu lang für den Export.");
    pcm.clear();
    pcm.shrink_to_fit();
    return false;
  }
  if (!decoded || pcm.empty() || (ch != 1 && ch != 2) || (rate != 44100 && rate != 48000)) {
    error = tr("Die Datei lässt sich nicht für den Export dekodieren.");
    pcm.clear();
    return false;
  }
  sampleRate = int32_t(rate);
  channels = int32_t(ch);
  const uint64_t audioFrames = pcm.size() / uint64_t(channels);
  totalFrames = (uint64_t(options.fps) * audioFrames + uint64_t(sampleRate) - 1) / uint64_t(sampleRate);

  // 2. A renderer of its own, drawing into an RGBA8 target of the video's size.
  renderer = std::make_unique<Renderer>();
  if (!renderer->init()) {
    error = tr("Grafik für den Export nicht verfügbar.");
    return false;
  }
  frameTexture = createTextureName(GL_TEXTURE_2D);
  allocateTextureLevels(frameTexture.get(), 1, GL_RGBA8, width, height);  // 4.1 has no glTexStorage
  setLinearClamp(frameTexture.get());  // the interface shows it scaled down
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  framebuffer.adopt(fb);
  const GLuint saved = currentDrawFramebuffer();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameTexture.get(), 0);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  restoreFramebufferBinding(saved);
  if (!complete) {
    error = tr("Grafik für den Export nicht verfügbar.");
    return false;
  }
  renderer->outputFramebuffer = fb;
  renderer->frameBudgetMs = 0.0f;  // every frame at full size, however long it takes
  pixels.assign(size_t(width) * size_t(height) * 4, 0);

  // 3. Cover, settings, rings.
  loadCover();
  options.settings.render_scale = 1.0f;
  samples.sampleRate.store(sampleRate);
  samples.sourceState.store(SampleSourceState::Running);

  // 4. The file.
  std::error_code ec;
  std::filesystem::create_directories(options.output.parent_path(), ec);
  if (!encoder->open(options.output, {width, height, options.fps, sampleRate, channels})) {
    error = encoderError("Videodatei kann nicht angelegt werden");
    return false;
  }
  logInfo("Video-Export: {} Bilder, {}x{} bei {} fps", totalFrames, width, height, options.fps);
  return true;
}

// [SECTION] Frames

bool VideoExport::renderNextFrame() {
  const uint64_t n = framesDone;
  const double dt = 1.0 / double(options.fps);
  const uint64_t pcmFrames = pcm.size() / uint64_t(channels);

  // Sound up to the end of this frame (nearbyint: halves to even).
  const uint64_t end =
      std::min<uint64_t>(uint64_t(std::nearbyint(double(n + 1) * double(sampleRate) * dt)), pcmFrames);
  if (audioFramesPushed < end) {
    const uint64_t count = end - audioFramesPushed;
    const float* block = pcm.data() + audioFramesPushed * uint64_t(channels);
    samples.pushInterleaved(block, count, uint64_t(channels));
    if (encoder->acceptsAudio()) {
      pcm16.resize(size_t(count) * size_t(channels));
      for (size_t i = 0; i < pcm16.size(); ++i)
        pcm16[i] = int16_t(std::lround(std::clamp(block[i], -1.0f, 1.0f) * 32767.0f));
      if (!encoder->writeAudio(pcm16.data(), count)) return false;
    }
    audioFramesPushed = end;
  }

  // Analysis as the frame loop does it for the live sound.
  const Settings& s = options.settings;
  const AnalyzerConfig config = analyzerConfigFor(s, int32_t(sampleRate));
  analyzerMain.configure(config);
  const AnalysisFrame& mainFrame = analyzerMain.process(samples.mono, float(dt));

  std::optional<std::pair<AnalysisFrame, AnalysisFrame>> stereo;
  if (s.stereo && channels == 2) {
    analyzerLeft.configure(config);
    analyzerRight.configure(config);
    analyzerLeft.partner = &analyzerRight;
    analyzerRight.partner = &analyzerLeft;
    const AnalysisFrame& l = analyzerLeft.process(samples.left, float(dt));
    const AnalysisFrame& r = analyzerRight.process(samples.right, float(dt));
    stereo.emplace(l, r);
  }
  FrameInput input(mainFrame, s);
  input.view = ViewAngles{view.yaw, view.pitch, view.zoom};
  input.time = float(double(n) * dt);
  input.dt = float(dt);
  input.coverTexture = coverTexture.get();
  input.coverAspect = coverTexture ? float(coverWidth) / float(std::max(coverHeight, 1)) : 1.0f;
  input.coverPalette = palette;
  // The cover transition starts once the picture runs, not on frame 0.
  input.coverChanged = n == 2 && coverTexture;
  input.stereo = std::move(stereo);
  input.brightness = 1.0f;
  renderer->renderFrame(input, width, height);

  // Read back bottom row first, as the encoder takes it.
  GLint savedPack = 0, savedAlign = 4;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &savedPack);
  glGetIntegerv(GL_PACK_ALIGNMENT, &savedAlign);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, savedAlign);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(savedPack));
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;

  if (!encoder->writeVideoFrame(pixels.data())) return false;
  framesDone += 1;
  return true;
}

// [SECTION] Stepping and cancelling

bool VideoExport::step(double budget) {
  if (finished || !error.empty() || !encoder) return false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point begin = Clock::now();
  const uint64_t startCount = framesDone;
  double elapsed = 0.0;
  double slowestFrame = 0.0;
  while (framesDone < totalFrames) {
    // At least one frame per call; after that, no frame that would likely
    // end beyond the budget, so the window keeps its frame rate.
    if (framesDone > startCount && elapsed + slowestFrame > budget) break;
    if (!renderNextFrame()) {
      error = encoderError("Export fehlgeschlagen");
      return false;
    }
    const double now = std::chrono::duration<double>(Clock::now() - begin).count();
    slowestFrame = std::max(slowestFrame, now - elapsed);
    elapsed = now;
  }
  const uint64_t rendered = framesDone - startCount;
  if (elapsed > 0.0 && rendered > 0) {
    const double s = (double(rendered) / double(options.fps)) / elapsed;
    speed = speed == 0.0 ? s : 0.8 * speed + 0.2 * s;
  }
  if (framesDone < totalFrames) return true;

  finished = true;
  if (encoder->finish()) {
    if (std::filesystem::path final = encoder->outputPath(); !final.empty()) options.output = std::move(final);
    logInfo("Video-Export fertig: {}", options.output);
  } else {
    error = encoderError("Export fehlgeschlagen");
  }
  return false;
}

void VideoExport::cancel() {
  if (finished) return;
  finished = true;
  if (error.empty()) error = tr("Abgebrochen");
  encoder.reset();  // an unfinished encoder removes what it wrote
}

}  // namespace quor
