#pragma once
// Pictures: JPEG or PNG bytes decoded to RGBA, uploaded as mipmapped
// textures, loaded from the embedded table, written as PNG files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "render/GlOwners.h"

namespace quor {

// RGBA, 8 bits a channel, rows from the top of the picture down.
// Empty when `pixels` is empty; an empty image is 0 x 0.
struct Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;

  bool empty() const { return pixels.empty(); }
};

// Larger pictures are refused before they are decoded.
inline constexpr std::int32_t kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = 64ll * 1024 * 1024;

// Any thread. Logs nothing; on failure an empty image, and
// lastImageDecodeError() tells why (per thread).
Image decodeImage(const void* bytes, std::size_t length);
std::string lastImageDecodeError();

// Main thread. An empty image gives an empty Texture and creates nothing.
Texture createImageTexture(const Image& image);
// Main thread. Logs and returns an empty Texture when missing or undecodable.
Texture loadImageResource(std::string_view name);

// Any thread. Rows are flipped on the way out (OpenGL reads bottom-up), so
// the first row in memory ends up at the bottom of the file.
// True when the whole file was written. The picture goes to a temporary
// file beside the target and takes the target's name only when complete, so
// a failure (a full disk) leaves an earlier file of that name as it was;
// errorText (when given) then says why.
bool writePng(const std::filesystem::path& path, int width, int height, const std::uint8_t* rgba,
              std::string* errorText = nullptr);

}  // namespace quor
