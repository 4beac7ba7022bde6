// The per-frame analysis cost: one AudioAnalyzer::process call (four run
// every frame, so one must stay well below 50 us) and the 2048-point FFT
// alone, beside FFTW's single-precision real transform measured in the same
// run as the reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "audio/DemoSignal.h"
#include "audio/Fft.h"
#include "audio/SampleBuffer.h"

#ifdef QUOR_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

using namespace quor;

std::vector<float> randomBlock(size_t n) {
  std::vector<float> v(n);
  uint32_t s = 12345;
  for (auto& x : v) {
    s = s * 1664525u + 1013904223u;
    x = float(s >> 8) * (1.0f / 8388608.0f) - 1.0f;
  }
  return v;
}

void BM_Fft2048(benchmark::State& state) {
  Fft fft(2048);
  const auto in = randomBlock(2048);
  std::vector<std::complex<float>> out(1025);
  for (auto _ : state) {
    fft.forward(in, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Fft2048);

#ifdef QUOR_HAVE_FFTW
void BM_Fftw2048(benchmark::State& state) {
  float* in = fftwf_alloc_real(2048);
  fftwf_complex* out = fftwf_alloc_complex(1025);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(2048, in, out, FFTW_MEASURE);
  const auto src = randomBlock(2048);
  std::copy(src.begin(), src.end(), in);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(BM_Fftw2048);
#endif

// One analyser call on the demo music: a 10 ms block is published between
// calls so that every call sees new samples, as in the frame loop.
void BM_AnalyzerProcess(benchmark::State& state) {
  auto buf = std::make_unique<SampleBuffer>();
  AudioAnalyzer analyzer;
  AnalyzerConfig config;
  config.bandCount = int32_t(state.range(0));
  analyzer.configure(config);
  DemoSynth synth;
  float block[kDemoBlockFrames];
  auto feed = [&] {
    for (float& x : block) x = synth.next().mono;
    buf->mono.publish(block, kDemoBlockFrames);
  };
  for (int i = 0; i < 8; ++i) feed();
  for (auto _ : state) {
    state.PauseTiming();
    feed();
    state.ResumeTiming();
    const AnalysisFrame& f = analyzer.process(buf->mono, 1.0f / 60.0f);
    benchmark::DoNotOptimize(f.level);
  }
}
BENCHMARK(BM_AnalyzerProcess)->Arg(32)->Arg(96)->Arg(256);

// Collects the mean time per iteration of each run beside the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}
  std::map<std::string, double> nanos;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.iterations > 0) nanos[r.benchmark_name()] = r.GetAdjustedRealTime();  // in the run's unit (ns)
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.nanos;
  if (t.count("BM_Fft2048") && t.count("BM_Fftw2048"))
    std::printf("FFT 2048 / FFTW 2048: %.2f x\n", t.at("BM_Fft2048") / t.at("BM_Fftw2048"));
  for (const char* name : {"BM_AnalyzerProcess/32", "BM_AnalyzerProcess/96", "BM_AnalyzerProcess/256"})
    if (t.count(name))
      std::printf("%s: %.1f us per call = %.2f of the 50 us budget; %.1f FFTs of this run\n", name,
                  t.at(name) / 1000.0, t.at(name) / 50000.0,
                  t.count("BM_Fft2048") ? t.at(name) / t.at("BM_Fft2048") : 0.0);
  benchmark::Shutdown();
  return 0;
}
