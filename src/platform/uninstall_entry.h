// The per-user entry that names the installed program and its version: the
// desktop entry <data home>/applications/quorvant.desktop. Its Exec= program
// says where the program is installed, X-Quorvant-Version which version.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quor {

// The desktop entry's path (under $XDG_DATA_HOME, default ~/.local/share).
std::filesystem::path uninstallEntryPath();

// The folder of the entry text's Exec= program (in the [Desktop Entry] group); empty
// when there is none or it is not an absolute path.
std::filesystem::path installLocationFromEntry(std::string_view entryText);

// The entry text with X-Quorvant-Version set to `version` (added to the
// [Desktop Entry] group when missing).
std::string entryWithVersion(std::string_view entryText, std::string_view version);

// Writes the version into the entry at `entryPath` when that entry's
// install location is `programFolder` (the same folder by device and inode);
// otherwise, or without an entry, nothing. Rewritten through a temporary file.
void setUninstallDisplayVersion(const std::filesystem::path& entryPath, const std::filesystem::path& programFolder,
                                std::string_view version);

}  // namespace quor
