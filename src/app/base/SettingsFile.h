// Value readers of settings.ini and the test seam of its atomic save. The
// reading and writing of the whole file are members of Settings (Settings.h).
#pragma once

#include <filesystem>
#include <string_view>

#include "app/base/Settings.h"

namespace quor {

// Exactly three comma-separated floats (blanks and tabs around each allowed).
// On failure the colour keeps all three components.
bool parseColor(std::string_view text, Color3& color);

// Exactly ten comma-separated floats; on failure all ten gains stay.
bool parseFloatList(std::string_view text, EqGains& gains);

namespace detail {
// Called by Settings::save after the temporary file is complete and synced,
// right before the rename. Returning false makes the save stop there as if the
// process had died at that moment (the temporary file stays). Tests only;
// nullptr removes the hook.
using SettingsSaveHook = bool (*)(const std::filesystem::path& tempPath);
void setSettingsSaveHook(SettingsSaveHook hook);
}  // namespace detail

}  // namespace quor
