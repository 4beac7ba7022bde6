// The three key colours a cover gives the visualization.
#pragma once

#include "app/Settings.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quor {

using Palette3 = std::array<Color3, 3>;

// The palette used when there is no usable picture.
Palette3 defaultCoverPalette();

// RGBA8 pixels, rows top first. Too small a buffer or a size that is not
// above 0 gives the default palette; it never fails otherwise.
Palette3 coverPalette(int32_t width, int32_t height, const uint8_t* pixels, size_t byteCount);

}  // namespace quor
