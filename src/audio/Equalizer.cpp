/*
 * Runs audio through a chain of peaking filters, one per band, and lowers the result so that
 * boosts do not raise the level past the input's peak response. Settings arrive through atomics
 * and a change counter; process() compares the counter at the start of a block and has update()
 * recompute everything when it or the sample rate differs. Filter memory lives per band and
 * channel and links one block to the next. The response function uses the same coefficients, so it
 * describes what the filters do.
 */
#include "audio/Equalizer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace quor {

// Returns b0, b1, b2, a1, a2, all divided by a0. At the centre the gain is a squared: +6 dB gives
// a = 1.41 and a factor of about 2. At 0 dB numerator and denominator are equal and the filter
// changes nothing.
BiquadCoefficients peakingBiquad(float centreHz, float gainDb, float sampleRate) {
  const float a = std::pow(10.0f, gainDb / 40.0f);
  // Keeps the centre below half the sample rate: 16000 Hz at a rate of 22050 becomes 9922.5 Hz.
  const float f = std::min(centreHz, 0.45f * sampleRate);
  const float w = 2.0f * std::numbers::pi_v<float> * f / sampleRate;
  const float alpha = std::sin(w) / 2.82f;
  const float a0 = 1.0f + alpha / a;
  const float c = -2.0f * std::cos(w) / a0;
  return {(1.0f + alpha * a) / a0, c, (1.0f - alpha * a) / a0, c, (1.0f - alpha / a) / a0};
}

float equalizerResponseDb(const std::array<float, kEqBands>& gains, float frequencyHz, float sampleRate) {
  const float w = 2.0f * std::numbers::pi_v<float> * frequencyHz / sampleRate;
  const std::complex<float> z1 = std::polar(1.0f, -w);
  const std::complex<float> z2 = z1 * z1;
  float db = 0.0f;
  for (int b = 0; b < kEqBands; ++b) {
    if (std::fabs(gains[b]) <= kEqFlatDb) continue;
    BiquadCoefficients k = peakingBiquad(kEqBandCentres[b], gains[b], sampleRate);
    // The transfer function on the unit circle. Filters in series multiply, so their decibels add
    // up; the floor of 1e-6 avoids the logarithm of 0.
    std::complex<float> h = (k[0] + k[1] * z1 + k[2] * z2) / (1.0f + k[3] * z1 + k[4] * z2);
    db += 20.0f * std::log10(std::max(std::abs(h), 1e-6f));
  }
  return db;
}

Equalizer::Equalizer() {
  for (auto& g : gains_) g.store(0.0f, std::memory_order_relaxed);
  for (auto& k : coefficients_) k = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

void Equalizer::setGains(const std::array<float, kEqBands>& gains, bool enabled) {
  for (int b = 0; b < kEqBands; ++b) {
    // NaN has to be caught separately, because clamp would let it through.
    float g = std::isfinite(gains[b]) ? std::clamp(gains[b], -kEqMaxGainDb, kEqMaxGainDb) : 0.0f;
    gains_[b].store(g, std::memory_order_relaxed);
  }
  enabled_.store(enabled, std::memory_order_relaxed);
  // Raised last with release order, so that whoever sees the new count also sees the gains and the
  // switch stored before it.
  changeCounter_.fetch_add(1, std::memory_order_release);
}

void Equalizer::setGains(const EqSettings& settings) { setGains(settings.gains, settings.enabled); }

void Equalizer::update(uint32_t sampleRate) {
  // Read before the gains. If setGains runs in between, the counter differs again at the next
  // block and the update is repeated.
  appliedCounter_ = changeCounter_.load(std::memory_order_acquire);
  sampleRate_ = sampleRate;
  const float fs = float(sampleRate);
  bool any = false;
  float largest = 0.0f;
  for (int b = 0; b < kEqBands; ++b) {
    float g = gains_[b].load(std::memory_order_relaxed);
    appliedGains_[b] = g;
    coefficients_[b] = peakingBiquad(kEqBandCentres[b], g, fs);
    if (std::fabs(g) > kEqFlatDb) any = true;
    largest = std::max(largest, g);
  }
  const bool wasActive = active_;
  active_ = enabled_.load(std::memory_order_relaxed) && any;
  // Clears leftovers from an earlier active phase. While the equalizer stays active the memory is
  // kept, so a gain change does not interrupt the sound.
  if (active_ && !wasActive) std::memset(state_, 0, sizeof(state_));
  preGain_ = 1.0f;
  if (active_) {
    float peak = largest;
    // Neighbouring boosts overlap and can exceed the largest single gain, so the summed curve is
    // sampled in steps of 6 percent. A peak of 6 dB gives a pre-gain of about 0.5; cuts alone
    // leave it at 1.
    for (float f = 20.0f; f < 20000.0f; f *= 1.06f) peak = std::max(peak, equalizerResponseDb(appliedGains_, f, fs));
    if (peak > 0.0f) preGain_ = std::pow(10.0f, -peak / 20.0f);
  }
}

void Equalizer::process(float* x, uint64_t frames, uint32_t channels, uint32_t sampleRate) {
  if (appliedCounter_ != changeCounter_.load(std::memory_order_acquire) || sampleRate != sampleRate_)
    update(sampleRate);
  // Leaves the samples untouched when switched off or flat in all bands.
  if (!active_ || channels == 0) return;
  const uint32_t nc = std::min<uint32_t>(channels, kEqMaxChannels);
  for (int b = 0; b < kEqBands; ++b) {
    if (std::fabs(appliedGains_[b]) <= kEqFlatDb) continue;
    const float b0 = coefficients_[b][0], b1 = coefficients_[b][1], b2 = coefficients_[b][2];
    const float a1 = coefficients_[b][3], a2 = coefficients_[b][4];
    for (uint32_t c = 0; c < nc; ++c) {
      // Held in locals during the loop and written back after it, so the next block continues
      // seamlessly.
      float z1 = state_[b][c][0], z2 = state_[b][c][1];
      float* p = x + c;
      uint64_t i = 0;
      // Four frames per round: the loop-carried dependency stays the same,
      // but the loads and stores of neighbours overlap.
      for (; i + 4 <= frames; i += 4) {
        for (int u = 0; u < 4; ++u) {
          float in = p[(i + u) * channels];
          float y = b0 * in + z1;
          // z1 needs the old z2, so it must be updated first.
          z1 = b1 * in - a1 * y + z2;
          z2 = b2 * in - a2 * y;
          p[(i + u) * channels] = y;
        }
      }
      for (; i < frames; ++i) {
        float in = p[i * channels];
        float y = b0 * in + z1;
        z1 = b1 * in - a1 * y + z2;
        z2 = b2 * in - a2 * y;
        p[i * channels] = y;
      }
      // Decaying memory would otherwise turn denormal and slow every sample.
      if (std::fabs(z1) < 1e-20f) z1 = 0.0f;
      if (std::fabs(z2) < 1e-20f) z2 = 0.0f;
      state_[b][c][0] = z1;
      state_[b][c][1] = z2;
    }
  }
  for (uint64_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < nc; ++c) x[i * channels + c] *= preGain_;
}

}  // namespace quor
