// How many visual modes there are: ids 0 to kModeCount - 1, each one row of
// the catalogue (render/ModeCatalogue.h). The settings, the start options,
// the benchmark and the programs' use bits take their mode range from here.
#pragma once

namespace quor {

inline constexpr int kModeCount = 52;

}  // namespace quor
