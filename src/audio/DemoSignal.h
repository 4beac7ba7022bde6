// The built-in demo track: a short looping electronic tune at 48 kHz
// (120 BPM, A minor - A minor - F - G, twelve bars with drums and bass, then a
// four-bar break with a swelling pad and a noise riser), synthesised sample by
// sample. Fully deterministic: the same frame number always gives the same
// sample, and every start begins at frame 0 with the same noise.
#pragma once

#include <cstdint>
#include <stop_token>

namespace quor {

struct SampleBuffer;

struct DemoFrame {
  float mono = 0.0f;
  float left = 0.0f;
  float right = 0.0f;
};

// The instruments of the last frame before mixing (for inspection).
struct DemoVoices {
  float kick = 0.0f;
  float snare = 0.0f;
  float hat = 0.0f;
  float bass = 0.0f;
  float pad = 0.0f;
  float riser = 0.0f;
  float arp = 0.0f;
};

struct DemoSynth {
  uint64_t frameIndex = 0;
  uint32_t rng = 0x12345678u;
  float kickPhase = 0.0f;  // radians, reset at each beat
  float lastBeatFraction = 0.0f;
  float lastNoise = 0.0f;
  float bassPhase = 0.0f;  // cycles
  float bassLowpass = 0.0f;
  float padPhase[3] = {0.0f, 0.0f, 0.0f};
  float arpPhase = 0.0f;
  DemoVoices voices;

  DemoFrame next();
};

inline constexpr int kDemoSampleRate = 48000;
inline constexpr int kDemoBlockFrames = 480;  // 10 ms

// The producer of the demo source: fills the three rings of the buffer in
// real time, one 480-frame block every 10 ms, until a stop is requested.
void demoSignalThread(std::stop_token stop, SampleBuffer& source);

}  // namespace quor
