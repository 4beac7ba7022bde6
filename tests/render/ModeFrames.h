#pragma once
// Drives whole frames of the renderer for the GL tests of the simulated and
// 3D modes: one renderer for the test binary (built once, kept until exit),
// a float output target, and music described by a few numbers. Header only;
// needs the context of GlTestEnv.h.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstdint>
#include <memory>
#include <vector>

#include "GlTestEnv.h"
#include "app/base/Settings.h"
#include "render/FrameInput.h"
#include "render/Renderer.h"

namespace quor::test {

struct Music {
  float level = 0.0f, bass = 0.0f, mid = 0.0f, high = 0.0f;
  bool beat = false;
  bool silence = true;
  float buildUp = 0.0f;
  float impactNow = 0.0f;
  bool present = false;
};

inline Music loudMusic() {
  Music m;
  m.level = 0.7f;
  m.bass = 0.8f;
  m.mid = 0.6f;
  m.high = 0.5f;
  m.beat = true;
  m.silence = false;
  m.present = true;
  return m;
}

// The analysis frame of `m` with its own band and waveform storage.
struct MusicFrame {
  std::vector<float> bands = std::vector<float>(64);
  std::vector<float> waveform = std::vector<float>(kWaveformPoints);
  AnalysisFrame frame;

  explicit MusicFrame(const Music& m) {
    for (std::size_t i = 0; i < bands.size(); ++i)
      bands[i] = m.level * (0.6f + 0.4f * std::sin(0.3f * static_cast<float>(i)));
    for (std::size_t i = 0; i < waveform.size(); ++i)
      waveform[i] = 0.5f * m.level * std::sin(0.07f * static_cast<float>(i));
    frame.bands = bands;
    frame.peaks = bands;
    frame.waveform = waveform;
    frame.level = m.level;
    frame.bass = m.bass;
    frame.mid = m.mid;
    frame.high = m.high;
    frame.beat = m.beat;
    frame.beatPulse = m.beat ? 1.0f : 0.0f;
    frame.silence = m.silence;
    frame.section.buildUp = m.buildUp;
    frame.section.impactNow = m.impactNow;
    frame.section.musicPresent = m.present;
    frame.section.calm = m.present ? 0.2f : 1.0f;
  }
};

struct ImageStats {
  bool finite = true;
  int lit = 0;  // pixels with a colour channel above 0.01
  float mean = 0.0f;
};

inline ImageStats imageStats(const std::vector<float>& rgba) {
  ImageStats s;
  double sum = 0.0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    bool lit = false;
    for (int c = 0; c < 3; ++c) {
      const float v = rgba[i + static_cast<std::size_t>(c)];
      if (!std::isfinite(v)) s.finite = false;
      else sum += v;
      if (v > 0.01f) lit = true;
    }
    if (lit) ++s.lit;
  }
  s.mean = rgba.empty() ? 0.0f : static_cast<float>(sum / (static_cast<double>(rgba.size()) * 0.75));
  return s;
}

// The binary's renderer, built on first use; never destroyed, since the
// context ends before static destructors run.
inline Renderer* sharedRenderer() {
  static Renderer* renderer = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto* r = new Renderer();
    if (r->init()) renderer = r;
  }
  return renderer;
}

// A float colour target with its framebuffer.
class FloatTarget {
 public:
  FloatTarget(int w, int h) : width(w), height(h) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~FloatTarget() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
  }
  FloatTarget(const FloatTarget&) = delete;
  FloatTarget& operator=(const FloatTarget&) = delete;

  std::vector<float> read() const {
    std::vector<float> pixels(static_cast<std::size_t>(width * height * 4));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
  }

  int width, height;
  GLuint texture = 0, framebuffer = 0;
};

// Renders `frames` frames of `mode` (a loud beat every third frame, the
// rest of `music` as given) and returns the last picture.
inline std::vector<float> renderMode(int mode, int frames, const Music& music, int w = 160, int h = 90,
                                     float dt = 1.0f / 30.0f, float density = 0.6f) {
  Renderer* r = sharedRenderer();
  if (r == nullptr) return {};
  FloatTarget out(w, h);
  Settings settings;
  settings.mode = mode;
  settings.auto_resolution = false;
  settings.particle_density = density;
  r->outputFramebuffer = out.framebuffer;
  static float clock = 0.0f;
  for (int i = 0; i < frames; ++i) {
    Music m = music;
    m.beat = music.beat && i % 3 == 0;
    if (i != 0) m.impactNow = 0.0f;
    MusicFrame mf(m);
    clock += dt;
    FrameInput in(mf.frame, settings);
    in.time = clock;
    in.dt = dt;
    r->renderFrame(in, w, h);
  }
  r->outputFramebuffer = 0;
  std::vector<float> pixels = out.read();
  // QUOR_DUMP_DIR=folder keeps each picture as mode_<id>.ppm for a look by eye.
  if (const char* dir = std::getenv("QUOR_DUMP_DIR")) {
    const std::string path = std::string(dir) + "/mode_" + std::to_string(mode) + ".ppm";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", w, h);
      for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            const float v = pixels[static_cast<std::size_t>((y * w + x) * 4 + c)];
            std::fputc(static_cast<int>(std::clamp(std::isfinite(v) ? v : 1.0f, 0.0f, 1.0f) * 255.0f + 0.5f), f);
          }
      std::fclose(f);
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  return pixels;
}

// The last of `frames` frames of `mode` is drawn, finite and has more than
// `minLit` lit pixels (at 160x90).
inline void expectFiniteLitPicture(int mode, int frames, const Music& music, int minLit) {
  const std::vector<float> pixels = renderMode(mode, frames, music);
  ASSERT_FALSE(pixels.empty());
  const ImageStats s = imageStats(pixels);
  EXPECT_TRUE(s.finite);
  EXPECT_GT(s.lit, minLit);
}

}  // namespace quor::test
