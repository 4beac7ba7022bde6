#include "app/AppImage.h"

#include "app/base/FileRead.h"
#include "render/Image.h"
#include "render/ShaderBuild.h"


namespace quor {

std::optional<TestCoverPicture> loadTestCoverPicture(const std::filesystem::path& file, std::string* why) {
  // Regular files only and no more than a cover file may hold: "/dev/zero"
  // or a pipe must not hold the start or fill the memory.
  std::vector<uint8_t> bytes;
  const std::string error = readRegularFile(file, kMaxCoverFileBytes, bytes);
  if (why) *why = error;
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

bool writeScreenshotPng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba,
                        std::string* errorText) {
  return writePng(path, width, height, rgba, errorText);
}

void setComputeShaderFlag(bool enabled) { setHasComputeShaders(enabled); }

}  // namespace quor
