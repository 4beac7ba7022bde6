// The LED picture of a WLED strip: eight music effects and an Auto choice
// that follows the song's sections, laid onto the strip in one of four
// directions, plus the Ambilight mapping of the picture's edge. Pure
// computation on the main thread; once the buffers have their size nothing
// allocates, and the random draws come from the engine's own generator so a
// run is reproducible frame by frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "nowplaying/CoverPalette.h"
#include "app/base/Color.h"

namespace quor {

struct AnalysisFrame;
struct Image;

// Values are the settings' integers (wled_effect).
enum class LedEffectId : int {
  Spectrum = 0,
  Pulse = 1,
  Wave = 2,
  Level = 3,
  Glitter = 4,
  Comet = 5,
  Fire = 6,
  Breathe = 7,
  Auto = 8,
};

// Values are the settings' integers (wled_direction).
enum class LedDirection : int {
  FromStart = 0,
  FromEnd = 1,
  FromMiddle = 2,
  FromBothEnds = 3,
};

struct LedEffectParams {
  int effect = 8;          // 0..8, LedEffectId
  int direction = 2;       // 0..3, LedDirection
  float speed = 1.0f;      // "Tempo"
  float trail = 0.5f;      // "Nachleuchten"
  float brightness = 0.8f; // 0..1
  bool dropFlash = false;  // white flash on a drop
};

struct CometState {
  float pos = 0.0f;        // LEDs from the start
  float speed = 0.0f;      // LEDs per second
  float colourPos = 0.0f;  // 0..1 on the palette
  float brightness = 0.0f;
};

// Where the strip runs around (or along) the screen.
struct AmbilightLayout {
  int shape = 0;                 // 0 line at the top, 1 line at the bottom, 2 frame
  std::array<int, 4> sides{};    // LEDs on the left, top, right and bottom edge
  int start = 0;                 // corner of LED 0: bottom left, top left, top right, bottom right
  bool clockwise = true;         // seen from the front of the screen
  bool reverse = false;          // a line starts at the right
};

struct EdgePoint {
  float u = 0.5f;   // 0 left .. 1 right
  float v = 0.5f;   // 0 bottom .. 1 top
  float nx = 0.0f;  // unit vector from the edge into the picture
  float ny = 0.0f;
  bool valid = false;
};

using LedColor = std::array<std::uint8_t, 3>;  // R, G, B
using LedBytes = std::vector<LedColor>;

// Palette colour 0 -> 1 over the first half of t, 1 -> 2 over the second.
Color3 gradientColor(const Palette3& palette, float t);
// Keeps the largest channel and pulls the smallest toward 0.
Color3 boostSaturation(Color3 c);
// Brightness, then a 2.2 gamma, to bytes.
LedColor toLedBytes(Color3 c, float gain);

// The point on the picture's edge that LED i of n looks at.
EdgePoint edgePosition(const AmbilightLayout& layout, int i, int n);

class LedEffect {
 public:
  LedEffect();

  // One frame of the chosen effect for ledCount LEDs.
  const LedBytes& render(const AnalysisFrame& analysis, const Palette3& palette, int ledCount,
                         const LedEffectParams& params, float dt);
  // One frame of the screen-edge colours; an empty or short image fades the
  // strip to black.
  const LedBytes& renderAmbilight(const Image& image, const AnalysisFrame& analysis, int ledCount,
                                  const AmbilightLayout& layout, float gain, float smoothing, float beat,
                                  float dt);

  // Effects 0..7 drawn into target (sized to the rendered count).
  void renderEffect(int effect, const AnalysisFrame& analysis, const Palette3& palette,
                    const LedEffectParams& params, float dt, std::vector<Color3>& target);
  // Auto's picture during a build-up.
  void renderBuildUp(const AnalysisFrame& analysis, const Palette3& palette, const LedEffectParams& params,
                     float dt, std::vector<Color3>& target);
  // Adds about rate * dt sparkles to the buffer.
  void sparkle(const Palette3& palette, float rate, float dt, std::vector<Color3>& buffer);
  // In [0, 1); 32-bit xorshift.
  float nextRandom();

  const LedBytes& bytes() const { return bytes_; }

 private:
  // One bilinear sample of the Ambilight, fixed by the layout, the LED and
  // the picture's size: it is worked out once and the picture read through it.
  struct EdgeTap {
    std::uint16_t x0, x1, y0, y1;
    float tx, ty;
  };
  struct alignas(16) PixelF {
    float r, g, b, pad;
  };

  void sizeBuffers(std::size_t count);
  // col(i / (count - 1)) for every LED, worked out again only when the
  // palette or the count changes.
  const std::vector<Color3>& gradientAlong(const Palette3& palette, std::size_t count);
  void prepareTaps(const AmbilightLayout& layout, int n, int width, int height);

  LedBytes bytes_;
  std::vector<Color3> target_;
  std::vector<Color3> smooth_;
  std::vector<Color3> sparks_;
  std::vector<float> level_;
  std::vector<float> wave_;
  std::vector<float> heat_;
  std::vector<Color3> ambient_;
  std::vector<Color3> along_;
  Palette3 alongPalette_{};
  bool alongValid_ = false;
  std::vector<EdgeTap> taps_;            // 12 per LED
  std::vector<std::uint8_t> tapValid_;   // per LED
  std::vector<PixelF> pixels_;           // the picture as floats 0..1
  AmbilightLayout tapLayout_;
  int tapCount_ = -1, tapWidth_ = -1, tapHeight_ = -1;
  std::vector<CometState> comets_;
  float phase_ = 0.0f;
  float breath_ = 0.0f;
  float waveCarry_ = 0.0f;
  float fireCarry_ = 0.0f;
  float meter_ = 0.0f;
  float peak_ = 0.0f;
  float peakSpeed_ = 0.0f;
  float nextCometColour_ = 0.0f;
  float flash_ = 0.0f;
  float colourFlash_ = 0.0f;
  int flowCycle_ = 0;
  int lastSection_ = -1;
  std::uint32_t rng_ = 0x9e3779b9u;
};

}  // namespace quor
