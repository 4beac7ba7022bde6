// The voice follower for the microphone layer: separates the speaker's or
// singer's voice from the music the microphone also hears, and yields a
// level, a syllable pulse, a pitch position and a presence value. Main thread.
#pragma once

#include <span>

namespace quor {

class VoiceDetector {
 public:
  // micLevel, musicLevel: RMS of the newest 2048 samples of the microphone
  // and of the music source; voiceBands: the voice analyser's bands.
  const VoiceDetector& update(float micLevel, float musicLevel, std::span<const float> voiceBands, float dt);

  float level = 0.0f;          // 0..1
  float syllablePulse = 0.0f;  // 1 at a syllable onset, decaying
  float pitch = 0.5f;          // spectral position 0..1
  float presence = 0.0f;       // 0..1, someone is speaking or singing

  bool floorSeeded = false;
  bool ratioSeeded = false;
  float noiseFloor = 0.0f;
  float echoRatio = 0.0f;
  float autoPeak = 0.001f;
  float levelSlow = 0.0f;
};

}  // namespace quor
