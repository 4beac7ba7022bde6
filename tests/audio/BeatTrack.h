// A mono beat track for the tempo and edge analysis: a kick-like click (a
// falling 55 Hz to 110 Hz sine burst with a noise transient, 80 ms, cut
// hard) on every beat from `start` to before `end`.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace quor::test {

// lastSound, when given, receives the end of the last click in seconds.
inline std::vector<float> beatClicks(uint32_t rate, double seconds, double bpm, double start, double end,
                                     double* lastSound = nullptr) {
  std::vector<float> out(size_t(rate * seconds), 0.0f);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const double beat = 60.0 / bpm;
  const size_t burst = size_t(0.08 * rate);
  for (double t = start; t < end; t += beat) {
    const size_t at = size_t(std::llround(t * rate));
    for (size_t k = 0; k < burst && at + k < out.size(); ++k) {
      const double s = double(k) / rate;
      const double env = std::exp(-s * 40.0);
      const double phase = 2.0 * std::numbers::pi * (110.0 * s - 275.0 * s * s);
      double v = 0.6 * env * std::sin(phase);
      if (k < 200) v += 0.3 * noise(rng) * (1.0 - k / 200.0);
      out[at + k] = float(v);
    }
    if (lastSound) *lastSound = double(at + burst) / rate;
  }
  return out;
}

}  // namespace quor::test
