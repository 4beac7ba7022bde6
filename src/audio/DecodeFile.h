// Whole-file or stretch decoding to 32-bit float frames on the calling
// thread, handed out in blocks of at most 4096 frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quor {

using DecodeFormatCallback = std::function<void(uint32_t sampleRate, uint32_t channels)>;
// Interleaved frames; returning false stops decoding.
using DecodeChunkCallback = std::function<bool(const float* frames, uint64_t frameCount)>;

// Decodes `path` from `startSec` (<= 0: the beginning) for `lengthSec`
// (<= 0: to the end). `wantSampleRate`/`wantChannels` ask for another output
// format (0: the file's own); libswresample converts. onFormat (may be empty)
// runs once before the first block with the format that follows, which is
// also stored in outSampleRate/outChannels.
//
// False when the file cannot be opened or read, when decoding stops early on
// an error (the blocks before it were delivered), or when onChunk refused a
// block; `error` (when given) then holds a German message. A start beyond
// the end delivers no block and is no error.
bool decodeFile(const std::filesystem::path& path, uint32_t& outSampleRate, uint32_t& outChannels,
                const DecodeFormatCallback& onFormat, const DecodeChunkCallback& onChunk, double startSec = 0.0,
                double lengthSec = 0.0, uint32_t wantSampleRate = 0, uint32_t wantChannels = 0,
                std::string* error = nullptr);

// The nine playable extensions (.mp3 .flac .wav .ogg .oga .opus .m4a .aac
// .mp4), compared after lower-casing; the file itself is not looked at.
bool isSupportedAudioFile(const std::filesystem::path& path);

}  // namespace quor
