// The file dialogs: the desktop portal's file chooser over the session bus
// when a portal runs, else zenity, else kdialog. Each call runs one dialog
// to its end on the calling thread (the dialog thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quor {

// 0 open audio files, 1 pick folders, 2 open station lists, 3 save a station list.
enum class FileDialogKind : int32_t { AudioFiles = 0, Folders = 1, StationLists = 2, SaveStationList = 3 };

// The paths the user chose, in the dialog's order; empty on cancel or failure.
// owner: the X11 window the dialog belongs to, 0 for none. audioExtensions
// (".mp3", …) make the audio filter of the first kind.
std::vector<std::filesystem::path> runFileDialog(uint64_t owner, FileDialogKind kind,
                                                 const std::vector<std::string>& audioExtensions);
// The same for a dialog asked for earlier, when `fileDialogEnds()` was
// `endsAtOpen`: an end that came in between (before this thread ran) stops it.
std::vector<std::filesystem::path> runFileDialog(uint64_t owner, FileDialogKind kind,
                                                 const std::vector<std::string>& audioExtensions,
                                                 unsigned endsAtOpen);

// Ends every helper dialog process still open (the program is ending).
void endFileDialogs();
// How many ends there have been so far.
unsigned fileDialogEnds();

// [SECTION] Pieces the dialogs are built from (pure)

// '*.mp3;*.flac;…' from the extensions, in their order.
std::string audioFilterPattern(const std::vector<std::string>& audioExtensions);
// The argument vector for zenity or kdialog (program name first).
std::vector<std::string> zenityArguments(FileDialogKind kind, uint64_t owner,
                                         const std::vector<std::string>& audioExtensions);
std::vector<std::string> kdialogArguments(FileDialogKind kind, uint64_t owner,
                                          const std::vector<std::string>& audioExtensions);
// A helper's standard output, one path a line, empty lines dropped.
std::vector<std::filesystem::path> splitDialogOutput(const std::string& text);
// "file:///a%20b" -> "/a b"; empty for anything but a local file address.
std::string decodeFileUri(const std::string& uri);
// A saved station list always ends in an extension: a bare name gets ".m3u".
std::filesystem::path withListExtension(std::filesystem::path path);

}  // namespace quor
