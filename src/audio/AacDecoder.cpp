#include "audio/AacDecoder.h"

#include <cctype>

#include "audio/ffmpeg_aac_decoder.h"

namespace quor {

bool isMediaFoundationType(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".m4a" || ext == ".mp4" || ext == ".aac";
}

std::unique_ptr<AacDecoder> createAacDecoder(const std::filesystem::path& path, std::string* error) {
  std::string text;
  std::unique_ptr<AacDecoder> dec = decode::openFfmpegAacDecoder(path, text);
  if (error) *error = text;
  return dec;
}

}  // namespace quor
