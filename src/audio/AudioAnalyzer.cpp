// [SECTION] Construction and band layout
// [SECTION] Input windows
// [SECTION] Frame analysis
// [SECTION] Beat tracking
// [SECTION] Oscilloscope trace
#include "audio/AudioAnalyzer.h"

#include "app/base/Settings.h"

#include <algorithm>
#include <cmath>

#include "audio/SampleBuffer.h"

namespace quor {

namespace {

inline float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// Smoothing factor of an exponential follower for one frame.
inline float followFactor(float dt, float tau) { return 1.0f - std::exp(-dt / tau); }

bool sameFloat(float a, float b) { return a == b; }  // a NaN never equals, so it always re-lays

}  // namespace

// [SECTION] Construction and band layout

AudioAnalyzer::AudioAnalyzer()
    : fft(kAnalysisWindow),
      samples(kAnalysisWindow, 0.0f),
      window(kAnalysisWindow),
      windowed(kAnalysisWindow, 0.0f),
      spectrum(kAnalysisWindow / 2 + 1, std::complex<float>(0.0f, 0.0f)),
      binMagnitude(kAnalysisWindow / 2 + 1, 0.0f) {
  float sum = 0.0f;
  for (int k = 0; k < kAnalysisWindow; ++k) {
    window[k] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(k) / static_cast<float>(kAnalysisWindow - 1));
    sum += window[k];
  }
  windowGain = 2.0f / sum;
  layoutBands();
  frame.waveform = std::span<const float>(waveformPoints, kWaveformPoints);
}

void AudioAnalyzer::configure(const AnalyzerConfig& next) {
  AnalyzerConfig c = next;
  if (c.sampleRate == 0) c.sampleRate = 48000;
  const bool relayout = !laidOut || c.bandCount != config.bandCount || c.sampleRate != config.sampleRate ||
                        !sameFloat(c.minHz, config.minHz) || !sameFloat(c.maxHz, config.maxHz);
  config = c;
  if (relayout) layoutBands();
}

void AudioAnalyzer::layoutBands() {
  const int n = std::max(config.bandCount, 1);
  // A nonsensical range (not finite, or not positive) falls back to the
  // defaults rather than producing NaN band edges that would poison every
  // later frame.
  const float rate = static_cast<float>(config.sampleRate > 0 ? config.sampleRate : 48000);
  const float minHz = std::isfinite(config.minHz) && config.minHz > 0.0f ? config.minHz : 30.0f;
  const float maxHz = std::isfinite(config.maxHz) && config.maxHz > minHz ? config.maxHz : 16000.0f;
  const float top = std::max(std::min(rate * 0.5f * 0.95f, maxHz), minHz * 1.0001f);
  const float ratio = top / minHz;
  const float binHz = rate / static_cast<float>(kAnalysisWindow);
  bandEdges.resize(n);
  bandTilt.resize(n);
  bandCentre.resize(n);
  for (int i = 0; i < n; ++i) {
    const float lo = minHz * std::pow(ratio, static_cast<float>(i) / static_cast<float>(n));
    const float hi = minHz * std::pow(ratio, static_cast<float>(i + 1) / static_cast<float>(n));
    bandEdges[i] = {lo / binHz, hi / binHz};
    const float c = std::sqrt(lo * hi);
    bandCentre[i] = c;
    bandTilt[i] = 3.0f * std::log2(c / 1000.0f);
  }
  for (auto* v : {&bandLevel, &bandAbsolute, &bandPrevious, &bandSmooth, &bandPeak, &peakHold}) v->assign(n, 0.0f);
  laidOut = true;
  frame.bands = bandSmooth;
  frame.peaks = bandPeak;
}

// [SECTION] Input windows

namespace {

// A backlog beyond this (a stalled frame loop) is dropped from its oldest end;
// the window before the first kept hop must still be in the ring.
constexpr uint64_t kMaxHops = (kRingSize - 4 * kAnalysisWindow) / kAnalysisHop;
// A ring that delivers nothing for this long has stopped, not merely come in
// blocks larger than a frame.
constexpr float kStallSeconds = 0.2f;

}  // namespace

const AnalysisFrame& AudioAnalyzer::process(const SampleRing& ring, float dt) { return processHops(ring, nullptr, dt); }

const AnalysisFrame& AudioAnalyzer::processMixed(const SampleRing& music, const SampleRing& mic, float dt) {
  return processHops(music, &mic, dt);
}

void AudioAnalyzer::readWindow(const SampleRing& music, const SampleRing* mic, uint64_t end, uint64_t musicWritten) {
  const uint64_t count = std::min<uint64_t>(samples.size(), kRingSize);
  music.copyEnding(samples.data(), count, end);
  if (!mic) return;
  // The microphone runs on its own counter: its window ends as far before its
  // newest sample as the music window ends before the music's.
  micSamples.resize(samples.size());
  const uint64_t micWritten = mic->written.load(std::memory_order_acquire);
  const uint64_t behind = musicWritten - end;
  mic->copyEnding(micSamples.data(), count, micWritten > behind ? micWritten - behind : 0);
  for (size_t k = 0; k < samples.size(); ++k) samples[k] += micSamples[k];
}

const AnalysisFrame& AudioAnalyzer::processHops(const SampleRing& music, const SampleRing* mic, float dt) {
  const uint64_t written = music.written.load(std::memory_order_acquire);
  if (&music != hopRing || written < hopEnd) {
    hopRing = &music;
    hopEnd = written;
    sinceStep = 0.0f;
    readWindow(music, mic, written, written);
    return analyze(dt);
  }
  uint64_t hops = (written - hopEnd) / kAnalysisHop;
  if (hops == 0) {
    sinceStep += std::isfinite(dt) ? std::max(dt, 0.0f) : 0.0f;
    if (sinceStep < kStallSeconds) {
      frame.beat = false;
      frame.drop = false;
      return frame;
    }
    const float waited = sinceStep;
    sinceStep = 0.0f;
    readWindow(music, mic, written, written);
    return analyze(waited);
  }
  if (hops > kMaxHops) {
    hopEnd = written - kMaxHops * kAnalysisHop;
    hops = kMaxHops;
  }
  sinceStep = 0.0f;
  const float hopDt =
      static_cast<float>(kAnalysisHop) / static_cast<float>(config.sampleRate > 0 ? config.sampleRate : 48000);
  bool beat = false, drop = false;
  for (uint64_t h = 0; h < hops; ++h) {
    hopEnd += kAnalysisHop;
    readWindow(music, mic, hopEnd, written);
    analyze(hopDt);
    beat = beat || frame.beat;
    drop = drop || frame.drop;
  }
  frame.beat = beat;
  frame.drop = drop;
  return frame;
}

// [SECTION] Frame analysis

const AnalysisFrame& AudioAnalyzer::analyze(float dt) {
  if (!std::isfinite(dt)) dt = 0.0001f;
  dt = std::clamp(dt, 0.0001f, 0.25f);

  // A NaN or infinite sample (a broken decoder or device) is silence: one
  // such value would otherwise spread through the FFT into every follower
  // and never leave again.
  for (float& s : samples)
    if (!std::isfinite(s)) s = 0.0f;

  for (int k = 0; k < kAnalysisWindow; ++k) windowed[k] = samples[k] * window[k];
  fft.forward(windowed, spectrum);
  // Bin magnitudes first; the logarithm is taken only of the bins that a
  // band actually reads (its loudest bin, or the two it interpolates), which
  // gives the same levels as converting every bin at a fraction of the cost.
  const int bins = static_cast<int>(binMagnitude.size());
  for (int k = 0; k < bins; ++k) {
    const float re = spectrum[k].real(), im = spectrum[k].imag();
    binMagnitude[k] = std::sqrt(re * re + im * im) * windowGain;
  }
  auto binDb = [&](int k) { return 20.0f * std::log10(binMagnitude[k] + 1e-9f); };

  const size_t n = bandEdges.size();
  const int lastBin = bins - 1;
  float maxDb = -120.0f;
  for (size_t i = 0; i < n; ++i) {
    const auto [lo, hi] = bandEdges[i];
    float d;
    if (hi - lo < 1.0f) {
      // Narrower than one bin: interpolate instead of reading an empty range.
      const float p = std::clamp((lo + hi) * 0.5f, 0.0f, static_cast<float>(lastBin));
      const int j = static_cast<int>(p);
      const float dj = binDb(j);
      d = dj + (binDb(std::min(j + 1, lastBin)) - dj) * (p - static_cast<float>(j));
    } else {
      const int from = static_cast<int>(std::ceil(lo));
      const int to = std::min(static_cast<int>(std::floor(hi)), lastBin);
      float m = -1.0f;
      for (int k = from; k <= to; ++k) m = std::max(m, binMagnitude[k]);
      d = m < 0.0f ? -120.0f : std::max(-120.0f, 20.0f * std::log10(m + 1e-9f));
    }
    d += bandTilt[i];
    bandLevel[i] = d;
    bandAbsolute[i] = clamp01((d + 100.0f) / 70.0f);
    if (i == 0 || d > maxDb) maxDb = d;
  }

  if (config.autoGain) {
    if (maxDb > gainReference) gainReference += followFactor(dt, 0.05f) * (maxDb - gainReference);
    else gainReference -= 6.0f * dt;
    gainReference = std::clamp(gainReference, -42.0f, 6.0f);
  } else {
    gainReference = -6.0f;
  }
  float g = gainReference;
  if (partner && partner->gainReference > g) g = partner->gainReference;
  const float top = g - config.sensitivityDb;

  const float rise = followFactor(dt, 0.012f);
  const float fall = followFactor(dt, std::max(0.0001f, 0.06f + 0.34f * config.smoothing));
  float levelSum = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const float c = clamp01((bandLevel[i] - (top - 44.0f)) / 44.0f);
    const float v = c * std::sqrt(c);  // c^1.5
    bandLevel[i] = v;
    float s = bandSmooth[i];
    s += (v - s) * (v > s ? rise : fall);
    bandSmooth[i] = s;
    levelSum += s;
    if (s >= bandPeak[i]) {
      bandPeak[i] = s;
      peakHold[i] = 0.35f;
    } else {
      peakHold[i] -= dt;
      if (peakHold[i] <= 0.0f) bandPeak[i] = std::max(bandPeak[i] - 0.9f * dt, s);
    }
  }
  frame.bass = bandAverage(20.0f, 250.0f);
  frame.mid = bandAverage(250.0f, 4000.0f);
  frame.high = bandAverage(4000.0f, 20000.0f);
  frame.level = levelSum / static_cast<float>(std::max<size_t>(n, 1));

  trackBeat(dt);

  // Loudness and dynamics on the unwindowed window.
  double sq = 0.0;
  for (float s : samples) sq += static_cast<double>(s) * s;
  const float r = std::max(
      static_cast<float>(10.0 * std::log10(sq / static_cast<double>(std::max<size_t>(samples.size(), 1)) + 1e-12)),
      -90.0f);
  rmsFast += followFactor(dt, 0.3f) * (r - rmsFast);
  rmsSlow += followFactor(dt, r > rmsSlow ? 2.0f : 8.0f) * (r - rmsSlow);
  const float diff = rmsFast - rmsSlow;
  frame.dynamics = clamp01((diff + 9.0f) / 12.0f);

  if (diff < -4.0f || sinceBeat > 2.0f) quietTime += dt;
  else quietTime = std::max(quietTime - 0.5f * dt, 0.0f);
  sinceDrop += dt;
  frame.drop = false;
  if (frame.beat && quietTime > 3.0f && sinceDrop > 8.0f && diff > -3.0f) {
    frame.drop = true;
    quietTime = 0.0f;
    sinceDrop = 0.0f;
  }

  captureWaveform(dt);

  if (maxDb < -70.0f) silenceTime += dt;
  else silenceTime = 0.0f;

  frame.section = sections.update(bandAbsolute, frame.drop, maxDb >= -70.0f, dt);

  frame.bands = bandSmooth;
  frame.peaks = bandPeak;
  frame.waveform = std::span<const float>(waveformPoints, kWaveformPoints);
  frame.silence = silenceTime > 3.0f;
  return frame;
}

float AudioAnalyzer::bandAverage(float loHz, float hiHz) const {
  float sum = 0.0f;
  int count = 0;
  for (size_t i = 0; i < bandCentre.size(); ++i) {
    if (bandCentre[i] >= loHz && bandCentre[i] < hiHz) {
      sum += bandSmooth[i];
      ++count;
    }
  }
  return count ? sum / static_cast<float>(count) : 0.0f;
}

// [SECTION] Beat tracking

void AudioAnalyzer::trackBeat(float dt) {
  // Bass onsets: the positive change of the kick bands against the running
  // statistics of that change.
  float flux = 0.0f, bassLevel = 0.0f;
  int count = 0;
  for (size_t i = 0; i < bandCentre.size(); ++i) {
    if (bandCentre[i] >= 40.0f && bandCentre[i] <= 180.0f) {
      flux += std::max(bandLevel[i] - bandPrevious[i], 0.0f);
      bassLevel += bandLevel[i];
      ++count;
    }
  }
  if (count) {
    flux /= static_cast<float>(count);
    bassLevel /= static_cast<float>(count);
  }
  std::copy(bandLevel.begin(), bandLevel.end(), bandPrevious.begin());

  const float a = followFactor(dt, 0.6f);
  const float m = fluxMean;
  fluxMean = m + (flux - m) * a;
  fluxVariance += ((flux - m) * (flux - m) - fluxVariance) * a;

  sinceBeat += dt;
  frame.beat = false;
  if (flux > fluxMean + 1.5f * std::sqrt(fluxVariance) + 0.015f && sinceBeat > 0.28f && bassLevel > 0.25f) {
    frame.beat = true;
    if (sinceBeat > 0.3f && sinceBeat < 1.5f) {
      intervals[intervalNext] = sinceBeat;
      intervalNext = (intervalNext + 1) % 12;
      intervalCount = std::min<uint64_t>(intervalCount + 1, 12);
    }
    sinceBeat = 0.0f;
    pulse = 1.0f;
  }
  pulse *= std::exp(-dt / 0.18f);

  if (intervalCount >= 4) {
    float sorted[12];
    std::copy(intervals, intervals + intervalCount, sorted);
    const uint64_t rank = intervalCount / 2;  // the upper median for even counts
    std::nth_element(sorted, sorted + rank, sorted + intervalCount);
    const float t = 60.0f / sorted[rank];
    tempo = tempo == 0.0f ? t : tempo + (t - tempo) * 0.2f;
  }
  if (sinceBeat > 4.0f) {
    intervalCount = 0;
    tempo = 0.0f;
  }
  frame.beatPulse = pulse;
  frame.bpm = tempo;
}

// [SECTION] Oscilloscope trace

void AudioAnalyzer::captureWaveform(float dt) {
  // Trigger on a rising zero crossing so that a steady tone stands still.
  const size_t count = samples.size();
  size_t start = count - 1024;
  const size_t lowerBound = count - 1024 > 1024 ? count - 2048 : 1;
  for (size_t i = start; i > lowerBound; --i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      start = i;
      break;
    }
  }
  float m = 0.0f;
  for (int j = 0; j < kWaveformPoints; ++j) {
    const float p = (samples[start + 2 * j] + samples[start + 2 * j + 1]) * 0.5f;
    waveformPoints[j] = p;
    m = std::max(m, std::fabs(p));
  }
  waveScale = std::max({m, waveScale * std::exp(-dt / 0.8f), 0.02f});
  const float scale = partner && partner->waveScale > waveScale ? partner->waveScale : waveScale;
  for (float& p : waveformPoints) {
    const float q = std::clamp(p / scale, -1.0f, 1.0f);
    p = std::copysign(std::pow(std::fabs(q), 0.7f), q) * 0.9f;
  }
}

AnalyzerConfig analyzerConfigFor(const Settings& settings, int32_t sampleRate) {
  AnalyzerConfig config;
  config.bandCount = settings.band_count;
  config.sensitivityDb = settings.sensitivity_db;
  config.smoothing = settings.smoothing;
  config.autoGain = settings.auto_gain;
  config.sampleRate = sampleRate;
  return config;
}

}  // namespace quor
