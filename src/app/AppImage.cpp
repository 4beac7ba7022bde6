#include "app/AppImage.h"

#include "render/Image.h"
#include "render/ShaderBuild.h"

#include <cstdio>

namespace quor {

std::optional<TestCoverPicture> loadTestCoverPicture(const std::filesystem::path& file) {
  std::vector<char> bytes;
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  if (bytes.empty()) return std::nullopt;
  Image image = decodeImage(bytes.data(), bytes.size());
  if (image.empty()) return std::nullopt;
  auto texture = std::make_shared<Texture>(createImageTexture(image));
  TestCoverPicture out;
  out.texture = texture->texture.get();
  out.width = image.width;
  out.height = image.height;
  out.pixels = std::move(image.pixels);
  out.owner = std::move(texture);
  return out;
}

bool writeScreenshotPng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba) {
  return writePng(path, width, height, rgba);
}

void setComputeShaderFlag(bool enabled) { setHasComputeShaders(enabled); }

}  // namespace quor
