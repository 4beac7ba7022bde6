#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AnalysisSignals.h"
#include "audio/AudioAnalyzer.h"

using namespace quor;
using namespace quor::testsignals;

namespace {

size_t loudestBand(const AnalysisFrame& f) {
  return size_t(std::max_element(f.bands.begin(), f.bands.end()) - f.bands.begin());
}

bool allFinite(const AnalysisFrame& f) {
  auto ok = [](float v) { return std::isfinite(v); };
  return std::all_of(f.bands.begin(), f.bands.end(), ok) && std::all_of(f.peaks.begin(), f.peaks.end(), ok) &&
         std::all_of(f.waveform.begin(), f.waveform.end(), ok) && ok(f.level) && ok(f.bass) && ok(f.mid) &&
         ok(f.high) && ok(f.beatPulse) && ok(f.bpm) && ok(f.dynamics) && ok(f.section.energy) &&
         ok(f.section.onset) && ok(f.section.buildUp) && ok(f.section.calm);
}

}  // namespace

TEST(AudioAnalyzer, StartsSilentWithDefaults) {
  AudioAnalyzer a;
  const AnalysisFrame& f = a.lastFrame();
  EXPECT_TRUE(f.silence);
  EXPECT_EQ(f.dynamics, 0.5f);
  EXPECT_EQ(f.bpm, 0.0f);
  EXPECT_EQ(f.bands.size(), 96u);
  EXPECT_EQ(f.waveform.size(), 512u);
  EXPECT_EQ(f.section.current, Section::Calm);
}

TEST(AudioAnalyzer, SineLandsInItsBand) {
  for (double hz : {60.0, 440.0, 1000.0, 3000.0, 9000.0}) {
    SCOPED_TRACE(hz);
    Driver d;
    AnalysisFrame last;
    d.run(sine(hz, 1.0f, 1.0), [&](uint64_t, const AnalysisFrame& f) { last = f; });
    const auto centres = d.analyzer.bandCentres();
    const size_t top = loudestBand(last);
    // Within a tenth of an octave, or about one FFT bin (23.4 Hz) down low.
    EXPECT_TRUE(std::fabs(std::log2(centres[top] / hz)) < 0.1 || std::fabs(centres[top] - hz) < 30.0)
        << "loudest band at " << centres[top] << " Hz";
    EXPECT_GT(last.bands[top], 0.9f);
    for (size_t i = 0; i < centres.size(); ++i)
      if (std::fabs(std::log2(centres[i] / hz)) > 2.0) {
        ASSERT_LT(last.bands[i], 0.05f) << centres[i];
      }
    // The band group that holds the tone leads.
    const float group = hz < 250 ? last.bass : hz < 4000 ? last.mid : last.high;
    EXPECT_GE(group, std::max({last.bass, last.mid, last.high}));
    EXPECT_FALSE(last.silence);
  }
}

TEST(AudioAnalyzer, FullScaleSineReadsZeroDbWithFixedGain) {
  // Without automatic gain the reference is -6 dB: a full-scale 1 kHz sine
  // (0 dB, no tilt at 1 kHz) saturates its band; 22 dB lower reads 0.354.
  for (auto [amp, expected] : {std::pair{1.0f, 1.0f}, std::pair{float(std::pow(10.0, -22.0 / 20.0)), 0.354f}}) {
    Driver d;
    AnalyzerConfig c;
    c.autoGain = false;
    c.sensitivityDb = -6.0f;  // top = -6 - (-6) = 0 dB
    d.analyzer.configure(c);
    AnalysisFrame last;
    d.run(sine(1000.0, amp, 1.0), [&](uint64_t, const AnalysisFrame& f) { last = f; });
    EXPECT_NEAR(last.bands[loudestBand(last)], expected, 0.03f) << amp;
  }
}

TEST(AudioAnalyzer, SilenceRaisesTheFlagAfterThreeSeconds) {
  Driver d;
  std::vector<bool> silent;
  std::vector<float> signal = sine(200.0, 0.5f, 1.0);
  signal.resize(signal.size() + 5 * kRate, 0.0f);
  d.run(signal, [&](uint64_t, const AnalysisFrame& f) { silent.push_back(f.silence); });
  EXPECT_FALSE(silent[10]);
  EXPECT_FALSE(silent[60]);
  // The last window with sound ends at frame 61; the flag rises 3 s later.
  EXPECT_FALSE(silent[61 + 3 * kFps - 5]);
  EXPECT_TRUE(silent[61 + 3 * kFps + 5]);
  EXPECT_TRUE(silent.back());
}

TEST(AudioAnalyzer, ClickTrackGivesBeatsOnTimeAndTempo128) {
  std::vector<float> sig(size_t(20 * kRate), 0.0f);
  std::vector<uint64_t> hits;
  addClicks(sig, 128.0, 0.5, 20.0, 0.8f, &hits);
  Driver d;
  std::vector<uint64_t> beats;
  float bpm = 0;
  d.run(sig, [&](uint64_t k, const AnalysisFrame& f) {
    if (f.beat) beats.push_back(k);
    bpm = f.bpm;
  });
  ASSERT_EQ(beats.size(), hits.size());
  for (size_t i = 0; i < hits.size(); ++i) {
    // The first frame whose window holds the hit is frame hit / 800.
    const double expected = double(hits[i] / kHop);
    EXPECT_NEAR(double(beats[i]), expected, 1.0) << "beat " << i;
  }
  EXPECT_NEAR(bpm, 128.0f, 1.0f);
}

TEST(AudioAnalyzer, TempoForgottenAfterFourSecondsWithoutBeats) {
  std::vector<float> sig(size_t(16 * kRate), 0.0f);
  addClicks(sig, 120.0, 0.5, 8.0, 0.8f);
  Driver d;
  std::vector<float> bpm;
  std::vector<int> pulses;
  d.run(sig, [&](uint64_t, const AnalysisFrame& f) { bpm.push_back(f.bpm); });
  EXPECT_NEAR(bpm[7 * kFps], 120.0f, 1.0f);
  EXPECT_GT(bpm[11 * kFps], 0.0f);   // last beat at 7.5 s: still known at 11 s
  EXPECT_EQ(bpm[12 * kFps], 0.0f);   // more than 4 s later: unknown again
}

TEST(AudioAnalyzer, NonFiniteSamplesCountAsSilence) {
  Driver clean, dirty;
  std::vector<float> sig = sine(300.0, 0.5f, 2.0);
  addClicks(sig, 120.0, 0.2, 2.0, 0.6f);
  std::vector<float> bad = sig;
  for (size_t i = 40000; i < 40100; ++i) bad[i] = (i % 2) ? NAN : INFINITY;
  for (size_t i = 40100; i < 40200; ++i) bad[i] = -INFINITY;
  AnalysisFrame a, b;
  bool finite = true;
  clean.run(sig, [&](uint64_t, const AnalysisFrame& f) { a = f; });
  dirty.run(bad, [&](uint64_t, const AnalysisFrame& f) {
    finite = finite && allFinite(f);
    b = f;
  });
  EXPECT_TRUE(finite);
  // Long after the bad stretch both analysers see the same music again.
  for (size_t i = 0; i < a.bands.size(); ++i) EXPECT_NEAR(a.bands[i], b.bands[i], 0.02f) << i;
  EXPECT_NEAR(a.level, b.level, 0.01f);
  EXPECT_FALSE(b.silence);
}

TEST(AudioAnalyzer, ConfigureRelaysBandsOnlyWhenTheLayoutChanges) {
  Driver d;
  d.run(sine(1000.0, 0.5f, 0.5));
  const float before = d.analyzer.lastFrame().level;
  ASSERT_GT(before, 0.0f);
  AnalyzerConfig c = d.analyzer.configuration();
  c.smoothing = 0.1f;  // no re-layout: per-band state survives
  d.analyzer.configure(c);
  EXPECT_EQ(d.analyzer.lastFrame().bands.size(), 96u);
  EXPECT_GT(*std::max_element(d.analyzer.lastFrame().bands.begin(), d.analyzer.lastFrame().bands.end()), 0.5f);
  for (auto [count, expected] : {std::pair{0, 1u}, std::pair{-5, 1u}, std::pair{32, 32u}}) {
    c.bandCount = count;
    d.analyzer.configure(c);
    EXPECT_EQ(d.analyzer.lastFrame().bands.size(), expected);
    EXPECT_EQ(d.analyzer.bandCentres().size(), expected);
    for (float v : d.analyzer.lastFrame().bands) EXPECT_EQ(v, 0.0f);  // re-layout zeroes
  }
  // maxHz beyond 0.475 x rate is cut: the last band's upper edge stays below Nyquist.
  c.bandCount = 16;
  c.maxHz = 40000.0f;
  c.sampleRate = 0;  // means 48000
  d.analyzer.configure(c);
  EXPECT_EQ(d.analyzer.configuration().sampleRate, 48000);
  EXPECT_LT(d.analyzer.bandCentres().back(), 0.475f * 48000.0f);
  EXPECT_GT(d.analyzer.bandCentres().back(), 15000.0f);
  d.run(sine(1000.0, 0.5f, 0.2));
  EXPECT_TRUE(allFinite(d.analyzer.lastFrame()));
}

TEST(AudioAnalyzer, NarrowLowBandsInterpolateInsteadOfReadingEmpty) {
  Driver d;
  AnalysisFrame last;
  d.run(sine(50.0, 0.8f, 1.0), [&](uint64_t, const AnalysisFrame& f) { last = f; });
  // The lowest bands (30..60 Hz) are narrower than one 23.4 Hz bin.
  for (int i = 0; i < 8; ++i) EXPECT_GT(last.bands[i], 0.3f) << i;
}

TEST(AudioAnalyzer, StereoPartnersShareGainSoTheQuietSideStaysQuiet) {
  auto buf = std::make_unique<SampleBuffer>();
  AudioAnalyzer left, right;
  left.partner = &right;
  right.partner = &left;
  const auto loud = sine(800.0, 0.8f, 1.0);
  const auto quiet = sine(800.0, 0.008f, 1.0);  // 40 dB lower
  for (size_t pos = 0; pos + kHop <= loud.size(); pos += kHop) {
    for (size_t k = 0; k < kHop; k += 400) {
      buf->left.publish(loud.data() + pos + k, 400);
      buf->right.publish(quiet.data() + pos + k, 400);
    }
    left.process(buf->left, 1.0f / kFps);
    right.process(buf->right, 1.0f / kFps);
  }
  EXPECT_GT(left.lastFrame().level, 5 * right.lastFrame().level);
  EXPECT_EQ(right.waveformScale() < left.waveformScale(), true);
  // Alone, the quiet side would rise to full scale.
  Driver alone;
  alone.run(quiet);
  EXPECT_GT(alone.analyzer.lastFrame().level, 3 * right.lastFrame().level);
}

TEST(AudioAnalyzer, WaveformIsTriggeredAndScaled) {
  Driver d;
  AnalysisFrame last;
  d.run(sine(375.0, 0.3f, 0.5), [&](uint64_t, const AnalysisFrame& f) { last = f; });
  // Triggered on a rising zero crossing: the trace starts near 0 and rises.
  EXPECT_NEAR(last.waveform[0], 0.0f, 0.35f);
  EXPECT_GT(last.waveform[3], last.waveform[0]);
  const float peak = *std::max_element(last.waveform.begin(), last.waveform.end());
  EXPECT_NEAR(peak, 0.9f, 0.02f);
  for (float v : last.waveform) ASSERT_LE(std::fabs(v), 0.9f + 1e-6f);
}

// The same kicks fed at a few frames a second and at 60: the analysis steps
// through every hop of new samples, so beats and tempo do not depend on how
// often the frame loop comes by.
TEST(AudioAnalyzer, TempoAndBeatsDoNotDependOnTheFrameRate) {
  std::vector<float> sig(size_t(14 * kRate), 0.0f);
  std::vector<uint64_t> hits;
  addClicks(sig, 120.0, 0.5, 14.0, 0.8f, &hits);
  struct Run {
    int fps;
    float bpm = 0;
    size_t beats = 0;
  };
  std::vector<Run> runs = {{4}, {5}, {14}, {60}, {144}};
  for (Run& run : runs) {
    auto buffer = std::make_unique<SampleBuffer>();
    AudioAnalyzer analyzer;
    const size_t perFrame = size_t(kRate / run.fps);
    for (size_t pos = 0; pos + perFrame <= sig.size(); pos += perFrame) {
      for (size_t k = 0; k < perFrame; k += kRingBlock)
        buffer->mono.publish(sig.data() + pos + k, std::min<uint64_t>(kRingBlock, perFrame - k));
      const AnalysisFrame& f = analyzer.process(buffer->mono, 1.0f / float(run.fps));
      if (f.beat) ++run.beats;
      run.bpm = f.bpm;
    }
    SCOPED_TRACE(run.fps);
    EXPECT_NEAR(run.bpm, 120.0f, 1.0f);
    // One beat per frame at most: at 4 fps every other frame holds a kick.
    EXPECT_GE(run.beats + 2, std::min<size_t>(hits.size(), size_t(14 * run.fps)));
  }
}

// A ring that stops delivering still lets time run: the silence flag comes up
// and the tempo is forgotten, as with a ring that delivers zeros.
TEST(AudioAnalyzer, ARingThatStopsStillLetsTimeRun) {
  std::vector<float> sig(size_t(6 * kRate), 0.0f);
  addClicks(sig, 120.0, 0.5, 5.0, 0.8f);  // the last second is still
  Driver d;
  d.run(sig);
  EXPECT_NEAR(d.analyzer.lastFrame().bpm, 120.0f, 1.0f);
  EXPECT_FALSE(d.analyzer.lastFrame().silence);
  for (int frame = 0; frame < 8 * kFps; ++frame) d.analyzer.process(d.buffer->mono, 1.0f / kFps);
  EXPECT_TRUE(d.analyzer.lastFrame().silence);
  EXPECT_EQ(d.analyzer.lastFrame().bpm, 0.0f);
}
