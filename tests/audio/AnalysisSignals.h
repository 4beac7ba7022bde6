// Generated test signals for the analysis tests and a driver that feeds them
// through a sample ring into an analyser at a fixed video frame rate.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "audio/SampleBuffer.h"

namespace quor::testsignals {

inline constexpr int kRate = 48000;
inline constexpr int kFps = 60;
inline constexpr int kHop = kRate / kFps;  // 800 samples per frame

// Deterministic noise in -1..1.
struct Noise {
  uint32_t state = 0x9E3779B9u;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * 4.6566128730773926e-10f - 1.0f;
  }
};

inline std::vector<float> sine(double hz, float amplitude, double seconds) {
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < out.size(); ++i) out[i] = amplitude * float(std::sin(2 * M_PI * hz * double(i) / kRate));
  return out;
}

// A kick drum: a sine falling from 140 to 45 Hz with a short decay.
inline float kickAt(double secondsSinceHit) {
  if (secondsSinceHit < 0 || secondsSinceHit > 0.35) return 0.0f;
  const double s = secondsSinceHit;
  const double phase = 2 * M_PI * (45.0 * s + 95.0 / 28.0 * (1.0 - std::exp(-28.0 * s)));
  return float(std::exp(-9.0 * s) * std::sin(phase));
}

// Adds kicks at the given tempo from start to end (seconds within the buffer).
inline void addClicks(std::vector<float>& out, double bpm, double start, double end, float amplitude,
                      std::vector<uint64_t>* hitSamples = nullptr) {
  const double period = 60.0 / bpm;
  for (double t = start; t < end - 1e-9; t += period) {
    const uint64_t first = static_cast<uint64_t>(std::llround(t * kRate));
    if (hitSamples) hitSamples->push_back(first);
    for (uint64_t k = first; k < out.size() && k < first + uint64_t(0.35 * kRate); ++k)
      out[k] += amplitude * kickAt(double(k - first) / kRate);
  }
}

// A groove, a quiet break, a build-up from quiet to loud (a high roll that
// gets denser and louder, no kick), then the drop: kick and bass at full force.
inline constexpr double kBuildStart = 16.0;
inline constexpr double kDropStart = 28.0;
inline std::vector<float> buildUpAndDrop() {
  const double groove = 12, brk = kBuildStart - groove, build = kDropStart - kBuildStart, drop = 10;
  const double total = groove + brk + build + drop;
  std::vector<float> s(size_t(total * kRate), 0.0f);
  Noise nz;
  float lastN = 0;
  const double beat = 60.0 / 128.0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = double(i) / kRate;
    const float n = nz.next();
    const float hiNoise = n - lastN;
    lastN = n;
    float v = 0;
    if (t < groove || t >= groove + brk + build) {
      const float g = t < groove ? 0.45f : 0.9f;
      const double bt = std::fmod(t, beat);
      v += g * kickAt(bt);
      const double et = std::fmod(t, beat / 2);
      v += g * 0.15f * float(std::exp(-40 * et)) * hiNoise;
      v += g * 0.25f * float(std::sin(2 * M_PI * 55 * t)) * float(std::exp(-3 * et));
    } else if (t < groove + brk) {
      v += 0.03f * float(std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 261.6 * t) +
                         std::sin(2 * M_PI * 329.6 * t));
    } else {
      const double u = (t - groove - brk) / build;  // 0..1
      const double rate = u < 0.4 ? 2 : u < 0.7 ? 4 : u < 0.9 ? 8 : 16;  // hits per beat
      const double st = std::fmod(t - groove - brk, beat / rate);
      const float amp = float(0.02 * std::pow(30.0, u));  // quiet to loud
      v += amp * float(0.3 + std::exp(-25 * st)) * hiNoise;
      v += 0.03f * float(std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 329.6 * t));
    }
    s[i] = v;
  }
  return s;
}

// Drives an analyser with a signal, one ring hand-over of kHop samples per
// frame, and calls onFrame after each analysis.
struct Driver {
  std::unique_ptr<SampleBuffer> buffer = std::make_unique<SampleBuffer>();
  AudioAnalyzer analyzer;
  uint64_t frames = 0;

  void run(const std::vector<float>& signal, const std::function<void(uint64_t, const AnalysisFrame&)>& onFrame = {}) {
    for (size_t pos = 0; pos + kHop <= signal.size(); pos += kHop) {
      for (size_t k = 0; k < kHop; k += kRingBlock)
        buffer->mono.publish(signal.data() + pos + k, std::min<uint64_t>(kRingBlock, kHop - k));
      const AnalysisFrame& f = analyzer.process(buffer->mono, 1.0f / kFps);
      if (onFrame) onFrame(frames, f);
      ++frames;
    }
  }
};

}  // namespace quor::testsignals
