// [SECTION] Music
// [SECTION] Harness
// [SECTION] Picture checks

#include "ModeHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace quor::test {

// [SECTION] Music

HarnessMusic silentMusic(float time) {
  HarnessMusic m;
  m.time = time;
  // Both phases follow from time alone, so equal times give equal input: time 2 gives travel 0.6
  // and spin 0.12. The fields not set here keep their struct defaults, among them calm 1 and
  // dynamics 0.5.
  m.travel = 0.3f * time;
  m.spin = 0.06f * time;
  return m;
}

// View angles, zoom and cover keep their defaults here, so a test that needs a cover or a turned
// view sets those fields on the returned value before it calls setMusic().
HarnessMusic loudMusic(float time) {
  HarnessMusic m;
  m.time = time;
  m.travel = 2.5f * time;
  m.spin = 0.5f * time;
  m.level = 0.7f;
  m.bass = 0.85f;
  m.mid = 0.6f;
  m.high = 0.5f;
  m.beatPulse = 0.9f;
  m.dropFlash = 0.6f;
  m.dynamics = 0.9f;
  m.buildUp = 0.3f;
  m.calm = 0.0f;
  m.impact = 0.5f;
  m.swell = 0.9f;
  m.highOnsets = 0.6f;
  m.impactNow = 0.0f;
  return m;
}

// [SECTION] Harness

namespace {

// Leaves the new texture bound to unit 15, so the caller's next glTexParameteri or glTexImage call
// acts on it. Storage is left to the caller. The maximum level of 0 limits the texture to its base
// image, which the mipmapped cover has to raise.
GLuint makeTexture(GLenum target) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glActiveTexture(GL_TEXTURE15);
  glBindTexture(target, t);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
  return t;
}

}  // namespace

// Allocates the textures and buffers first and fills the audio ones last through setMusic(), which
// only updates existing storage. The GL context must be current here and in the destructor.
ModeHarness::ModeHarness(int width, int height) : width_(width), height_(height) {
  colour_ = makeTexture(GL_TEXTURE_2D);
  // Float storage keeps sums above 1 from additive blending, and also NaN and infinity, so
  // imageStats() can find them in the pixels read back.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGenBuffers(1, &ubo_);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);
  // A core profile context needs a bound vertex array object for a draw, even one that reads no
  // vertex attributes, as in renderFullscreen().
  glGenVertexArrays(1, &vao_);

  spectrum_ = makeTexture(GL_TEXTURE_1D);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RG16F, kBands, 0, GL_RG, GL_FLOAT, nullptr);
  spectrumLR_ = makeTexture(GL_TEXTURE_1D);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA16F, kBands, 0, GL_RGBA, GL_FLOAT, nullptr);
  waveformTex_ = makeTexture(GL_TEXTURE_1D);
  // Replaces the linear filter set by makeTexture(), so a lookup returns one stored sample and not
  // a blend of two neighbours.
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_R32F, 512, 0, GL_RED, GL_FLOAT, nullptr);
  waveformLR_ = makeTexture(GL_TEXTURE_1D);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RG32F, 512, 0, GL_RG, GL_FLOAT, nullptr);
  history_ = makeTexture(GL_TEXTURE_2D);
  // Wraps along the rows, so a lookup that runs past row 95 continues at row 0. The columns stay
  // clamped at the first and last band.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 128, 96, 0, GL_RGBA, GL_FLOAT, nullptr);
  black_ = makeTexture(GL_TEXTURE_2D);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R11F_G11F_B10F, 1, 1, 0, GL_RGB, GL_FLOAT, zero);

  // A 64 x 64 cover with a few shapes and mipmaps.
  cover_ = makeTexture(GL_TEXTURE_2D);
  std::vector<unsigned char> pixels(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      unsigned char* p = &pixels[static_cast<std::size_t>(y * 64 + x) * 4];
      // True for texels more than 14 and less than 22 away from the centre (32, 32). Texel (50,
      // 32) lies at distance 18 and gets red 250 and green 220. Elsewhere red and green are ramps
      // that end at 63 * 4 = 252, which still fits a byte.
      const bool ring = std::abs(std::hypot(x - 32.0, y - 32.0) - 18.0) < 4.0;
      p[0] = static_cast<unsigned char>(ring ? 250 : x * 4);
      p[1] = static_cast<unsigned char>(ring ? 220 : y * 4);
      // Blue forms a checkerboard of 8 x 8 squares: texel (0, 0) gets 40 and texel (8, 0) gets
      // 200.
      p[2] = static_cast<unsigned char>(((x / 8 + y / 8) & 1) ? 200 : 40);
      p[3] = 255;
    }
  }
  // Halving 64 six times reaches 1, so level 6 is the last. The trilinear filter below samples
  // between levels and needs this whole chain, which glGenerateMipmap fills from the base image.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 6);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  setMusic(silentMusic(1.0f));
}

ModeHarness::~ModeHarness() {
  // The count in the delete call is written by hand, so it has to change together with this list.
  const GLuint textures[] = {colour_, spectrum_, waveformTex_, history_, spectrumLR_, waveformLR_, cover_, black_};
  glDeleteTextures(8, textures);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteBuffers(1, &ubo_);
  glDeleteVertexArrays(1, &vao_);
}

// Computes the bands first, because the history rows are scaled copies of them. The frame block is
// then rebuilt from scratch and uploaded, so changes made through block() are lost here and must
// be made again afterwards, followed by uploadBlock().
void ModeHarness::setMusic(const HarnessMusic& m) {
  // Bands: a bass-heavy slope with ripples that move with time.
  bands_.assign(kBands, 0.0f);
  std::vector<float> spec(kBands * 2), specLR(kBands * 4);
  for (int i = 0; i < kBands; ++i) {
    const float f = static_cast<float>(i) / (kBands - 1);
    // Bass fades out and high fades in across the bands, while mid is a triangle that peaks
    // halfway. With loudMusic() band 0 gets 0.85, band 63 gets 0.5, and the middle comes near
    // 0.425 + 0.25 + 0.6 = 1.275. The ripple scales this by 0.5 to 1, and the clamp cuts what is
    // still above 1.
    const float tilt = m.bass * (1.0f - f) + m.high * f + m.mid * (1.0f - std::fabs(2.0f * f - 1.0f));
    const float ripple = 0.75f + 0.25f * std::sin(0.7f * static_cast<float>(i) + 3.0f * m.time);
    const float v = std::clamp(tilt * ripple, 0.0f, 1.0f);
    bands_[static_cast<std::size_t>(i)] = v;
    spec[static_cast<std::size_t>(2 * i)] = v;
    spec[static_cast<std::size_t>(2 * i + 1)] = std::min(1.0f, v * 1.15f);
    // The four channels are the same band at different heights, so a shader that mixes them up
    // gives a different picture. A band of 0.5 becomes 0.45, 0.55, 0.5 and 0.575.
    specLR[static_cast<std::size_t>(4 * i)] = v * 0.9f;
    specLR[static_cast<std::size_t>(4 * i + 1)] = std::min(1.0f, v * 1.1f);
    specLR[static_cast<std::size_t>(4 * i + 2)] = v;
    specLR[static_cast<std::size_t>(4 * i + 3)] = std::min(1.0f, v * 1.15f);
  }
  waveform_.assign(512, 0.0f);
  std::vector<float> waveLR(1024);
  for (int i = 0; i < 512; ++i) {
    const float x = static_cast<float>(i) / 512.0f;
    // Three sine cycles under half a cosine cycle: the envelope starts at 1, crosses zero at
    // sample 256 and nears -1 at the end. The size never exceeds 0.9 * level, so loudMusic() stays
    // within 0.63 and silentMusic() gives a flat line.
    const float w = 0.9f * m.level * std::sin(6.2831853f * 3.0f * x + m.time) * std::cos(6.2831853f * 0.5f * x);
    waveform_[static_cast<std::size_t>(i)] = w;
    waveLR[static_cast<std::size_t>(2 * i)] = w;
    // The second channel mirrors the first, so their sum is zero at each sample.
    waveLR[static_cast<std::size_t>(2 * i + 1)] = -w;
  }
  std::vector<float> history(128 * 96 * 4);
  for (int row = 0; row < 96; ++row) {
    for (int k = 0; k < 128; ++k) {
      // Spreads the 64 bands over 128 columns by integer division: column 0 reads band 0, column 3
      // reads band 1 and column 127 reads band 63. The row factor runs between 0.2 and 1, which
      // makes the rows differ.
      const float v = bands_[static_cast<std::size_t>(k * (kBands - 1) / 127)] * (0.6f + 0.4f * std::sin(0.3f * row));
      float* h = &history[static_cast<std::size_t>(row * 128 + k) * 4];
      h[0] = v;
      h[1] = v * 0.9f;
      h[2] = v;
      h[3] = 0.0f;
    }
  }
  // Uploads use unit 15, which is not among the units that render() binds.
  glActiveTexture(GL_TEXTURE15);
  glBindTexture(GL_TEXTURE_1D, spectrum_);
  glTexSubImage1D(GL_TEXTURE_1D, 0, 0, kBands, GL_RG, GL_FLOAT, spec.data());
  glBindTexture(GL_TEXTURE_1D, spectrumLR_);
  glTexSubImage1D(GL_TEXTURE_1D, 0, 0, kBands, GL_RGBA, GL_FLOAT, specLR.data());
  glBindTexture(GL_TEXTURE_1D, waveformTex_);
  glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 512, GL_RED, GL_FLOAT, waveform_.data());
  glBindTexture(GL_TEXTURE_1D, waveformLR_);
  glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 512, GL_RG, GL_FLOAT, waveLR.data());
  glBindTexture(GL_TEXTURE_2D, history_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 128, 96, GL_RGBA, GL_FLOAT, history.data());

  FrameBlock& b = block_;
  b = FrameBlock{};
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  // The reciprocals need a width and height above zero.
  const float res[4] = {w, h, 1.0f / w, 1.0f / h};
  std::memcpy(b.resolution, res, sizeof res);
  const float time[4] = {m.time, m.travel, m.beatPulse, m.level};
  std::memcpy(b.time, time, sizeof time);
  const float energy[4] = {m.bass, m.mid, m.high, 1.0f};
  std::memcpy(b.energy, energy, sizeof energy);
  const float a[4] = {0.1f, 0.8f, 1.0f, 0.0f}, bb[4] = {0.9f, 0.2f, 0.9f, 0.0f}, c[4] = {1.0f, 0.7f, 0.2f, 0.0f};
  std::memcpy(b.colorA, a, sizeof a);
  std::memcpy(b.colorB, bb, sizeof bb);
  std::memcpy(b.colorC, c, sizeof c);
  b.counts[0] = kBands;
  b.counts[1] = 512;
  const float extra[4] = {0.5f, 40.0f, 96.0f, m.spin};
  std::memcpy(b.extra, extra, sizeof extra);
  setFrameView(b, m.yaw, m.pitch, m.zoom);
  const float fx[4] = {m.dropFlash, m.dynamics, 0.0f, 0.0f};
  std::memcpy(b.fx, fx, sizeof fx);
  const float voice[4] = {0.0f, 0.0f, 0.5f, 0.0f};
  std::memcpy(b.voice, voice, sizeof voice);
  const float stereo[4] = {1.1f * m.bass, 1.3f * m.high, 0.0f, 0.0f};
  std::memcpy(b.stereo, stereo, sizeof stereo);
  const float dyn[4] = {m.buildUp, m.calm, m.impact, 0.0f};
  std::memcpy(b.dyn, dyn, sizeof dyn);
  const float dyn2[4] = {0.0f, m.swell, m.highOnsets, m.impactNow};
  std::memcpy(b.dyn2, dyn2, sizeof dyn2);
  const float coverInfo[4] = {m.cover ? 1.0f : 0.0f, 1.0f, 0.0f, m.coverOwn};
  std::memcpy(b.coverInfo, coverInfo, sizeof coverInfo);
  // render() picks the texture for unit 11 by this flag and not by the block, so editing coverInfo
  // through block() does not swap the texture.
  coverOn_ = m.cover;
  uploadBlock();
}

// Copies the CPU-side block to the buffer. render() does not do this itself, so edits made through
// block() show only after this call.
void ModeHarness::uploadBlock() {
  glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(FrameBlock), &block_);
}

std::vector<float> ModeHarness::render(const std::function<void()>& draw) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
  const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The draw adds to what the target holds, so without this clear each picture would include the
  // one before it.
  glClearBufferfv(GL_COLOR, 0, clear);
  glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBlockBinding, ubo_);
  const struct { int unit; GLenum target; GLuint name; } binds[] = {
      {0, GL_TEXTURE_1D, spectrum_},   {1, GL_TEXTURE_1D, waveformTex_},
      {2, GL_TEXTURE_2D, history_},    {8, GL_TEXTURE_1D, spectrumLR_},
      {9, GL_TEXTURE_1D, waveformLR_}, {11, GL_TEXTURE_2D, coverOn_ ? cover_ : black_}};
  for (const auto& bind : binds) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(bind.unit));
    glBindTexture(bind.target, bind.name);
  }
  glBindVertexArray(vao_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  // Adds the source colour unweighted by alpha: two layers of 0.3 over black give 0.6.
  glBlendFunc(GL_ONE, GL_ONE);
  draw();
  glDisable(GL_BLEND);
  std::vector<float> pixels(static_cast<std::size_t>(width_) * height_ * 4);
  // Binds the harness target again, so the picture is read from it even when `draw` left another
  // framebuffer bound.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return pixels;
}

std::vector<float> ModeHarness::renderFullscreen(GLuint program) {
  return render([program] {
    // No vertex data is set up here, so the program's vertex shader has to produce the three
    // corners itself, for instance from gl_VertexID.
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  });
}

// [SECTION] Picture checks

ImageStats imageStats(const std::vector<float>& rgba) {
  ImageStats s;
  double sum = 0.0;
  std::size_t count = 0;
  // The bound skips an incomplete pixel at the end of the vector.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    bool lit = false;
    for (int c = 0; c < 3; ++c) {
      const float v = rgba[i + static_cast<std::size_t>(c)];
      // Non-finite channels only clear the flag. Added to the sum, a single NaN would turn the
      // mean into NaN and hide the other figures.
      if (!std::isfinite(v)) {
        s.finite = false;
        continue;
      }
      s.maxValue = std::max(s.maxValue, v);
      sum += v;
      ++count;
      if (v > 0.01f) lit = true;
    }
    if (lit) ++s.lit;
  }
  // An empty picture, or one with no finite colour channel, has a mean of 0.
  s.mean = count ? static_cast<float>(sum / static_cast<double>(count)) : 0.0f;
  return s;
}

float meanDifference(const std::vector<float>& a, const std::vector<float>& b) {
  // A mean of absolute values cannot be negative, so -1 marks input that cannot be compared.
  // Returning on empty input also keeps the count below above zero.
  if (a.size() != b.size() || a.empty()) return -1.0f;
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Index 3 of each group of four is alpha, which does not take part.
    if (i % 4 == 3) continue;
    if (std::isfinite(a[i]) && std::isfinite(b[i])) sum += std::fabs(a[i] - b[i]);
    ++count;
  }
  return static_cast<float>(sum / static_cast<double>(count));
}

std::vector<float> blockMeans(const std::vector<float>& rgba, int width, int height, int cols, int rows) {
  std::vector<float> out(static_cast<std::size_t>(cols * rows * 3), 0.0f);
  std::vector<int> counts(static_cast<std::size_t>(cols * rows), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division assigns each pixel to one cell, also when the sizes do not divide evenly.
      // In a 320 x 180 picture on a 16 x 9 grid, pixel (50, 100) falls in column 2 of row 5, which
      // is cell 82.
      const int cell = (y * rows / height) * cols + x * cols / width;
      const float* p = &rgba[static_cast<std::size_t>(y * width + x) * 4];
      // A non-finite channel counts as a million, so one bad pixel among 400 lifts its cell's mean
      // by about 2500 and stands out in a comparison.
      for (int c = 0; c < 3; ++c) out[static_cast<std::size_t>(cell * 3 + c)] += std::isfinite(p[c]) ? p[c] : 1e6f;
      ++counts[static_cast<std::size_t>(cell)];
    }
  }
  // Three output values share one pixel count. A grid finer than the picture leaves some cells
  // without pixels; these divide by 1 and stay 0.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] /= static_cast<float>(std::max(counts[i / 3], 1));
  return out;
}

float compareWithOtherPath(const std::string& key, const std::vector<float>& values) {
  namespace fs = std::filesystem;
  const char* override = std::getenv("MESA_GL_VERSION_OVERRIDE");
  // Only the exact text "4.1" selects the 4.1 path. An unset variable or another value counts as
  // 4.5.
  const bool gl41 = override != nullptr && std::strcmp(override, "4.1") == 0;
  const fs::path dir = fs::path(QUOR_BINARY_DIR) / "gl-path-pictures";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path mine = dir / (key + (gl41 ? ".gl41" : ".gl45"));
  const fs::path other = dir / (key + (gl41 ? ".gl45" : ".gl41"));
  {
    // Written aside and renamed, so a run of the other path in parallel never reads half a file.
    fs::path temp = mine;
    temp += ".tmp";
    {
      // The inner scope closes and flushes the stream before the rename makes the file visible
      // under its final name.
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    }
    fs::rename(temp, mine, ec);
  }
  // The running executable's modification time stands for the build time, which ties this to
  // Linux's /proc. Values the other path stored before that time are ignored as stale.
  const auto built = fs::last_write_time("/proc/self/exe", ec);
  if (ec) return -1.0f;
  const auto otherTime = fs::last_write_time(other, ec);
  if (ec || otherTime < built) return -1.0f;
  std::vector<float> theirs(values.size());
  std::ifstream in(other, std::ios::binary);
  in.read(reinterpret_cast<char*>(theirs.data()), static_cast<std::streamsize>(theirs.size() * sizeof(float)));
  // Fewer bytes than expected means the other path stored a smaller set of values, which cannot be
  // compared.
  if (in.gcount() != static_cast<std::streamsize>(theirs.size() * sizeof(float))) return -1.0f;
  float worst = 0.0f;
  for (std::size_t i = 0; i < values.size(); ++i) worst = std::max(worst, std::fabs(values[i] - theirs[i]));
  return worst;
}

void expectSameOnBothPaths(const std::string& key, const std::vector<float>& rgba, int width, int height) {
  const float worst = compareWithOtherPath(key, blockMeans(rgba, width, height, 16, 9));
  // A negative result means there was nothing to compare, so the path that runs first passes. Each
  // picture needs its own key, since a second one under the same key replaces the stored values.
  if (worst >= 0.0f) {
    EXPECT_LT(worst, 0.02f) << "4.5 and 4.1 paths differ";
  }
}

void maybeSavePicture(const std::vector<float>& rgba, int width, int height, const std::string& name) {
  const char* dir = std::getenv("QUOR_TEST_PICTURES");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream out(std::filesystem::path(dir) / (name + ".ppm"), std::ios::binary | std::ios::trunc);
  out << "P6\n" << width << " " << height << "\n255\n";
  // The pixels start with the bottom row while PPM starts with the top one, so the rows are
  // written in reverse.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const float* p = &rgba[static_cast<std::size_t>(y * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        // Non-finite channels are written at full brightness, which keeps them visible.
        const float v = std::isfinite(p[c]) ? std::clamp(p[c], 0.0f, 1.0f) : 1.0f;
        // Encodes linear light with a 2.2 gamma: 0.5 becomes about 0.73 and is stored as 186.
        out.put(static_cast<char>(static_cast<unsigned char>(std::lround(std::pow(v, 1.0f / 2.2f) * 255.0f))));
      }
    }
  }
}

}  // namespace quor::test
