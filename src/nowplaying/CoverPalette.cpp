#include "nowplaying/CoverPalette.h"

#include <algorithm>
#include <vector>

namespace quor {

Palette3 defaultCoverPalette() {
  return {Color3{0.42f, 0.66f, 1.0f}, Color3{0.65f, 0.48f, 1.0f}, Color3{1.0f, 0.56f, 0.64f}};
}

Palette3 coverPalette(int32_t width, int32_t height, const uint8_t* pixels, size_t byteCount) {
  if (width <= 0 || height <= 0 || pixels == nullptr ||
      byteCount / 4 / static_cast<size_t>(width) < static_cast<size_t>(height))
    return defaultCoverPalette();
  // Dark, middle and bright thirds of a sample of the pixels, each averaged.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t step = std::max<size_t>(1, count / 4096);
  struct Px { float luma, r, g, b; };
  std::vector<Px> sample;
  sample.reserve(count / step + 1);
  for (size_t i = 0; i < count; i += step) {
    const uint8_t* p = pixels + i * 4;
    const float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f;
    sample.push_back({0.299f * r + 0.587f * g + 0.114f * b, r, g, b});
  }
  std::sort(sample.begin(), sample.end(), [](const Px& a, const Px& b) { return a.luma < b.luma; });
  Palette3 out{};
  for (size_t k = 0; k < 3; ++k) {
    const size_t lo = sample.size() * k / 3, hi = std::max(lo + 1, sample.size() * (k + 1) / 3);
    float r = 0, g = 0, b = 0;
    for (size_t i = lo; i < hi && i < sample.size(); ++i) {
      r += sample[i].r;
      g += sample[i].g;
      b += sample[i].b;
    }
    const float n = static_cast<float>(std::min(hi, sample.size()) - lo);
    out[k] = Color3{r / n, g / n, b / n};
  }
  return out;
}

}  // namespace quor
