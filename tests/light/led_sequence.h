// A fixed, reproducible run of analysis frames for the LED engine: every
// section in turn, beats, a drop, a long frame, silence at the start. The
// reference model reads the same frames from the dump the tests write.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/AnalysisFrame.h"
#include "render/Image.h"

namespace quor::test {

struct LedFrame {
  float dt = 0;
  AnalysisFrame frame;
  std::vector<float> bands;
};

inline constexpr int kLedFrames = 300;
inline constexpr int kLedBands = 96;

inline std::vector<LedFrame> ledSequence() {
  std::vector<LedFrame> out(kLedFrames);
  static constexpr float kDts[4] = {1.0f / 60.0f, 1.0f / 144.0f, 0.033f, 1.0f / 30.0f};
  for (int f = 0; f < kLedFrames; ++f) {
    LedFrame& lf = out[static_cast<size_t>(f)];
    lf.dt = f == 120 ? 0.2f : kDts[f % 4];
    lf.bands.resize(kLedBands);
    float sum = 0, bass = 0, high = 0;
    for (int b = 0; b < kLedBands; ++b) {
      const float v = 0.5f + 0.45f * std::sin(static_cast<float>(f) * 0.11f + static_cast<float>(b) * 0.23f) *
                                 std::cos(static_cast<float>(b) * 0.05f);
      lf.bands[static_cast<size_t>(b)] = f < 10 ? 0.0f : v * (1.0f - static_cast<float>(b) / 160.0f);
      sum += lf.bands[static_cast<size_t>(b)];
      if (b < 20) bass += lf.bands[static_cast<size_t>(b)];
      if (b >= 70) high += lf.bands[static_cast<size_t>(b)];
    }
    AnalysisFrame& a = lf.frame;
    a.bands = lf.bands;
    a.level = sum / kLedBands;
    a.bass = bass / 20.0f;
    a.high = high / 26.0f;
    a.beat = f % 17 == 5;
    a.beatPulse = std::exp(-static_cast<float>((f + 12) % 17) * 0.3f);
    a.bpm = f < 100 ? 0.0f : 124.0f;
    a.dynamics = 0.3f + 0.5f * static_cast<float>(f % 50) / 50.0f;
    a.drop = f == 150 || f == 262;
    a.section.onsetHigh = (f % 7 == 0) ? 0.8f : 0.1f;
    a.section.buildUp = static_cast<float>(f % 50) / 50.0f;
    a.section.breath = f >= 140 && f < 150 ? 0.7f : 0.0f;
    a.section.impactNow = f == 200 ? 0.6f : 0.0f;
    static constexpr Section kSections[6] = {Section::Calm, Section::Flow, Section::BuildUp,
                                             Section::Drop, Section::Peak, Section::Outro};
    // Flow comes back three times so that Auto cycles its flow effects.
    int s = (f / 40) % 6;
    if (f >= 240 && f < 260) s = 1;
    if (f >= 280) s = 1;
    a.section.current = kSections[s];
    a.section.musicPresent = f >= 20;
  }
  return out;
}

// 64 x 36 RGBA: a colour sweep left to right, a different one bottom to top.
inline Image ledTestImage(int w = 64, int h = 36) {
  Image img;
  img.width = w;
  img.height = h;
  img.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
      p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
      p[2] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
      p[3] = 255;
    }
  return img;
}

}  // namespace quor::test
