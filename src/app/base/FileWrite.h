// Writing whole files so that a failure never leaves half of one behind, and
// so that nothing planted beside them (a link to another file) is followed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quor {

// Writes all of data to fd, retrying short writes and interruptions; false on
// an error (errno tells which).
bool writeAll(int fd, const void* data, size_t size);
inline bool writeAll(int fd, std::string_view data) { return writeAll(fd, data.data(), data.size()); }

// The system's text for an errno value.
std::string osText(int err);

// Creates `path` as a new, empty regular file of our own (write-only,
// close-on-exec, `mode` less the umask): whatever stood under that name (a leftover,
// a symbolic or hard link to another file) is removed first and never
// followed. The descriptor, or -1 with errno set.
int createFreshFile(const std::filesystem::path& path, unsigned mode);

// Creates a new regular file beside `target` named "<target name>.XXXXXX<suffix>"
// (six random characters, never an existing name) and puts its name into
// `tmp`. The descriptor (write-only, close-on-exec, `mode`), or -1 with errno.
int createUniqueFileBeside(const std::filesystem::path& target, std::string_view suffix, unsigned mode,
                           std::filesystem::path& tmp);

// Gives the file `from` the name `to` unless `to` exists. 0 on success, else
// the errno value (EEXIST when the name is taken); `from` is left as it was
// on failure.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Called with the temporary file after it was written and flushed, before
// the rename; false stops there as a crash would (the temporary file stays).
using BeforeRename = std::function<bool(const std::filesystem::path& tmp)>;

// Replaces the file at path by text through "<path>.tmp": created afresh,
// written, flushed to disk, then renamed over the old one, and the rename
// made durable. On failure the old file stays as it was, the temporary file
// is removed and errorText (when given) says why ("<file>: <reason>").
// mode is the new file's mode (less the umask, except that an owner-only
// mode such as 0600 is set exactly).
bool replaceFileContents(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644,
                         std::string* errorText = nullptr, const BeforeRename& beforeRename = {});

}  // namespace quor
