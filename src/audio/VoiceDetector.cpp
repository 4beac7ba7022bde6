#include "audio/VoiceDetector.h"

#include <algorithm>
#include <cmath>

namespace quor {

namespace {

inline void follow(float& value, float target, float tau, float dt) {
  value += (1.0f - std::exp(-dt / tau)) * (target - value);
}

}  // namespace

const VoiceDetector& VoiceDetector::update(float micLevel, float musicLevel, std::span<const float> voiceBands,
                                           float dt) {
  dt = std::isfinite(dt) ? std::clamp(dt, 0.0f, 0.25f) : 0.0f;
  // A broken level reading is silence, never a NaN in the followers.
  if (!std::isfinite(micLevel) || micLevel < 0.0f) micLevel = 0.0f;
  if (!std::isfinite(musicLevel) || musicLevel < 0.0f) musicLevel = 0.0f;

  // The floor drops fast and rises slowly, so it tracks the room's noise
  // rather than the voice.
  if (!floorSeeded) {
    noiseFloor = micLevel;
    floorSeeded = true;
  }
  follow(noiseFloor, micLevel, micLevel < noiseFloor ? 0.3f : 20.0f, dt);

  // How much of the music the microphone picks up.
  if (musicLevel > 0.001f) {
    const float r = micLevel / musicLevel;
    if (!ratioSeeded) {
      echoRatio = r;
      ratioSeeded = true;
    }
    follow(echoRatio, r, r < echoRatio ? 0.5f : 15.0f, dt);
  }

  const float echo = ratioSeeded ? echoRatio * 1.4f * musicLevel : 0.0f;
  const float voice = std::max(micLevel - std::max(1.8f * noiseFloor, echo), 0.0f);
  const bool speaking = voice > 0.0002f;

  autoPeak = std::max({voice, autoPeak * std::exp(-dt / 8.0f), 0.001f});
  const float target = speaking ? std::min(voice / autoPeak, 1.0f) : 0.0f;
  follow(level, target, target > level ? 0.03f : 0.15f, dt);

  follow(levelSlow, level, 0.12f, dt);
  if (level - levelSlow > 0.18f && syllablePulse < 0.4f) syllablePulse = 1.0f;
  syllablePulse *= std::exp(-dt / 0.3f);

  if (speaking) follow(presence, 1.0f, 0.12f, dt);
  else follow(presence, 0.0f, 1.2f, dt);

  const size_t n = voiceBands.size();
  float s = 0.0f, w = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const float v = std::isfinite(voiceBands[i]) ? voiceBands[i] : 0.0f;
    s += v;
    w += static_cast<float>(i) * v;
  }
  if (speaking && s > 0.0001f && n > 1) follow(pitch, w / s / static_cast<float>(n - 1), 0.2f, dt);
  return *this;
}

}  // namespace quor
