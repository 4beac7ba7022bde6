/*
 * Computes the demo tune one frame at a time and feeds it to the sample buffer at real-time pace.
 * The position in the tune is derived from the frame counter alone, while oscillator phases,
 * filter memory and the noise generator carry over from frame to frame. A synth can therefore not
 * jump to a position: it has to be run from frame 0. The thread owns its synth, fills one block
 * per round and sleeps until the block's deadline.
 */
#include "audio/DemoSignal.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/SampleBuffer.h"

namespace quor {

namespace {

constexpr float kTwoPi = 6.2831855f;

// Chord voices and bass root per bar of the four-bar loop, in Hz.
constexpr float kChordVoices[4][3] = {
    {220.0f, 261.63f, 329.63f},
    {220.0f, 261.63f, 329.63f},
    {174.61f, 220.0f, 261.63f},
    {196.0f, 246.94f, 293.66f},
};
// Each root lies two octaves below the first voice of its chord, as 220 / 4 = 55.
constexpr float kBassRoot[4] = {55.0f, 55.0f, 43.65f, 49.0f};

inline double fracd(double x) { return x - std::floor(x); }
inline float fracf(float x) { return x - std::floor(x); }

}  // namespace

DemoFrame DemoSynth::next() {
  // Derived from the counter in double instead of being summed up, so rounding errors do not build
  // up.
  const double t = static_cast<double>(frameIndex) / 48000.0;
  frameIndex += 1;

  const double beats = 2.0 * t;
  const double bars = beats * 0.25;
  const uint64_t barIndex = static_cast<uint64_t>(bars);
  const unsigned chord = static_cast<unsigned>(barIndex % 4);
  // A cycle has 16 bars of 2 seconds each; bars 12 to 15 are the break without drums and bass.
  const bool drums = barIndex % 16 < 12;

  // Runs from 0 to 1 over the four break bars: at the start of bar 14, (14 - 0 - 12) * 0.25 = 0.5.
  const float ramp = drums ? 0.0f : static_cast<float>((bars - std::floor(beats / 64.0) * 16.0 - 12.0) * 0.25);

  const float beatFraction = static_cast<float>(fracd(beats));
  const unsigned beatIndex = static_cast<unsigned>(static_cast<uint64_t>(beats) % 4);
  const float s = beatFraction * 0.5f;  // seconds since the beat

  // Kick: a falling sine, restarted at every beat at its top pitch.
  const float pitch = std::exp(-28.0f * s) * 95.0f + 45.0f;
  // The fraction drops only when a new beat begins. The comparison has to come before
  // lastBeatFraction is overwritten.
  if (lastBeatFraction > beatFraction) kickPhase = 0.0f;
  lastBeatFraction = beatFraction;
  kickPhase += pitch * kTwoPi / 48000.0f;
  const float kick = drums ? std::exp(-7.0f * s) * std::sin(kickPhase) * 0.9f : 0.0f;

  // Xorshift steps on every frame, even when no voice uses the noise. The state must not be 0, or
  // it would stay 0 for good.
  rng ^= rng << 13;
  rng ^= rng >> 17;
  rng ^= rng << 5;
  const float noise = static_cast<float>(rng) * 4.6566128730773926e-10f - 1.0f;  // 2^-31

  const float snare = drums && (beatIndex == 1 || beatIndex == 3)
                          ? (std::sin(1162.3893f * s) * 0.25f + noise * 0.45f) * std::exp(-20.0f * s)
                          : 0.0f;

  const float eighthFraction = static_cast<float>(fracd(2.0 * beats));
  // The difference of neighbouring noise values weakens the low frequencies, which leaves a hiss
  // for hat and riser.
  const float high = noise - lastNoise;
  lastNoise = noise;
  const float hat = drums ? std::exp(-eighthFraction * 0.25f * 70.0f) * high * 0.16f : 0.0f;
  const float riser = drums ? 0.0f : high * ramp * ramp * 0.35f;

  // Phase and low-pass keep running through the break, so the bass returns without a restart.
  bassPhase = fracf(bassPhase + kBassRoot[chord] / 48000.0f);
  const float saw = 2.0f * bassPhase - 1.0f;
  bassLowpass += (saw - bassLowpass) * 0.04f;
  const float bass = drums ? std::exp(-eighthFraction * 2.5f) * bassLowpass * 0.55f : 0.0f;

  float padSum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    // Wrapping to 0..1 keeps the float phase precise, and a chord change alters only the speed, so
    // the wave does not jump.
    padPhase[k] = fracf(padPhase[k] + kChordVoices[chord][k] * 1.002f / 48000.0f);
    padSum += std::sin(kTwoPi * padPhase[k]);
  }
  const float pad = (std::sin(static_cast<float>(t) * 0.7f) * 0.25f + 0.75f) * 0.045f * padSum;

  const double x = 4.0 * beats;
  // Sixteenth notes in groups of six: three chord voices one octave up, then the same two octaves
  // up. Step 4 of the first chord plays 4 * 261.63 = 1046.52 Hz.
  const unsigned step = static_cast<unsigned>(static_cast<uint64_t>(x) % 6);
  const float stepFraction = static_cast<float>(fracd(x));
  const float multiplier = step < 3 ? 2.0f : 4.0f;
  arpPhase = fracf(arpPhase + multiplier * kChordVoices[chord][step % 3] / 48000.0f);
  const float triangle = 1.0f - std::fabs(arpPhase - 0.5f) * 4.0f;
  const float arp = triangle * std::exp(-stepFraction * 5.0f) * 0.07f;

  const float g = drums ? 1.0f : 2.2f;
  const float core = snare + kick + bass + g * pad + riser;
  voices = {kick, snare, hat, bass, pad, riser, arp};

  DemoFrame f;
  f.mono = std::tanh((core + hat + arp) * 0.9f);
  // Hat and arp lean to opposite sides with weights that average 1, as in mono. tanh keeps the sum
  // within -1..1.
  f.left = std::tanh((hat * 0.6f + core + arp * 1.4f) * 0.9f);
  f.right = std::tanh((hat * 1.4f + core + arp * 0.6f) * 0.9f);
  return f;
}

void demoSignalThread(std::stop_token stop, SampleBuffer& source) {
  source.sampleRate.store(kDemoSampleRate, std::memory_order_relaxed);
  source.setSourceName("Demo-Signal");
  // Stored last with release order, so a reader that sees Running with acquire also sees the
  // sample rate.
  source.sourceState.store(SampleSourceState::Running, std::memory_order_release);

  DemoSynth synth;
  float mono[kDemoBlockFrames], left[kDemoBlockFrames], right[kDemoBlockFrames];
  auto deadline = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    // A stop is noticed only between blocks, so a started block is still published in full to all
    // three rings.
    for (int i = 0; i < kDemoBlockFrames; ++i) {
      const DemoFrame f = synth.next();
      mono[i] = f.mono;
      left[i] = f.left;
      right[i] = f.right;
    }
    source.mono.publish(mono, kDemoBlockFrames);
    source.left.publish(left, kDemoBlockFrames);
    source.right.publish(right, kDemoBlockFrames);
    source.stereoSource.store(true, std::memory_order_relaxed);
    // The deadline advances by exactly one block, so the average rate is
    // 48000 frames per second and a late thread catches up back to back.
    deadline += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(deadline);
  }
}

}  // namespace quor
