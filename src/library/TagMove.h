// The tag writer's move of a file's audio within the file itself, for a file
// that must not be replaced by a copy (it has further hard links). Inside
// the library only; TagWriter.h has the public side.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace quor {

// The file open as fd (read and write) at `target`, `size` bytes long, gets
// `head` at its start and its bytes from audioStart on right behind it, and
// with `tail` its last 128 bytes replaced. Error text, empty on success.
std::string moveAudioInPlace(int fd, const std::filesystem::path& target, uint64_t size,
                             std::span<const uint8_t> head, uint64_t audioStart,
                             const std::array<uint8_t, 128>* tail);
// "<target>.quorvant-move".
std::filesystem::path moveJournalPath(const std::filesystem::path& target);
// See finishInterruptedMove; target is the file itself, not a link to it.
bool finishMoveOf(const std::filesystem::path& target);
// Calls the test hook, when one is set.
void tagWriteStep(std::string_view name, const std::filesystem::path& file, uint64_t at, uint64_t length);

}  // namespace quor
