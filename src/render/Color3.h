#pragma once

namespace quor {

// An RGB triple of floats, each normally 0..1; palettes are three of them.
struct Color3 {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  bool operator==(const Color3&) const = default;
};

}  // namespace quor
