// One frame's analysis of a sample ring: the record that the renderer, the
// interface, the director, the room light, the remote control and the video
// export read. The spans point into the producing analyser and stay valid
// until its next process call or band re-layout; copy what you keep.
#pragma once

#include <span>

#include "audio/SectionAnalysis.h"

namespace quor {

inline constexpr int kWaveformPoints = 512;

struct AnalysisFrame {
  std::span<const float> bands;     // smoothed band levels 0..1, lowest first
  std::span<const float> peaks;     // falling peak per band, never below its band
  std::span<const float> waveform;  // 512 points -0.9..0.9 of the newest 1024 samples
  float level = 0.0f;               // mean of all bands
  float bass = 0.0f;                // bands centred in [20, 250) Hz
  float mid = 0.0f;                 // [250, 4000) Hz
  float high = 0.0f;                // [4000, 20000) Hz
  float beatPulse = 0.0f;           // 1 at a beat, decaying with 0.18 s
  bool beat = false;                // a beat in this frame
  float bpm = 0.0f;                 // 0 while unknown
  float dynamics = 0.5f;            // 0 breakdown .. 1 full force
  bool drop = false;                // full force returned after a breakdown, this frame
  bool silence = true;              // every band below -70 dB for more than 3 s
  SectionState section;
};

}  // namespace quor
