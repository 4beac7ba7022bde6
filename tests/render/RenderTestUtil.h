#pragma once
// Helpers of the renderer's GL tests: a synthetic analysis sequence, an
// RGBA8 target to render into and read back, and a trap for driver errors
// reported through KHR_debug.

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"

namespace quor::test {

// Music-like analysis frames: a kick twice a second, a spectrum that sways,
// a waveform of a few partials. `loudness` scales everything (0 = silence).
class SyntheticAnalysis {
 public:
  explicit SyntheticAnalysis(int bandCount = 64) : bands_(bandCount), peaks_(bandCount), wave_(kWaveformPoints) {}

  const AnalysisFrame& at(float t, float loudness = 1.0f) {
    const float beatPhase = std::fmod(t * 2.0f, 1.0f);
    const float pulse = std::exp(-beatPhase / 0.18f) * loudness;
    const int n = static_cast<int>(bands_.size());
    float sum = 0.0f, bass = 0.0f, mid = 0.0f, high = 0.0f;
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(i) / static_cast<float>(n - 1);
      float v = (0.55f + 0.35f * std::sin(7.0f * x + 1.3f * t)) * (1.0f - 0.6f * x) + 0.3f * pulse * (1.0f - x);
      v = std::clamp(v * loudness, 0.0f, 1.0f);
      bands_[static_cast<std::size_t>(i)] = v;
      peaks_[static_cast<std::size_t>(i)] = std::min(1.0f, v + 0.08f * loudness);
      sum += v;
      if (x < 0.2f) bass += v / (0.2f * n);
      else if (x < 0.6f) mid += v / (0.4f * n);
      else high += v / (0.4f * n);
    }
    for (int i = 0; i < kWaveformPoints; ++i) {
      const float s = static_cast<float>(i) / kWaveformPoints;
      wave_[static_cast<std::size_t>(i)] =
          loudness * (0.45f * std::sin(6.2832f * (3.0f * s + 0.7f * t)) + 0.2f * std::sin(6.2832f * (17.0f * s + 2.3f * t)));
    }
    frame_.bands = bands_;
    frame_.peaks = peaks_;
    frame_.waveform = wave_;
    frame_.level = sum / static_cast<float>(n);
    frame_.bass = bass;
    frame_.mid = mid;
    frame_.high = high;
    frame_.beatPulse = pulse;
    frame_.beat = beatPhase < 0.05f && loudness > 0.0f;
    frame_.silence = loudness <= 0.0f;
    frame_.section.energy = loudness;
    return frame_;
  }

 private:
  std::vector<float> bands_, peaks_, wave_;
  AnalysisFrame frame_;
};

// An RGBA8 colour target that the renderer composites into.
struct PictureTarget {
  GlTexture texture;
  GlFramebuffer framebuffer;
  int width = 0, height = 0;

  PictureTarget(int w, int h) : width(w), height(h) {
    createRenderTarget(texture, framebuffer, GL_RGBA8, w, h);
  }
  std::vector<std::uint8_t> read() const {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.get());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
  }
};

// Collects driver errors while alive (KHR_debug where available; glGetError
// in any case through takeErrors).
class GlErrorTrap {
 public:
  GlErrorTrap() {
    while (glGetError() != GL_NO_ERROR) {
    }
    if (glDebugMessageCallback != nullptr) {
      glEnable(GL_DEBUG_OUTPUT);
      glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
      glDebugMessageCallback(&GlErrorTrap::callback, this);
    }
  }
  ~GlErrorTrap() {
    if (glDebugMessageCallback != nullptr) {
      glDebugMessageCallback(nullptr, nullptr);
      glDisable(GL_DEBUG_OUTPUT);
    }
  }
  GlErrorTrap(const GlErrorTrap&) = delete;
  GlErrorTrap& operator=(const GlErrorTrap&) = delete;

  // Everything reported since the last call; empty when clean.
  std::string takeErrors() {
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) errors_ += "glGetError " + std::to_string(e) + "\n";
    return std::exchange(errors_, std::string());
  }

 private:
  static void GLAPIENTRY callback(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                                  const void* self) {
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH) {
      static_cast<GlErrorTrap*>(const_cast<void*>(self))->errors_ += std::string(message) + "\n";
    }
  }
  std::string errors_;
};

// Statistics of an RGBA picture.
struct PictureStats {
  double meanLuma = 0;
  int maxChannel = 0;
  double litFraction = 0;  // pixels with a channel above 40
};

inline PictureStats pictureStats(const std::vector<std::uint8_t>& px) {
  PictureStats s;
  const std::size_t n = px.size() / 4;
  std::size_t lit = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int r = px[4 * i], g = px[4 * i + 1], b = px[4 * i + 2];
    s.meanLuma += 0.2126 * r + 0.7152 * g + 0.0722 * b;
    s.maxChannel = std::max({s.maxChannel, r, g, b});
    if (std::max({r, g, b}) > 40) ++lit;
  }
  if (n > 0) {
    s.meanLuma /= static_cast<double>(n);
    s.litFraction = static_cast<double>(lit) / static_cast<double>(n);
  }
  return s;
}

// Mean absolute difference per channel of two pictures of the same size.
inline double pictureDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255.0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  }
  return sum / (static_cast<double>(a.size()) * 0.75);
}

}  // namespace quor::test
