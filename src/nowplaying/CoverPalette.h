// The three key colours a cover gives the visualization: a k-means over a
// fixed 40 x 40 sample of the picture, the three weightiest distinct centres
// lifted to show well, darkest first.
#pragma once

#include "app/base/Settings.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quor {

using Palette3 = std::array<Color3, 3>;

// The palette used when there is no usable picture.
Palette3 defaultCoverPalette();

// RGBA8 pixels, rows top first. Too small a buffer or a size that is not
// above 0 gives the default palette; it never fails otherwise. Any thread.
Palette3 coverPalette(int32_t width, int32_t height, const uint8_t* pixels, size_t byteCount);

struct Hsv {
  float h = 0, s = 0, v = 0;  // each in [0, 1]
};
Hsv rgbToHsv(const Color3& c);

}  // namespace quor
