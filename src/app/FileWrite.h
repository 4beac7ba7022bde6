// Writing whole files so that a failure never leaves half of one behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace quor {

// Writes all of data to fd, retrying short writes and interruptions; false on
// an error (errno tells which).
bool writeAll(int fd, const void* data, size_t size);
inline bool writeAll(int fd, std::string_view data) { return writeAll(fd, data.data(), data.size()); }

// Replaces the file at path by text through "<path>.tmp": written, flushed
// to disk, then renamed over the old one. On failure the old file stays as
// it was and the temporary file is removed. mode is for a newly made file.
bool replaceFileContents(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644);

}  // namespace quor
