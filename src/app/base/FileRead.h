// Opening files the user named (tracks, pictures, lists) so that a pipe, a
// device or a huge file never holds the caller: nothing but a regular file
// is read, and never more than the caller's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quor {

// Opens path read-only and close-on-exec without waiting (a FIFO without a
// writer would block a plain open for good) and keeps it only when it is a
// regular file. The descriptor, or -1: then notRegular tells whether the
// file exists but is something else (a folder, a pipe, a device).
int openRegularFile(const std::filesystem::path& path, bool& notRegular);

// The whole regular file, at most maxBytes; empty when it is larger, cannot
// be read or is no regular file. An empty result text means success,
// otherwise it is German and names the reason.
std::string readRegularFile(const std::filesystem::path& path, size_t maxBytes, std::vector<uint8_t>& bytes);

}  // namespace quor
