// Turing-Muster: Gray-Scott reaction-diffusion on a wrap-around grid of 360
// rows. The music picks one of six feed/kill presets, plants seeds on kicks
// and sets the number of steps per frame. Owned by the Renderer; update is
// called once per frame while the mode is current, with the scene target
// bound, and overwrites the whole picture. Main (GL) thread only.
#pragma once

#include <glad/gl.h>

#include <array>
#include <cstdint>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/modes/GridSupport.h"

namespace quor {

inline constexpr int kTuringRows = 360;
inline constexpr std::array<std::array<float, 2>, 6> kTuringPresets{{
    {0.0545f, 0.062f}, {0.0367f, 0.0649f}, {0.029f, 0.057f},
    {0.078f, 0.061f},  {0.03f, 0.0625f},   {0.039f, 0.058f}}};

class TuringSim {
 public:
  bool init();
  void update(const AnalysisFrame& analysis, float dt, GLuint framebuffer, int width, int height);
  // Raised by the renderer at every mode change: the next update reseeds.
  void requestRestart() { reset = true; }

  // Runs `steps` reaction steps on the field at its size; `noise` scales
  // the local drift of feed and kill (1 in the mode). Seeds act in the
  // first step only. Leaves the caller's framebuffer and viewport.
  void stepField(int steps, float noise);
  // Steps per frame for a clamped frame time h and a level.
  static int stepsFor(float h, float level);

  GlProgram stepProgram;
  GlProgram displayProgram;
  PingPong field;  // RG32F: red substance A, green substance B
  bool reset = true;
  float time = 0.0f;
  float feed = 0.0545f, kill = 0.062f;
  std::int32_t preset = 0;
  float presetTime = 0.0f;
  float pulse = 0.0f;
  ModeRandom rng{0x5EEDu};
  std::array<std::array<float, 4>, 8> seeds{};
  std::int32_t seedCount = 0;

 private:
  void plantSeed(float x, float y, float radius);
};

}  // namespace quor
