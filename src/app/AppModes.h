// Small seams of the application object kept in their own files: the mode
// catalogue lookups (the catalogue's colour type must not meet the settings'
// one in a single file yet) and the PNG writer used until the image layer is
// in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quor {

// The catalogue name of a mode id (the first row's name for an unknown id).
std::string benchmarkModeName(int id);
// The mode of the catalogue row after the given mode's row, wrapping.
int nextModeAfter(int id);

// Writes RGBA pixels whose first row is the bottom of the picture (as OpenGL
// reads them) as a PNG with the top row first; true when the file is complete.
bool writeScreenshotPng(const std::filesystem::path& path, int width, int height, const uint8_t* rgba);

}  // namespace quor
