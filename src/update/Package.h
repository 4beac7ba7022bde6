// Digests, hexadecimal text and the unpacking of update packages and
// patches (one Zstandard frame each; a patch uses the installed file as its
// raw-content prefix).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

std::string hexEncode(std::string_view bytes);
// Nothing for an odd length or a character that is no hexadecimal digit.
std::optional<std::string> hexDecode(std::string_view text);

namespace update {

// The largest file a package may declare.
inline constexpr uint64_t kMaxUnpackedSize = 268435456;

std::string sha512Hex(std::string_view bytes);
// Empty when the file cannot be opened or read.
std::string sha512FileHex(const std::filesystem::path& path);

// Unpacks one frame into `out` (empty on every failure); returns the
// message, empty on success.
std::string unpack(std::string_view packed, std::string_view prefix, std::string& out);

}  // namespace update
}  // namespace quor
