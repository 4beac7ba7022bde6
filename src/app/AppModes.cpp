#include "app/AppModes.h"

#include "render/ModeCatalogue.h"

#include <stb_image_write.h>

#include <cstring>
#include <vector>

namespace quor {

std::string benchmarkModeName(int id) { return findModeInfo(id).name; }

int nextModeAfter(int id) { return nextModeId(id); }

bool writeScreenshotPng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba) {
  if (width <= 0 || height <= 0 || rgba == nullptr) return false;
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> flipped(stride * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(flipped.data() + static_cast<size_t>(y) * stride,
                rgba + static_cast<size_t>(height - 1 - y) * stride, stride);
  return stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(stride)) != 0;
}

}  // namespace quor
