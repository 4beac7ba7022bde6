// The analysis of one sample ring: every hop of 512 new samples, the 2048
// samples up to it become log-spaced band levels with automatic gain, smoothing and falling peaks;
// level, bass, mid and high; beats, pulse and tempo; dynamics and drops; a
// triggered 512-point oscilloscope trace; a silence flag; and the song
// sections. Synchronous on the calling thread; nothing is allocated per frame
// once the bands are laid out.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/AnalysisFrame.h"
#include "audio/Fft.h"
#include "audio/SectionAnalysis.h"

namespace quor {

struct SampleRing;

inline constexpr int kAnalysisWindow = 2048;
// The analysis steps through the samples that came in since the last call in
// hops of this many, whatever the frame rate: a beat detector that saw one
// window per frame would miss most kicks at a few frames a second.
inline constexpr uint64_t kAnalysisHop = 512;

struct AnalyzerConfig {
  int32_t bandCount = 96;      // below 1 counts as 1
  float minHz = 30.0f;         // lower edge of the first band
  float maxHz = 16000.0f;      // upper edge of the last band, at most 0.475 x rate
  float sensitivityDb = 0.0f;  // raises all band levels
  float smoothing = 0.55f;     // 0..1, sets the fall time of the bands
  bool autoGain = true;        // follow the loudest band instead of a fixed reference
  int32_t sampleRate = 48000;  // 0 means 48000
};

struct Settings;
// The configuration the user's settings give at a sample rate: the live
// analysis and the video export analyse alike.
AnalyzerConfig analyzerConfigFor(const Settings& settings, int32_t sampleRate);

class AudioAnalyzer {
 public:
  AudioAnalyzer();

  // Called every frame; re-lays the bands (zeroing the per-band state) only
  // when the band count, rate or frequency range changed.
  void configure(const AnalyzerConfig& config);
  const AnalyzerConfig& configuration() const { return config; }

  // Analyses each whole hop of samples written since the last call (the
  // first call, or one on another ring, the newest window once); `beat` and
  // `drop` tell whether any of them had one. A call without a new hop keeps
  // the last frame, unless the ring has been still for a while: then the
  // newest window is analysed with the time that passed, so that silence and
  // the decays go on when a source stops delivering. `dt` is that frame time.
  const AnalysisFrame& process(const SampleRing& ring, float dt);
  // The music window plus the microphone's, sample by sample.
  const AnalysisFrame& processMixed(const SampleRing& music, const SampleRing& mic, float dt);
  // The frame algorithm on the current sample window.
  const AnalysisFrame& analyze(float dt);

  const AnalysisFrame& lastFrame() const { return frame; }
  std::span<const float> bandCentres() const { return bandCentre; }
  float waveformScale() const { return waveScale; }

  // The other channel of a stereo pair (not owned): the pair shares the
  // higher gain reference and the larger waveform scale.
  AudioAnalyzer* partner = nullptr;

 private:
  struct BandEdge {
    float lo;
    float hi;
  };

  void layoutBands();
  const AnalysisFrame& processHops(const SampleRing& music, const SampleRing* mic, float dt);
  void readWindow(const SampleRing& music, const SampleRing* mic, uint64_t end, uint64_t musicWritten);
  void trackBeat(float dt);
  void captureWaveform(float dt);
  float bandAverage(float loHz, float hiHz) const;

  AnalyzerConfig config;
  bool laidOut = false;
  const SampleRing* hopRing = nullptr;  // the ring the hops follow
  uint64_t hopEnd = 0;                  // the sample number the last hop ended at
  float sinceStep = 0.0f;               // frame time since the last analysed step
  Fft fft;
  std::vector<float> samples;
  std::vector<float> micSamples;
  std::vector<float> window;
  std::vector<float> windowed;
  std::vector<std::complex<float>> spectrum;
  std::vector<float> binMagnitude;  // |X| x windowGain per bin (0 dB = full-scale sine)
  std::vector<BandEdge> bandEdges;
  std::vector<float> bandTilt;
  std::vector<float> bandCentre;
  std::vector<float> bandLevel;
  std::vector<float> bandAbsolute;
  std::vector<float> bandPrevious;
  std::vector<float> bandSmooth;
  std::vector<float> bandPeak;
  std::vector<float> peakHold;
  float waveformPoints[kWaveformPoints] = {};
  float windowGain = 1.0f;
  float gainReference = -20.0f;
  float waveScale = 0.1f;
  float fluxMean = 0.0f;
  float fluxVariance = 0.0f;
  float sinceBeat = 10.0f;
  float pulse = 0.0f;
  float intervals[12] = {};
  uint64_t intervalCount = 0;
  uint64_t intervalNext = 0;
  float tempo = 0.0f;
  float silenceTime = 10.0f;
  float rmsFast = -60.0f;
  float rmsSlow = -60.0f;
  float quietTime = 0.0f;
  float sinceDrop = 100.0f;
  SectionAnalyzer sections;
  AnalysisFrame frame;
};

}  // namespace quor
