// Where files live: the program's own path, portable mode, the per-user data
// folder and the user-visible folders for videos, recordings and screenshots.
// Paths are UTF-8 std::filesystem paths. None of these functions fails towards
// the caller: a folder that cannot be created is still returned, and the part
// that writes into it reports the error in its own words.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quor {

enum class KnownFolder { RoamingAppData, Videos, Music, Pictures };

// The desktop's folder of that kind, or an empty path when it cannot be
// named (no home folder). RoamingAppData is $XDG_DATA_HOME (default
// ~/.local/share); the others come from ~/.config/user-dirs.dirs, else
// ~/Videos, ~/Music, ~/Pictures.
std::filesystem::path knownFolder(KnownFolder folder);

// The running program file (empty when the system cannot say).
std::filesystem::path exePath();

// True when something named "portable.txt" lies beside the program. Decided
// once per process.
bool isPortable();

// The data folder, created (mode 0700) when missing: "data" beside the
// program in portable mode, else <RoamingAppData>/Quorvant; without a home
// folder a per-user folder in the temporary folder.
std::filesystem::path dataDir();

// The data folder dataDir() gives, named without creating anything; empty
// when there is no home folder (dataDir() then makes a temporary one).
std::filesystem::path dataDirPath();

// <Videos>/Quorvant, else <dataDir>/Videos. Created when missing.
std::filesystem::path videoDir();
// <Music>/Quorvant-Mitschnitte, else <dataDir>/Mitschnitte. Created when missing.
std::filesystem::path recordingsDir();
// <Pictures>/Quorvant, else the data folder. Created when missing.
std::filesystem::path screenshotDir();

namespace folders {

// The building blocks above, with their inputs passed in (for tests and for
// callers that already know them).

// Whether "portable.txt" exists as anything (file, folder, link) in `folder`.
bool hasPortableMarker(const std::filesystem::path& folder);

// The data folder for a program in `programFolder`; `roamingAppData` is
// empty when the desktop names none.
std::filesystem::path dataDirFor(bool portable, const std::filesystem::path& programFolder,
                                 const std::filesystem::path& roamingAppData);

// The value of `key` (e.g. "XDG_MUSIC_DIR") in the text of a user-dirs.dirs
// file: "$HOME/..." relative to `home` or an absolute path, inside double
// quotes with backslash escapes. Nothing when the key is missing or the value
// is neither form.
std::optional<std::filesystem::path> userDirFromText(std::string_view fileText, std::string_view key,
                                                     const std::filesystem::path& home);

// A folder only this user may use, named "<name>-<uid>" under `tempRoot`:
// created with mode 0700, or, when it exists, used only if it is a real
// folder (not a link) owned by this user, whose mode is then tightened to
// 0700. Empty when it cannot be had.
std::filesystem::path privateFolderIn(const std::filesystem::path& tempRoot, std::string_view name);

// Creates `dir` and its missing parents, each new one with mode 0700.
// Returns false when it does not exist as a folder afterwards.
bool createPrivateDirectories(const std::filesystem::path& dir);

}  // namespace folders
}  // namespace quor
