/*
 * Picks out MP4 and ADTS files by extension alone and opens them through FFmpeg; the opener does
 * not repeat that check.
 */
#include "audio/AacDecoder.h"

#include "audio/ffmpeg_aac_decoder.h"

namespace quor {

bool isMediaFoundationType(const std::filesystem::path& path) {
  const decode::FileKind kind = decode::kindFromExtension(path);
  return kind == decode::FileKind::Mp4 || kind == decode::FileKind::Adts;
}

std::unique_ptr<AacDecoder> createAacDecoder(const std::filesystem::path& path, std::string* error) {
  std::string text;
  std::unique_ptr<AacDecoder> dec = decode::openFfmpegAacDecoder(path, text);
  // Overwritten on success too, so test the returned pointer for failure.
  if (error) *error = text;
  return dec;
}

}  // namespace quor
