// Mode catalogue lookups the application object uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quor {

// The catalogue name of a mode id (the first row's name for an unknown id).
std::string benchmarkModeName(int id);
// The mode of the catalogue row after the given mode's row, wrapping.
int nextModeAfter(int id);

}  // namespace quor
