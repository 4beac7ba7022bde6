// Small pieces the grid simulations share: the wrap-around texture pair that
// holds a simulation's state, the 32-bit generator of the CPU-side random
// numbers, the GPU step seed and the nearest-integer rounding of grid sizes.
// Main (GL) thread only.
#pragma once

#include <glad/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "render/GlOwners.h"

namespace quor {

// Linear congruential generator; a number is the state after the step,
// shifted right by 8, times 2^-24 (so it lies in [0, 1)).
struct ModeRandom {
  std::uint32_t state;
  float next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
  }
};

// Seed of GPU step number `stepsSoFar` (0 for the first step).
inline std::int32_t gpuStepSeed(std::uint32_t stepsSoFar) {
  return static_cast<std::int32_t>(((stepsSoFar + 1u) * 0x9E3779B1u) >> 1);
}

// Nearest integer, halves away from zero.
inline int nearestInt(double v) { return static_cast<int>(std::lround(v)); }

// Columns of a grid with `rows` rows over a picture of width x height.
inline int gridColumns(int rows, int width, int height) {
  const int c = nearestInt(static_cast<double>(rows) * width / std::max(height, 1));
  return c < 16 ? 16 : c;
}

// Two render textures with repeat wrapping in both directions (the grid is
// a torus); `current` names the one with the newest state.
struct PingPong {
  std::array<RenderTarget, 2> targets;
  std::int32_t current = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  // Creates both anew when the size changed or nothing exists yet; clears
  // them to clearColour. Returns whether it created them.
  bool ensure(GLenum format, int w, int h, const float clearColour[4]);
  // Clears both targets, keeping the caller's draw framebuffer.
  void clear(const float clearColour[4]);

  RenderTarget& front() { return targets[static_cast<std::size_t>(current)]; }
  RenderTarget& back() { return targets[static_cast<std::size_t>(1 - current)]; }
  void flip() { current = 1 - current; }
};

// Clears a render target to a colour, keeping the caller's draw framebuffer.
void clearTarget(const RenderTarget& target, const float colour[4]);

}  // namespace quor
