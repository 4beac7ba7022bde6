// [SECTION] Decoding a stretch
// [SECTION] Silence gate
// [SECTION] Onset curves
// [SECTION] Tempo by autocorrelation
// [SECTION] Beat grid
// [SECTION] Transition plan

#include "audio/TrackEdge.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "audio/DecodeFile.h"
#include "audio/Fft.h"

namespace quor {

// [SECTION] Decoding a stretch

TrackEdge analyzeTrackEdge(const std::filesystem::path& path, double startSec, double lengthSec) {
  std::vector<float> mono;
  uint32_t rate = 0, channels = 0;
  const bool ok = decodeFile(
      path, rate, channels,
      [&](uint32_t r, uint32_t) {
        if (lengthSec > 0) mono.reserve(size_t(double(r) * lengthSec));
      },
      [&](const float* frames, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i) {
          float sum = 0.0f;
          for (uint32_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
          mono.push_back(sum / float(channels));
        }
        return true;
      },
      startSec, lengthSec);
  if (!ok || rate == 0 || mono.empty()) return {};
  TrackEdge edge = analyzeEdgeSamples(mono, rate);
  edge.windowStart = startSec;
  edge.valid = edge.soundEnd > 0.0;
  return edge;
}

std::pair<TrackEdge, TrackEdge> EdgeAnalysisTask(const std::filesystem::path& current, double currentStart,
                                                 const std::filesystem::path& next) {
  TrackEdge out = analyzeTrackEdge(current, currentStart, 45.0);
  TrackEdge in = analyzeTrackEdge(next, 0.0, 40.0);
  return {out, in};
}

void removeLocalMean(std::vector<float>& curve, double hopSeconds, size_t frames) {
  frames = std::min(frames, curve.size());
  if (frames == 0) return;
  const size_t w = std::max<size_t>(size_t(std::floor(0.2 / hopSeconds)), 1);
  std::vector<double> prefix(frames + 1, 0.0);
  for (size_t i = 0; i < frames; ++i) prefix[i + 1] = prefix[i] + curve[i];
  for (size_t i = 0; i < frames; ++i) {
    const size_t lo = i >= w ? i - w : 0;
    const size_t hi = std::min(i + w, frames - 1);
    const double mean = (prefix[hi + 1] - prefix[lo]) / double(hi - lo + 1);
    const double v = double(curve[i]) - mean;
    curve[i] = v > 0.0 ? float(v) : 0.0f;
  }
}

TrackEdge analyzeEdgeSamples(std::span<const float> samples, uint32_t sampleRate) {
  TrackEdge edge;
  const size_t n = samples.size();
  if (sampleRate == 0 || n < 4096) return edge;
  const double R = double(sampleRate);
  const size_t hop = size_t(std::lround(R * 512.0 / 44100.0));
  const double hopSec = double(hop) / R;
  const size_t frames = (n - 1024) / hop;

  // [SECTION] Silence gate
  // Blocks of one hop; about -50 dBFS RMS counts as sound. Sound only in the
  // last 1024 samples lies behind every analysis frame and does not count.
  const size_t blocks = n / hop;
  bool anyBelowFrames = false;
  size_t first = 0, last = 0;
  for (size_t i = 0; i < blocks; ++i) {
    double sum = 0.0;
    for (size_t k = 0; k < hop; ++k) {
      const double v = samples[i * hop + k];
      sum += v * v;
    }
    if (std::sqrt(sum / double(hop)) >= 0.00316) {
      if (i < frames && !anyBelowFrames) first = i, anyBelowFrames = true;
      last = i;
    }
  }
  if (!anyBelowFrames) return edge;
  edge.soundStart = double(first) * hopSec;
  edge.soundEnd = double(last + 1) * hopSec;

  // [SECTION] Onset curves
  // Spectral flux of log magnitudes up to 8 kHz, and the same below 150 Hz
  // where the kick drum lives.
  constexpr size_t kSize = 1024;
  Fft fft(kSize);
  std::vector<float> window(kSize);
  for (size_t k = 0; k < kSize; ++k)
    window[k] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * float(k) / float(kSize));
  const size_t maxBin = std::min<size_t>(size_t(std::floor(1024.0 * 8000.0 / R)), 512);
  const size_t lowBin = std::max<size_t>(size_t(std::floor(1024.0 * 150.0 / R)), 2);
  std::vector<float> previous(maxBin + 1, 0.0f);
  std::vector<float> all(frames, 0.0f), low(frames, 0.0f);
  std::vector<float> input(kSize);
  std::vector<std::complex<float>> spectrum(kSize / 2 + 1);
  for (size_t i = 0; i < frames; ++i) {
    const float* src = samples.data() + i * hop;
    for (size_t k = 0; k < kSize; ++k) input[k] = src[k] * window[k];
    fft.forward(input, spectrum);
    float a = 0.0f, l = 0.0f;
    for (size_t j = 1; j <= maxBin; ++j) {
      const float m = std::log1p(1000.0f * std::abs(spectrum[j]));
      const float d = std::max(m - previous[j], 0.0f);
      a += d;
      if (j <= lowBin) l += d;
      previous[j] = m;
    }
    if (i > 0) all[i] = a, low[i] = l;
  }
  removeLocalMean(all, hopSec, frames);
  removeLocalMean(low, hopSec, frames);
  double sumAll = 0.0, sumLow = 0.0;
  for (size_t i = 0; i < frames; ++i) sumAll += all[i], sumLow += low[i];
  const float scale = sumLow > 1e-9 ? float(sumAll / sumLow) : 0.0f;
  for (size_t i = 0; i < frames; ++i) {
    low[i] *= scale;
    all[i] += 2.0f * low[i];
  }
  const std::vector<float>& o = all;

  // [SECTION] Tempo by autocorrelation
  const size_t minLag = size_t(std::floor(60.0 / (hopSec * 180.0)));
  const size_t maxLag = size_t(std::ceil(60.0 / (hopSec * 70.0)));
  if (frames < 4 * maxLag || minLag < 1) return edge;
  std::vector<double> ac(maxLag + 2, 0.0);
  auto correlate = [&](size_t lag) {
    double sum = 0.0;
    for (size_t x = 0; x + lag < frames; ++x) sum += double(o[x]) * double(o[x + lag]);
    return sum / double(frames - lag);
  };
  ac[0] = correlate(0);
  for (size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) ac[lag] = correlate(lag);
  if (ac[0] <= 0.0) return edge;

  // A log-normal preference for 120 BPM, 0.7 octaves wide, settles between
  // a tempo and its half or double.
  size_t best = minLag;
  double bestScore = -1e300, mean = 0.0;
  for (size_t lag = minLag; lag <= maxLag; ++lag) {
    const double octaves = std::log2(60.0 / (double(lag) * hopSec) / 120.0) / 0.7;
    const double score = ac[lag] * std::exp(-0.5 * octaves * octaves);
    if (score > bestScore) bestScore = score, best = lag;
    mean += ac[lag];
  }
  mean /= double(maxLag - minLag + 1);
  double L = double(best);
  if (best > 0 && best + 1 < ac.size()) {
    const double a = ac[best - 1], b = ac[best], c = ac[best + 1];
    const double q = a - 2.0 * b + c;
    if (q < 0.0) L += std::clamp(0.5 * (a - c) / q, -0.5, 0.5);
  }
  edge.confidence = std::clamp((ac[best] - mean) / (ac[0] - mean + 1e-12) * 2.5, 0.0, 1.0);

  // [SECTION] Beat grid
  // Periods within ±1.5 % of the found lag and phases in quarter frames;
  // the grid whose beats collect the most onset energy wins.
  const bool lowHasEnergy = std::any_of(low.begin(), low.end(), [](float v) { return v > 0.0f; });
  const std::vector<float>& g = lowHasEnergy ? low : o;
  double bestGrid = -1.0, bestPhase = 0.0, bestPeriod = L;
  for (int step = 0; step <= 60; ++step) {
    const double P = L * (0.985 + 0.0005 * step);
    if (P <= 0.0) continue;
    for (double phase = 0.0; phase < P; phase += 0.25) {
      double score = 0.0;
      for (double x = phase; x + 1.0 < double(frames); x += P) {
        const size_t i0 = size_t(x);
        const double f = x - double(i0);
        score += double(g[i0]) * (1.0 - f) + double(g[i0 + 1]) * f;
      }
      if (score > bestGrid) bestGrid = score, bestPhase = phase, bestPeriod = P;
    }
  }
  edge.bpm = 60.0 / (bestPeriod * hopSec);
  // Frame i covers samples from i × hop; its centre is 512 samples later.
  edge.firstBeat = bestPhase * hopSec + 512.0 / R;
  const double beat = 60.0 / edge.bpm;
  while (edge.firstBeat - beat >= 0.0) edge.firstBeat -= beat;
  return edge;
}

// [SECTION] Transition plan

TransitionPlan planTransition(const TrackEdge& outEdge, double outDuration, const TrackEdge& inEdge,
                              double crossfadeSeconds, bool beatSync) {
  TransitionPlan plan;
  // The real end of the sound plus 50 ms, and 20 ms before the incoming sound.
  double end = outDuration;
  if (outEdge.valid && outEdge.soundEnd > 0.0)
    end = std::min(outEdge.windowStart + outEdge.soundEnd + 0.05, outDuration);
  const double inStart = inEdge.valid ? std::max(inEdge.windowStart + inEdge.soundStart - 0.02, 0.0) : 0.0;
  plan.incomingOffset = inStart;
  plan.fadeSeconds = std::clamp(crossfadeSeconds, 0.0, std::min(15.0, std::max(end / 2.0, 0.0)));
  plan.startAt = std::max(end - plan.fadeSeconds, 0.0);

  if (!beatSync || plan.fadeSeconds <= 0.0 || !outEdge.valid || !inEdge.valid || outEdge.bpm <= 0.0 ||
      inEdge.bpm <= 0.0 || outEdge.confidence < 0.3 || inEdge.confidence < 0.3 ||
      std::fabs(outEdge.bpm / inEdge.bpm - 1.0) > 0.04)
    return plan;
  // Whole bars of four beats, at least one.
  const double beat = 60.0 / outEdge.bpm;
  const double F = std::max(4.0 * std::round(plan.fadeSeconds / beat / 4.0), 4.0) * beat;
  if (F > end / 2.0) return plan;
  const double grid = outEdge.windowStart + outEdge.firstBeat;
  const double k = std::floor((end - F - grid) / beat);
  if (k < 0.0) return plan;
  plan.fadeSeconds = F;
  plan.startAt = grid + k * beat;
  const double inGrid = inEdge.windowStart + inEdge.firstBeat;
  const double inBeat = 60.0 / inEdge.bpm;
  // The earliest beat of the incoming grid at or after inStart. The grid's
  // reference beat usually lies before the sound (it is the first beat of
  // the stretch), so step forward to the sound as well as back towards it.
  double offset = inGrid;
  if (inGrid >= inStart) {
    offset -= std::floor((inGrid - inStart) / inBeat + 1e-9) * inBeat;
  } else {
    offset += std::ceil((inStart - inGrid) / inBeat - 1e-9) * inBeat;
  }
  plan.incomingOffset = std::max(offset, 0.0);
  plan.beatAligned = true;
  return plan;
}

}  // namespace quor
