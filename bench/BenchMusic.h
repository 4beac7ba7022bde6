// A steady loud passage with a beat twice a second, as the analysis would
// report it, for the renderer benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/AnalysisFrame.h"

namespace quor::bench {

struct Music {
  std::vector<float> bands = std::vector<float>(64, 0.0f);
  std::vector<float> peaks = std::vector<float>(64, 0.0f);
  std::vector<float> waveform = std::vector<float>(kWaveformPoints, 0.0f);
  AnalysisFrame frame;

  // A steady loud passage with a beat twice a second.
  const AnalysisFrame& at(float t) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
      const float f = static_cast<float>(i) / 63.0f;
      bands[i] = std::clamp((0.8f - 0.5f * f) * (0.75f + 0.25f * std::sin(0.7f * i + 3.0f * t)), 0.0f, 1.0f);
      peaks[i] = std::min(1.0f, bands[i] * 1.15f);
    }
    for (int i = 0; i < kWaveformPoints; ++i) waveform[static_cast<std::size_t>(i)] = 0.6f * std::sin(0.05f * i + t);
    const float beatPhase = std::fmod(t, 0.5f);
    frame.bands = bands;
    frame.peaks = peaks;
    frame.waveform = waveform;
    frame.level = 0.6f;
    frame.bass = 0.7f;
    frame.mid = 0.5f;
    frame.high = 0.4f;
    frame.beatPulse = std::exp(-beatPhase / 0.18f);
    frame.beat = beatPhase < 0.02f;
    frame.silence = false;
    frame.section.musicPresent = true;
    frame.section.calm = 0.1f;
    frame.section.energy = 0.7f;
    frame.section.energySlow = 0.6f;
    return frame;
  }
};

}  // namespace quor::bench
