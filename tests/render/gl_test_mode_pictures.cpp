// Every mode's picture against a stored reference, on the path this run
// takes (4.5 or 4.1; both draw the same to within a step here and there, so
// one reference serves both): the last of a fixed run of frames with
// steady loud music at a small size and the default settings. A lost layer
// (a mode's sparks, a pass that draws nothing) fails; changes of a shared
// pass that nobody would see pass.
//
// The software rasteriser draws these pictures the same in every run and
// with any number of threads (LP_NUM_THREADS 0 to 15 and a 128-bit vector
// width gave the same bytes).
//
// QUOR_WRITE_MODE_PICTURES=folder writes this build's pictures there as
// gl45/modeNN.png or gl41/modeNN.png instead of comparing; look at them
// before they replace the stored ones in tests/render/mode_pictures.

#include <glad/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GlTestEnv.h"
#include "RenderTestUtil.h"
#include "render/Image.h"
#include "render/ModeCatalogue.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"

namespace quor {
namespace {

constexpr int kW = 160, kH = 90;
constexpr int kFrames = 12;
constexpr float kDt = 0.05f;
// Two measures over the colour channels of the 8-bit picture: the PSNR,
// and each channel's mean, since a faint layer of a dark mode (particles on
// a dark ground) is a small share of the PSNR's peak but takes its light
// with it. Measured at this size: the rebuilt afterglow and bloom passes,
// which nobody would see, kept 31.8 dB or more and every mean within 6.2 %;
// lost sparks fell to 19 dB, a lost bloom to 5-27 dB in the bright modes,
// lost particles to 23-30 dB or 20-35 % less light (not where the star
// overlay outshines a mode's own few particles at this point).
constexpr double kMinPsnr = 28.0;
constexpr double kMeanSlack = 0.5;  // 8-bit steps
constexpr double kMeanShare = 0.1;  // of the reference's mean
constexpr int kModesPerGroup = 13;

// A steady loud passage with a kick twice a second (every 10th frame): the
// same frames in every run.
struct SteadyMusic {
  std::vector<float> bands = std::vector<float>(64, 0.0f);
  std::vector<float> peaks = std::vector<float>(64, 0.0f);
  std::vector<float> waveform = std::vector<float>(kWaveformPoints, 0.0f);
  AnalysisFrame frame;

  const AnalysisFrame& at(int frameIndex, float t) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
      const float f = static_cast<float>(i) / 63.0f;
      bands[i] = std::clamp((0.8f - 0.5f * f) * (0.75f + 0.25f * std::sin(0.7f * static_cast<float>(i) + 3.0f * t)),
                            0.0f, 1.0f);
      peaks[i] = std::min(1.0f, bands[i] * 1.15f);
    }
    for (int i = 0; i < kWaveformPoints; ++i)
      waveform[static_cast<std::size_t>(i)] = 0.6f * std::sin(0.05f * static_cast<float>(i) + t);
    const float beatPhase = static_cast<float>(frameIndex % 10) * kDt;
    frame.bands = bands;
    frame.peaks = peaks;
    frame.waveform = waveform;
    frame.level = 0.6f;
    frame.bass = 0.7f;
    frame.mid = 0.5f;
    frame.high = 0.4f;
    frame.beatPulse = std::exp(-beatPhase / 0.18f);
    frame.beat = frameIndex % 10 == 0;
    frame.silence = false;
    frame.section.musicPresent = true;
    frame.section.calm = 0.1f;
    frame.section.energy = 0.7f;
    frame.section.energySlow = 0.6f;
    return frame;
  }
};

bool onGl41() { return !hasComputeShaders(); }

std::filesystem::path referenceFile(int mode) {
  char name[16];
  std::snprintf(name, sizeof name, "mode%02d.png", mode);
  return std::filesystem::path(QUOR_SOURCE_DIR) / "tests/render/mode_pictures" / name;
}

// The picture as OpenGL reads it (bottom row first), opaque.
std::vector<std::uint8_t> renderPicture(Renderer& r, const test::PictureTarget& target, int mode) {
  Settings s;
  s.mode = mode;
  s.auto_resolution = false;
  SteadyMusic music;
  r.outputFramebuffer = target.framebuffer.get();
  for (int i = 0; i < kFrames; ++i) {
    const float t = 1.0f + static_cast<float>(i) * kDt;
    FrameInput in(music.at(i, t), s);
    in.time = t;
    in.dt = kDt;
    r.renderFrame(in, kW, kH);
  }
  std::vector<std::uint8_t> picture = target.read();
  for (std::size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
  return picture;
}

// Rows in the other order (a decoded file has the top row first).
std::vector<std::uint8_t> flipRows(const std::vector<std::uint8_t>& rgba, int width, int height) {
  std::vector<std::uint8_t> out(rgba.size());
  const auto row = static_cast<std::ptrdiff_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(rgba.begin() + row * (height - 1 - y), row, out.begin() + row * y);
  return out;
}

// Peak signal to noise over the colour channels in dB; 99 for equal pictures.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
    ++n;
  }
  if (n == 0 || a.size() != b.size()) return 0.0;
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

std::array<double, 3> channelMeans(const std::vector<std::uint8_t>& rgba) {
  std::array<double, 3> sum{};
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) sum[c] += rgba[i + c];
  const double pixels = std::max<double>(1.0, static_cast<double>(rgba.size() / 4));
  for (double& v : sum) v /= pixels;
  return sum;
}

void expectLikeReference(const std::vector<std::uint8_t>& picture, const std::vector<std::uint8_t>& reference) {
  EXPECT_GE(psnr(picture, reference), kMinPsnr);
  const std::array<double, 3> mine = channelMeans(picture), theirs = channelMeans(reference);
  for (std::size_t c = 0; c < 3; ++c)
    EXPECT_NEAR(mine[c], theirs[c], kMeanSlack + kMeanShare * theirs[c]) << "mean of channel " << c;
}

// The modes in four groups, each with a renderer of its own (so the groups
// run side by side); within a group the modes run in order, each after the
// one before, as in the program.
class ModePictures : public ::testing::TestWithParam<int> {};

TEST_P(ModePictures, EachModeDrawsItsStoredPicture) {
  QUOR_REQUIRE_GL();
  Renderer renderer;
  ASSERT_TRUE(renderer.init());
  test::PictureTarget target(kW, kH);
  const char* writeDir = std::getenv("QUOR_WRITE_MODE_PICTURES");
  std::filesystem::path outDir;
  if (writeDir != nullptr && *writeDir != '\0') {
    outDir = std::filesystem::path(writeDir) / (onGl41() ? "gl41" : "gl45");
    std::filesystem::create_directories(outDir);
  }
  const int first = GetParam() * kModesPerGroup;
  for (int mode = first; mode < std::min(kModeCount, first + kModesPerGroup); ++mode) {
    SCOPED_TRACE(std::string("mode ") + std::to_string(mode) + " " + findModeInfo(mode).name);
    const std::vector<std::uint8_t> picture = renderPicture(renderer, target, mode);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (!outDir.empty()) {
      std::string error;
      EXPECT_TRUE(writePng(outDir / referenceFile(mode).filename(), kW, kH, picture.data(), &error)) << error;
      continue;
    }
    std::ifstream in(referenceFile(mode), std::ios::binary);
    ASSERT_TRUE(in) << referenceFile(mode);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Image reference = decodeImage(bytes.data(), bytes.size());
    ASSERT_EQ(reference.width, kW) << lastImageDecodeError();
    ASSERT_EQ(reference.height, kH);
    expectLikeReference(picture, flipRows(reference.pixels, kW, kH));
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, ModePictures, ::testing::Range(0, (kModeCount + kModesPerGroup - 1) / kModesPerGroup));

}  // namespace
}  // namespace quor
