// The frame loop's own work per frame, without rendering and presenting:
// the analyses of a stereo source (main, left, right), the automatic mode
// change by the director, the timer step and the synthetic voice bands.
// Printed beside a reference measured in the same run (copying the newest
// 2048 samples of a ring, the least any frame does), and against the budget
// of 0.5 ms per frame.
#include "app/base/Timers.h"
#include "audio/AudioAnalyzer.h"
#include "audio/Director.h"
#include "audio/SampleBuffer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace quor;

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double microsPerCall(int iterations, F&& f) {
  for (int i = 0; i < iterations / 10; ++i) f();  // warm up
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / iterations;
}

}  // namespace

int main() {
  SampleBuffer source;
  source.stereoSource = true;
  std::vector<float> block(2 * 480);
  for (int i = 0; i < 480; ++i) {
    const float v = 0.4f * std::sin(static_cast<float>(i) * 0.05f);
    block[static_cast<size_t>(2 * i)] = v;
    block[static_cast<size_t>(2 * i + 1)] = -v;
  }
  for (int i = 0; i < 10; ++i) source.pushInterleaved(block.data(), 480, 2);

  AudioAnalyzer main, left, right;
  left.partner = &right;
  right.partner = &left;
  AnalyzerConfig config;
  Director director;
  TimerState timers;
  TimerSettings ts;
  ts.alarmEnabled = true;
  int mode = 1;
  double t = 0;
  volatile float sink = 0;

  auto frame = [&] {
    const float dt = 1.0f / 60.0f;
    t += dt;
    source.pushInterleaved(block.data(), 480, 2);
    main.configure(config);
    left.configure(config);
    right.configure(config);
    const AnalysisFrame& f = main.process(source.mono, dt);
    left.process(source.left, dt);
    right.process(source.right, dt);
    const ModeId next = director.update(f, dt, mode, {}, 45.0f);
    if (next >= 0) mode = next;
    const TimerEffects fx = stepTimers(timers, ts, {t, 1800000000 + static_cast<int64_t>(t), false, false});
    float bands[32];
    for (int j = 0; j < 32; ++j) {
      const float x = static_cast<float>(j) / 31.0f - 0.25f;
      bands[j] = std::exp(-60.0f * x * x);
    }
    sink = sink + fx.gain + bands[5] + f.level;
  };
  std::vector<float> copy(2048);
  auto reference = [&] {
    source.mono.copyNewest(copy.data(), copy.size());
    sink = sink + copy[100];
  };

  const double frameUs = microsPerCall(2000, frame);
  const double refUs = microsPerCall(20000, reference);
  std::printf("Frame loop own work per frame: %.1f us (budget 500 us, %.0f %% of it)\n", frameUs,
              frameUs / 5.0);
  std::printf("Reference (copy of 2048 newest samples): %.2f us; ratio %.0fx\n", refUs, frameUs / refUs);
  return 0;
}
