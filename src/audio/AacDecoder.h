// AAC and ALAC in M4A, MP4 and raw AAC files. The platform's own reader
// stands behind this interface (FFmpeg on Linux); callers see only a data
// source that hands out 32-bit float frames in the file's own format.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "audio/Decoder.h"

namespace quor {

class AacDecoder {
 public:
  virtual ~AacDecoder() = default;
  // The data source that lives inside this object; valid while it lives.
  virtual decode::Decoder* dataSource() = 0;
};

// True when the lower-cased extension is exactly ".m4a", ".mp4" or ".aac".
bool isMediaFoundationType(const std::filesystem::path& path);

// An opened decoder, or null (the reason in `error` when given, and logged).
std::unique_ptr<AacDecoder> createAacDecoder(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace quor
