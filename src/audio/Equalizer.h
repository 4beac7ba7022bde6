// The player's ten-band graphic equaliser: one peaking filter per octave
// from 31.25 Hz to 16 kHz. The main thread sets the gains; the audio thread
// notices the change counter and recomputes coefficients and an
// anti-clipping pre-gain before its next block. The response function is
// the same one the settings window draws its curve with.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace quor {

inline constexpr int kEqBands = 10;
inline constexpr int kEqMaxChannels = 8;
inline constexpr float kEqBandCentres[kEqBands] = {31.25f, 62.5f, 125.0f, 250.0f, 500.0f,
                                                   1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};
inline constexpr float kEqMaxGainDb = 12.0f;
// Bands whose gain is within this of 0 dB are skipped.
inline constexpr float kEqFlatDb = 0.05f;

struct EqSettings {
  std::array<float, kEqBands> gains{};  // dB
  bool enabled = false;
};

// {b0, b1, b2, a1, a2}, normalised so that a0 = 1.
using BiquadCoefficients = std::array<float, 5>;

// Audio-EQ-cookbook peaking filter with Q = 1.41; the centre is held below
// 0.45 × the rate. Single precision throughout.
BiquadCoefficients peakingBiquad(float centreHz, float gainDb, float sampleRate);

// The summed response in dB of the bands with |gain| > 0.05 dB at frequency f.
float equalizerResponseDb(const std::array<float, kEqBands>& gains, float frequencyHz, float sampleRate);

class Equalizer {
 public:
  Equalizer();

  // Main thread: gains clamped to ±12 dB. The counter is raised last, so
  // the audio thread always sees a complete set.
  void setGains(const EqSettings& settings);
  void setGains(const std::array<float, kEqBands>& gains, bool enabled);

  // Audio thread, in place on interleaved samples.
  void process(float* samples, uint64_t frames, uint32_t channels, uint32_t sampleRate);
  // Audio thread: recomputes coefficients and pre-gain for the rate.
  void update(uint32_t sampleRate);

  // For inspection (audio thread or a test driving process itself).
  bool active() const { return active_; }
  float preGain() const { return preGain_; }
  float gain(int band) const { return gains_[band].load(std::memory_order_relaxed); }
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

 private:
  std::atomic<float> gains_[kEqBands];
  std::atomic<bool> enabled_{false};
  std::atomic<uint32_t> changeCounter_{1};
  uint32_t appliedCounter_ = 0;
  uint32_t sampleRate_ = 0;
  bool active_ = false;
  float preGain_ = 1.0f;
  std::array<float, kEqBands> appliedGains_{};
  BiquadCoefficients coefficients_[kEqBands];
  float state_[kEqBands][kEqMaxChannels][2] = {};
};

}  // namespace quor
