// An RGB colour of three floats, nominally 0..1 per channel.
#pragma once

namespace quor {

struct Color3 {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;

  friend constexpr bool operator==(const Color3&, const Color3&) = default;
};

// A colour from 0..255 byte values.
constexpr Color3 colorFromBytes(int r, int g, int b) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f};
}

}  // namespace quor
