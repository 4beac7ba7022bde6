// [SECTION] Helpers
// [SECTION] Opening
// [SECTION] Reading
// [SECTION] Seeking
// [SECTION] Factories
//
// The demuxer is fixed from the file's first bytes (MP4 family or ADTS) and
// only the file protocol is allowed, so a file named .m4a can never make
// FFmpeg open a playlist, another file or a network address.

#include "audio/ffmpeg_aac_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/FileRead.h"
#include "app/Log.h"

namespace quor::decode {
namespace {

// [SECTION] Helpers

std::string hex32(int code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
  return buf;
}

std::string avError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// "mov" for the MP4 family, "aac" for ADTS/ADIF, null when neither fits.
const char* demuxerFor(const std::filesystem::path& path) {
  bool notRegular = false;
  const int fd = openRegularFile(path, notRegular);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  unsigned char head[8192];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  switch (sniffKind(head, n)) {
    case FileKind::Mp4: return "mov";
    case FileKind::Adts: return "aac";
    default: return nullptr;
  }
}

class FfmpegAacDecoder final : public Decoder, public AacDecoder {
 public:
  explicit FfmpegAacDecoder(const std::filesystem::path& path) : Decoder(path) {}
  ~FfmpegAacDecoder() override {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&fmt_);
  }

  Decoder* dataSource() override { return this; }

  // [SECTION] Opening

  bool open(std::string& error) {
    // Damaged files would otherwise flood standard error; failures reach
    // the caller as texts.
    static const bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
    (void)quiet;
    const char* demuxer = demuxerFor(path_);
    const AVInputFormat* input = demuxer ? av_find_input_format(demuxer) : nullptr;
    if (!input) return openFailed(error, "AAC: Datei lässt sich nicht öffnen ({}): {}", AVERROR_INVALIDDATA);
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path_.string();
    int rc = avformat_open_input(&fmt_, url.c_str(), input, &opts);
    av_dict_free(&opts);
    if (rc < 0) return openFailed(error, "AAC: Datei lässt sich nicht öffnen ({}): {}", rc);
    rc = avformat_find_stream_info(fmt_, nullptr);
    if (rc < 0) return openFailed(error, "AAC: Datei lässt sich nicht öffnen ({}): {}", rc);
    const AVCodec* codec = nullptr;
    rc = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (rc < 0 || !codec) return openFailed(error, "AAC: kein Decoder für diese Datei ({}): {}", rc < 0 ? rc : AVERROR_DECODER_NOT_FOUND);
    streamIndex_ = rc;
    AVStream* st = fmt_->streams[streamIndex_];
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
      if (int(i) != streamIndex_) fmt_->streams[i]->discard = AVDISCARD_ALL;
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_) return openFailed(error, "AAC: kein Decoder für diese Datei ({}): {}", AVERROR(ENOMEM));
    rc = avcodec_parameters_to_context(codec_, st->codecpar);
    // ALAC decodes frames in parallel (AAC has no threading); a few threads
    // are plenty for one stream.
    codec_->thread_count = 4;
    codec_->thread_type = FF_THREAD_FRAME;
    if (rc >= 0) rc = avcodec_open2(codec_, codec, nullptr);
    if (rc < 0) return openFailed(error, "AAC: kein Decoder für diese Datei ({}): {}", rc);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) return openFailed(error, "AAC: kein Decoder für diese Datei ({}): {}", AVERROR(ENOMEM));
    const int rate = codec_->sample_rate > 0 ? codec_->sample_rate : st->codecpar->sample_rate;
    const int channels = codec_->ch_layout.nb_channels > 0 ? codec_->ch_layout.nb_channels : st->codecpar->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0) return openFailed(error, "AAC: kein Decoder für diese Datei ({}): {}", AVERROR_INVALIDDATA);
    format_ = {uint32_t(rate), uint32_t(channels)};
    // The length rounded to the nearest frame; a length guessed from the bit
    // rate (raw ADTS) is no length at all.
    double seconds = 0.0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
      seconds = double(st->duration) * av_q2d(st->time_base);
      lengthExact_ = std::strcmp(demuxer, "mov") == 0;
    } else if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0 &&
               fmt_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
      seconds = double(fmt_->duration) / AV_TIME_BASE;
    }
    if (fmt_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) seconds = 0.0, lengthExact_ = false;
    if (seconds > 0.0) length_ = uint64_t(double(rate) * seconds + 0.5);
    return true;
  }

 protected:
  // [SECTION] Reading

  uint64_t readFrames(float* out, uint64_t frames, bool& end) override {
    uint64_t done = 0;
    const uint32_t ch = format_.channels;
    // The MP4 header knows the real length; the decoder would add the
    // encoder's padding of the last packet behind it.
    if (lengthExact_ && length_ > 0) {
      if (cursor() >= length_) {
        end = true;
        return 0;
      }
      frames = std::min<uint64_t>(frames, length_ - cursor());
    }
    while (done < frames) {
      if (readIndex_ < samples_.size()) {
        const uint64_t avail = (samples_.size() - readIndex_) / ch;
        const uint64_t n = std::min(avail, frames - done);
        std::memcpy(out + done * ch, samples_.data() + readIndex_, n * ch * sizeof(float));
        readIndex_ += n * ch;
        done += n;
        continue;
      }
      if (endReached_ || !refill()) {
        endReached_ = true;
        end = true;
        break;
      }
    }
    return done;
  }

  // [SECTION] Seeking

  bool seekFrames(uint64_t frame) override {
    AVStream* st = fmt_->streams[streamIndex_];
    // Start a little early: AAC frames overlap, so the first frame after a
    // jump is only right when its predecessor went through the decoder. Near
    // the start that predecessor is the encoder's priming packet, which MP4
    // files place before time 0.
    const int64_t from = int64_t(frame) - 4096 - (frame < 4096 ? 4096 : 0);
    int64_t ts = av_rescale_q(from, AVRational{1, int(format_.sampleRate)}, st->time_base);
    int rc = av_seek_frame(fmt_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0 && ts < 0) rc = av_seek_frame(fmt_, streamIndex_, 0, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
      fail("Springen fehlgeschlagen: " + avError(rc));
      return false;
    }
    avcodec_flush_buffers(codec_);
    samples_.clear();
    readIndex_ = 0;
    endReached_ = false;
    draining_ = false;
    seekTarget_ = frame;
    seekPending_ = true;
    return true;
  }

 private:
  bool openFailed(std::string& error, const char* text, int code) {
    error = formatText(text, hex32(code), path_);
    logWarn("{}", error);
    return false;
  }

  // Decodes until a frame with unread samples is in samples_; false at the
  // end of the stream or on an error (after fail()).
  bool refill() {
    for (;;) {
      int rc = avcodec_receive_frame(codec_, frame_);
      if (rc == 0) {
        const bool got = takeFrame();
        av_frame_unref(frame_);
        if (got) return true;
        continue;
      }
      if (rc == AVERROR_EOF) return false;
      if (rc != AVERROR(EAGAIN)) {
        fail(avError(rc));
        return false;
      }
      if (draining_) return false;
      rc = av_read_frame(fmt_, packet_);
      if (rc == AVERROR_EOF) {
        draining_ = true;
        avcodec_send_packet(codec_, nullptr);
        continue;
      }
      if (rc < 0) {
        fail(avError(rc));
        return false;
      }
      if (packet_->stream_index != streamIndex_) {
        av_packet_unref(packet_);
        continue;
      }
      rc = avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
      if (rc < 0 && rc != AVERROR(EAGAIN)) {
        fail(avError(rc));
        return false;
      }
    }
  }

  // Converts the decoded frame into interleaved floats and drops what lies
  // before a pending seek target. False when nothing of it remains.
  bool takeFrame() {
    const int n = frame_->nb_samples;
    const uint32_t ch = format_.channels;
    if (n <= 0) return false;
    if (uint32_t(frame_->ch_layout.nb_channels) != ch || uint32_t(frame_->sample_rate) != format_.sampleRate) {
      fail("Formatwechsel mitten in der Datei");
      return false;
    }
    samples_.resize(size_t(n) * ch);
    const auto fmt = AVSampleFormat(frame_->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    for (uint32_t c = 0; c < ch; ++c) {
      const uint8_t* src = planar ? frame_->extended_data[c] : frame_->extended_data[0];
      const int step = planar ? 1 : int(ch);
      const int off = planar ? 0 : int(c);
      float* dst = samples_.data() + c;
      switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT: {
          const float* s = reinterpret_cast<const float*>(src);
          for (int i = 0; i < n; ++i) dst[size_t(i) * ch] = s[size_t(i) * step + off];
          break;
        }
        case AV_SAMPLE_FMT_DBL: {
          const double* s = reinterpret_cast<const double*>(src);
          for (int i = 0; i < n; ++i) dst[size_t(i) * ch] = float(s[size_t(i) * step + off]);
          break;
        }
        case AV_SAMPLE_FMT_S16: {
          const int16_t* s = reinterpret_cast<const int16_t*>(src);
          for (int i = 0; i < n; ++i) dst[size_t(i) * ch] = float(s[size_t(i) * step + off]) * (1.0f / 32768.0f);
          break;
        }
        case AV_SAMPLE_FMT_S32: {
          const int32_t* s = reinterpret_cast<const int32_t*>(src);
          for (int i = 0; i < n; ++i) dst[size_t(i) * ch] = float(s[size_t(i) * step + off]) * (1.0f / 2147483648.0f);
          break;
        }
        case AV_SAMPLE_FMT_U8: {
          const uint8_t* s = src;
          for (int i = 0; i < n; ++i) dst[size_t(i) * ch] = float(int(s[size_t(i) * step + off]) - 128) * (1.0f / 128.0f);
          break;
        }
        default:
          fail("unbekanntes Sample-Format");
          return false;
      }
    }
    readIndex_ = 0;
    if (seekPending_) {
      // Where this frame starts, from its time stamp; without one, trust the
      // demuxer to have landed on the target.
      const int64_t pts = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) {
        const AVStream* st = fmt_->streams[streamIndex_];
        const int64_t first = av_rescale_q(pts, st->time_base, AVRational{1, int(format_.sampleRate)});
        if (int64_t(seekTarget_) > first) {
          const uint64_t skip = std::min<uint64_t>(uint64_t(int64_t(seekTarget_) - first), uint64_t(n));
          readIndex_ = skip * ch;
          if (skip == uint64_t(n)) return false;  // still before the target
        }
      }
      seekPending_ = false;
    }
    return readIndex_ < samples_.size();
  }

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int streamIndex_ = -1;
  std::vector<float> samples_;  // interleaved frames of the last decoded frame
  size_t readIndex_ = 0;        // next unread float in samples_
  uint64_t seekTarget_ = 0;
  bool seekPending_ = false;
  bool endReached_ = false;
  bool draining_ = false;
};

}  // namespace

// [SECTION] Factories

std::unique_ptr<AacDecoder> openFfmpegAacDecoder(const std::filesystem::path& path, std::string& error) {
  auto dec = std::make_unique<FfmpegAacDecoder>(path);
  if (!dec->open(error)) return nullptr;
  return dec;
}

std::unique_ptr<Decoder> openFfmpegDecoder(const std::filesystem::path& path, std::string& error) {
  auto dec = std::make_unique<FfmpegAacDecoder>(path);
  if (!dec->open(error)) return nullptr;
  return dec;
}

}  // namespace quor::decode
