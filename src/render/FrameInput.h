// What the frame loop (or a video export) hands the renderer each frame.
// Read only; passed by reference and valid for the one renderFrame call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "app/base/Settings.h"
#include "audio/AnalysisFrame.h"
#include "app/base/Color.h"

namespace quor {

// The mouse view as the picture sees it.
struct ViewAngles {
  float yaw = 0.0f;
  float pitch = 0.0f;
  float zoom = 1.0f;
};

// The microphone's voice as the voice layer draws it.
struct VoiceFrame {
  float level = 0.0f;
  float syllablePulse = 0.0f;
  float pitch = 0.5f;
  float presence = 0.0f;
  std::span<const float> bands;  // voice analyser's bands of the speech range (32)
};

struct FrameInput {
  FrameInput(const AnalysisFrame& a, const Settings& s) : analysis(a), settings(s) {}

  const AnalysisFrame& analysis;
  const Settings& settings;
  ViewAngles view;
  float time = 0.0f;  // seconds since start
  float dt = 0.0f;    // seconds since the previous frame
  std::uint32_t coverTexture = 0;  // 0 = no cover
  float coverAspect = 1.0f;        // width / height
  std::array<Color3, 3> coverPalette{};
  bool coverChanged = false;       // a new cover arrived in this frame
  std::optional<VoiceFrame> voice;  // none while the voice layer is off
  std::optional<std::pair<AnalysisFrame, AnalysisFrame>> stereo;  // left, right; none when off
  float brightness = 1.0f;          // sleep timer and sunrise
};

}  // namespace quor
