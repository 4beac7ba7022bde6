// Renderer services the application object uses, behind plain types: the
// test cover of "--cover", the PNG writer of screenshots and the flag that
// picks compute shaders over transform feedback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor {

struct TestCoverPicture {
  uint32_t texture = 0;  // OpenGL name, alive as long as `owner`
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // RGBA, rows top first
  std::shared_ptr<void> owner;
};

// The largest picture file read as a cover.
constexpr size_t kMaxCoverFileBytes = 32u << 20;

// Reads and decodes the file and uploads it as a texture (main thread).
// None when the file cannot be read or decoded; why (when given) then says
// what kept it from being read (empty when it was read but not decoded).
std::optional<TestCoverPicture> loadTestCoverPicture(const std::filesystem::path& file, std::string* why = nullptr);

// RGBA pixels as OpenGL reads them (bottom row first) to a PNG file with the
// top row first; true when the whole file was written. A failure leaves an
// earlier file of that name untouched and says why in errorText.
bool writeScreenshotPng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba,
                        std::string* errorText = nullptr);

// Tells the shader build whether the context has compute shaders (4.3+).
void setComputeShaderFlag(bool enabled);

}  // namespace quor
