// The pages of the settings window, in their tab order. The command line and
// the interface share the numbering.
#pragma once

#include <cstdint>

namespace quor {

enum class SettingsPage : int32_t {
  Look = 0,
  Overlays = 1,
  Playback = 2,
  Audio = 3,
  Extras = 4,
  Light = 5,
  Remote = 6,
  System = 7,
  Info = 8,
  Coffee = 9,
};

}  // namespace quor
