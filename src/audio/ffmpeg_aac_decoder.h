// FFmpeg (libavformat + libavcodec) standing in for the platform reader of
// AAC and ALAC in MP4-family and ADTS files; it also reads Ogg Vorbis and Opus.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "audio/AacDecoder.h"
#include "audio/Decoder.h"

namespace quor::decode {

// Null with a German message in `error` (also logged at Warn) on failure.
std::unique_ptr<AacDecoder> openFfmpegAacDecoder(const std::filesystem::path& path, std::string& error);
// The same decoder, owned as a plain Decoder.
std::unique_ptr<Decoder> openFfmpegDecoder(const std::filesystem::path& path, std::string& error);
// Ogg Vorbis and Opus, gapless (Opus pre-skip and the end granule applied)
// with sample-exact length and seeks.
std::unique_ptr<Decoder> openOggDecoder(const std::filesystem::path& path, std::string& error);

}  // namespace quor::decode
