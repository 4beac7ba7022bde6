/*
 * Pulls blocks from a decoder and pushes them to the caller's callback, through libswresample when
 * the wanted rate or channel count differs from the file's. The output format is settled and
 * announced first, then the start is sought, then blocks flow until the wanted length, the end, an
 * error or a refusal. One countdown of output frames limits both the read loop and the final
 * drain.
 */
#include "audio/DecodeFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/base/Log.h"
#include "audio/Decoder.h"
#include "platform/ffmpeg_library.h"

namespace quor {
namespace {

constexpr uint64_t kBlockFrames = 4096;

// The deleter carries the function table because swr_free is called through it; swr_free takes the
// address of the pointer, here that of the local copy.
struct SwrFree {
  const FfmpegApi* ff = nullptr;
  void operator()(SwrContext* s) const { ff->swr_free(&s); }
};

}  // namespace

bool isSupportedAudioFile(const std::filesystem::path& path) {
  return decode::kindFromExtension(path) != decode::FileKind::Unknown;
}

bool decodeFile(const std::filesystem::path& path, uint32_t& outSampleRate, uint32_t& outChannels,
                const DecodeFormatCallback& onFormat, const DecodeChunkCallback& onChunk, double startSec,
                double lengthSec, uint32_t wantSampleRate, uint32_t wantChannels, std::string* error) {
  std::string text;
  auto failWith = [&](std::string t) {
    if (error) *error = std::move(t);
    return false;
  };
  if (error) error->clear();
  std::unique_ptr<decode::Decoder> dec = decode::openDecoder(path, text);
  if (!dec) return failWith(text);
  const decode::Format in = dec->format();
  const uint32_t rate = wantSampleRate ? wantSampleRate : in.sampleRate;
  const uint32_t channels = wantChannels ? wantChannels : in.channels;

  std::unique_ptr<SwrContext, SwrFree> swr;
  const FfmpegApi* ff = nullptr;
  if (rate != in.sampleRate || channels != in.channels) {
    ff = ffmpegApi(text);
    if (!ff) return failWith(text);
    AVChannelLayout inLayout, outLayout;
    ff->av_channel_layout_default(&inLayout, int(in.channels));
    ff->av_channel_layout_default(&outLayout, int(channels));
    SwrContext* s = nullptr;
    int rc = ff->swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_FLT, int(rate), &inLayout, AV_SAMPLE_FMT_FLT,
                                     int(in.sampleRate), 0, nullptr);
    // Owned before rc is checked, so a failed setup frees the context on return; a null s never
    // reaches the deleter.
    swr = std::unique_ptr<SwrContext, SwrFree>(s, SwrFree{ff});
    if (rc >= 0 && s) rc = ff->swr_init(s);
    ff->av_channel_layout_uninit(&inLayout);
    ff->av_channel_layout_uninit(&outLayout);
    if (rc < 0 || !s)
      return failWith(formatText("Umwandlung nach {} Hz, {} Kanäle nicht möglich: {}", rate, channels, path));
  }

  outSampleRate = rate;
  outChannels = channels;
  if (onFormat) onFormat(rate, channels);

  if (startSec > 0.0) {
    // The start counts in the file's rate, since the decoder seeks in its own frames.
    const uint64_t frame = uint64_t(double(in.sampleRate) * startSec);
    if (dec->length() > 0 && frame >= dec->length()) return true;  // nothing left to hand out
    if (!dec->seek(frame)) return failWith(dec->error());
  }
  // The length counts in the output rate: 2 s at 48000 Hz is 96000 frames even from a 44100 Hz
  // file.
  uint64_t remaining = lengthSec > 0.0 ? uint64_t(double(rate) * lengthSec) : std::numeric_limits<uint64_t>::max();

  std::vector<float> block(size_t(in.channels) * kBlockFrames, 0.0f);
  std::vector<float> converted;
  // Hands out `frames` converted frames in slices of at most one block.
  auto deliver = [&](const float* data, uint64_t frames) {
    while (frames > 0 && remaining > 0) {
      // Resampling can yield more than a block: 8192 frames go out as two calls of 4096.
      const uint64_t n = std::min({frames, remaining, kBlockFrames});
      if (!onChunk(data, n)) return false;
      data += n * channels;
      frames -= n;
      remaining -= n;
    }
    return true;
  };
  // Returns output frames, with 0 standing for both nothing ready and a failed conversion. A null
  // src with 0 frames drains the resampler. Each call reuses converted, so its frames must be
  // delivered before the next.
  auto convert = [&](const float* src, uint64_t frames) -> uint64_t {
    const int cap = ff->swr_get_out_samples(swr.get(), int(frames));
    if (cap <= 0) return 0;
    converted.resize(size_t(cap) * channels);
    auto* out = reinterpret_cast<uint8_t*>(converted.data());
    auto* inp = reinterpret_cast<const uint8_t*>(src);
    const int got = ff->swr_convert(swr.get(), &out, cap, src ? &inp : nullptr, int(frames));
    return got > 0 ? uint64_t(got) : 0;
  };

  while (remaining > 0) {
    // Without conversion read no more than is wanted; with it the output
    // count is trimmed instead.
    const uint64_t want = swr ? kBlockFrames : std::min(remaining, kBlockFrames);
    const decode::ReadResult r = dec->read(block.data(), want);
    if (r.frames > 0) {
      const bool ok = swr ? deliver(converted.data(), convert(block.data(), r.frames)) : deliver(block.data(), r.frames);
      if (!ok) return failWith(formatText("Dekodieren abgebrochen: {}", path));
    }
    if (r.atEnd || r.frames == 0) break;
  }
  // Skipped once the wanted length is reached or after a decoding error.
  if (swr && remaining > 0 && dec->error().empty()) {
    // What the resampler still holds back belongs to the end of the stretch.
    for (uint64_t got; (got = convert(nullptr, 0)) > 0;)
      if (!deliver(converted.data(), got)) return failWith(formatText("Dekodieren abgebrochen: {}", path));
  }
  // The loop stops alike at the end and on a failure, so error() decides the result.
  if (!dec->error().empty()) return failWith(dec->error());
  return true;
}

}  // namespace quor
