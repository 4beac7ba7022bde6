// [SECTION] Helpers
// [SECTION] Opening
// [SECTION] Reading
// [SECTION] Seeking
// [SECTION] Factories
//
// The demuxer is fixed from the file's first bytes (MP4 family, ADTS or Ogg)
// and only the file protocol is allowed, so a file named .m4a can never make
// FFmpeg open a playlist, another file or a network address.
//
// Ogg Vorbis and Opus go through here too: FFmpeg's own decoders for both
// are faster than libvorbisfile and opusfile, and its Ogg reader already
// removes the Opus pre-skip and trims the last packet to the end granule.

#include "audio/ffmpeg_aac_decoder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/base/FileRead.h"
#include "app/base/Log.h"
#include "platform/ffmpeg_library.h"

namespace quor::decode {
namespace {

// [SECTION] Helpers

std::string hex32(int code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
  return buf;
}

std::string avError(const FfmpegApi& ff, int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  ff.av_strerror(code, buf, sizeof buf);
  return buf;
}

// The container as the first bytes show it; Unknown when unreadable.
FileKind sniffFile(const std::filesystem::path& path) {
  bool notRegular = false;
  const int fd = openRegularFile(path, notRegular);
  if (fd < 0) return FileKind::Unknown;
  FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return FileKind::Unknown;
  }
  unsigned char head[8192];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return sniffKind(head, n);
}

// Which files one opened decoder may take.
enum class Family { Mp4, Ogg };

// "mov" for the MP4 family, "aac" for ADTS/ADIF, "ogg" for Vorbis and Opus;
// null when the content is not of the family asked for.
const char* demuxerFor(FileKind kind, Family family) {
  switch (kind) {
    case FileKind::Mp4: return family == Family::Mp4 ? "mov" : nullptr;
    case FileKind::Adts: return family == Family::Mp4 ? "aac" : nullptr;
    case FileKind::OggVorbis:
    case FileKind::OggOpus: return family == Family::Ogg ? "ogg" : nullptr;
    default: return nullptr;
  }
}

// The message templates of each family (the file does not open, no decoder
// takes it), each named for the format the user knows the file by.
struct Texts {
  const char* cannotOpen;
  const char* noDecoder;
};

Texts textsFor(FileKind kind) {
  switch (kind) {
    case FileKind::OggVorbis:
      return {"Ogg Vorbis: Format lässt sich nicht lesen ({}): {}", "Ogg Vorbis: Format lässt sich nicht lesen ({}): {}"};
    case FileKind::OggOpus:
      return {"Opus: Format lässt sich nicht lesen ({}): {}", "Opus: Format lässt sich nicht lesen ({}): {}"};
    default:
      return {"AAC: Datei lässt sich nicht öffnen ({}): {}", "AAC: kein Decoder für diese Datei ({}): {}"};
  }
}

class FfmpegDecoder final : public Decoder, public AacDecoder {
 public:
  FfmpegDecoder(const std::filesystem::path& path, Family family) : Decoder(path), family_(family) {}
  ~FfmpegDecoder() override {
    if (!ff_) return;  // FFmpeg never opened, so nothing of it was made
    ff_->av_frame_free(&frame_);
    ff_->av_packet_free(&packet_);
    ff_->avcodec_free_context(&codec_);
    ff_->avformat_close_input(&fmt_);
  }

  Decoder* dataSource() override { return this; }

  // [SECTION] Opening

  bool open(std::string& error) {
    const FileKind kind = sniffFile(path_);
    const char* demuxer = demuxerFor(kind, family_);
    const Texts texts = textsFor(family_ == Family::Mp4 ? FileKind::Mp4
                                : kind == FileKind::OggOpus ? FileKind::OggOpus : FileKind::OggVorbis);
    if (!demuxer) return openFailed(error, texts.cannotOpen, AVERROR_INVALIDDATA);
    // Only a file FFmpeg is to read opens its libraries.
    ff_ = ffmpegApi(error);
    if (!ff_) return false;
    const AVInputFormat* input = ff_->av_find_input_format(demuxer);
    if (!input) return openFailed(error, texts.cannotOpen, AVERROR_INVALIDDATA);
    input_ = input;
    int rc = openInput();
    if (rc < 0) return openFailed(error, texts.cannotOpen, rc);
    rc = ff_->avformat_find_stream_info(fmt_, nullptr);
    if (rc < 0) return openFailed(error, texts.cannotOpen, rc);
    const AVCodec* codec = nullptr;
    rc = ff_->av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (rc < 0 || !codec) return openFailed(error, texts.noDecoder, rc < 0 ? rc : AVERROR_DECODER_NOT_FOUND);
    streamIndex_ = rc;
    AVStream* st = fmt_->streams[streamIndex_];
    discardOthers();
    codec_ = ff_->avcodec_alloc_context3(codec);
    if (!codec_) return openFailed(error, texts.noDecoder, AVERROR(ENOMEM));
    rc = ff_->avcodec_parameters_to_context(codec_, st->codecpar);
    // ALAC decodes frames in parallel (AAC has no threading); a few threads
    // are plenty for one stream.
    codec_->thread_count = 4;
    codec_->thread_type = FF_THREAD_FRAME;
    if (rc >= 0) rc = ff_->avcodec_open2(codec_, codec, nullptr);
    if (rc < 0) return openFailed(error, texts.noDecoder, rc);
    frame_ = ff_->av_frame_alloc();
    packet_ = ff_->av_packet_alloc();
    if (!frame_ || !packet_) return openFailed(error, texts.noDecoder, AVERROR(ENOMEM));
    const int rate = codec_->sample_rate > 0 ? codec_->sample_rate : st->codecpar->sample_rate;
    const int channels = codec_->ch_layout.nb_channels > 0 ? codec_->ch_layout.nb_channels : st->codecpar->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0) return openFailed(error, texts.noDecoder, AVERROR_INVALIDDATA);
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
    if (family_ == Family::Ogg) {
      // Ogg counts in samples: the last page's granule less the first, which
      // for Opus still holds the pre-skip the decoder drops.
      const AVRational perSample{1, rate};
      if (st->start_time != AV_NOPTS_VALUE) start_ = ff_->av_rescale_q(st->start_time, st->time_base, perSample);
      length_ = 0;
      lengthExact_ = false;
      if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        int64_t total = ff_->av_rescale_q(st->duration, st->time_base, perSample);
        if (codec_->codec_id == AV_CODEC_ID_OPUS) total -= st->codecpar->initial_padding;
        if (total > 0) length_ = uint64_t(total), lengthExact_ = true;
      }
      // The first frame fixes where frame 0 lies. When the first Vorbis page
      // is also the last, FFmpeg stamps it late by as much as it trims from
      // the end; the length follows what it hands out. (The first Opus frame
      // keeps the stamp from before the pre-skip; later ones are right.)
      baseKnown_ = codec_->codec_id != AV_CODEC_ID_VORBIS;
      if (!refill()) endReached_ = true;
      if (base_ > 0 && length_ > uint64_t(base_)) length_ -= uint64_t(base_);
    } else {
      baseKnown_ = true;
    }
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
      if (frameRead_ < frameCount_) {
        const int n = int(std::min<uint64_t>(uint64_t(frameCount_ - frameRead_), frames - done));
        copyOut(frameRead_, n, out + done * ch);
        frameRead_ += n;
        done += uint64_t(n);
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
    if (family_ == Family::Ogg) {
      // FFmpeg's Ogg reader keeps state from the last page it read: after
      // the end page, a jump back near the end gets time stamps one packet
      // late. A fresh reader (headers only, a few KiB) has none of that.
      ff_->avformat_close_input(&fmt_);
      const int rc = openInput();
      if (rc < 0 || streamIndex_ >= int(fmt_->nb_streams)) {
        fail("Springen fehlgeschlagen: " + avError(*ff_, rc < 0 ? rc : AVERROR_INVALIDDATA));
        return false;
      }
    }
    AVStream* st = fmt_->streams[streamIndex_];
    // Start a little early: AAC frames overlap, so the first frame after a
    // jump is only right when its predecessor went through the decoder. Near
    // the start that predecessor is the encoder's priming packet, which MP4
    // files place before time 0.
    // Ogg: Vorbis needs the packet before the target (blocks of up to 8192
    // samples overlap by half), Opus 80 ms of decoding to settle.
    int64_t from = int64_t(frame) - 4096 - (frame < 4096 ? 4096 : 0);
    if (family_ == Family::Ogg) from = std::max<int64_t>(0, int64_t(frame) - 8192) + start_ + base_;
    int64_t ts = ff_->av_rescale_q(from, AVRational{1, int(format_.sampleRate)}, st->time_base);
    int rc = ff_->av_seek_frame(fmt_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0 && ts < 0) rc = ff_->av_seek_frame(fmt_, streamIndex_, 0, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
      fail("Springen fehlgeschlagen: " + avError(*ff_, rc));
      return false;
    }
    ff_->avcodec_flush_buffers(codec_);
    frameRead_ = frameCount_ = 0;
    endReached_ = false;
    draining_ = false;
    seekTarget_ = frame;
    seekPending_ = true;
    positionKnown_ = false;
    return true;
  }

 private:
  // Opens the file with the demuxer chosen at open, file protocol only.
  int openInput() {
    AVDictionary* opts = nullptr;
    ff_->av_dict_set(&opts, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path_.string();
    const int rc = ff_->avformat_open_input(&fmt_, url.c_str(), input_, &opts);
    ff_->av_dict_free(&opts);
    if (rc >= 0 && streamIndex_ >= 0) discardOthers();
    return rc;
  }

  void discardOthers() {
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
      if (int(i) != streamIndex_) fmt_->streams[i]->discard = AVDISCARD_ALL;
  }

  bool openFailed(std::string& error, const char* text, int code) {
    error = formatText(text, hex32(code), path_);
    logWarn("{}", error);
    return false;
  }

  // Decodes until frame_ holds unread samples; false at the end of the
  // stream or on an error (after fail()).
  bool refill() {
    for (;;) {
      int rc = ff_->avcodec_receive_frame(codec_, frame_);
      if (rc == 0) {
        if (takeFrame()) return true;
        ff_->av_frame_unref(frame_);
        continue;
      }
      if (rc == AVERROR_EOF) return false;
      if (rc != AVERROR(EAGAIN)) {
        fail(avError(*ff_, rc));
        return false;
      }
      if (draining_) return false;
      rc = ff_->av_read_frame(fmt_, packet_);
      if (rc == AVERROR_EOF) {
        draining_ = true;
        ff_->avcodec_send_packet(codec_, nullptr);
        continue;
      }
      if (rc < 0) {
        fail(avError(*ff_, rc));
        return false;
      }
      if (packet_->stream_index != streamIndex_) {
        ff_->av_packet_unref(packet_);
        continue;
      }
      rc = ff_->avcodec_send_packet(codec_, packet_);
      ff_->av_packet_unref(packet_);
      if (rc < 0 && rc != AVERROR(EAGAIN)) {
        fail(avError(*ff_, rc));
        return false;
      }
    }
  }

  // Writes `count` frames of frame_ from sample `from` on as interleaved
  // floats; conversion happens here, straight into the caller's buffer.
  void copyOut(int from, int count, float* out) const {
    const uint32_t ch = format_.channels;
    const auto fmt = AVSampleFormat(frame_->format);
    const bool planar = ff_->av_sample_fmt_is_planar(fmt);
    // Vorbis, Opus and AAC hand out planar floats: interleave them in one
    // pass over the output.
    if (fmt == AV_SAMPLE_FMT_FLTP && ch == 2) {
      const float* l = reinterpret_cast<const float*>(frame_->extended_data[0]) + from;
      const float* r = reinterpret_cast<const float*>(frame_->extended_data[1]) + from;
      for (int i = 0; i < count; ++i) out[2 * i] = l[i], out[2 * i + 1] = r[i];
      return;
    }
    for (uint32_t c = 0; c < ch; ++c) {
      const uint8_t* src = planar ? frame_->extended_data[c] : frame_->extended_data[0];
      const size_t step = planar ? 1 : ch;
      const size_t off = planar ? size_t(from) : size_t(from) * ch + c;
      float* dst = out + c;
      switch (ff_->av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT: {
          const float* s = reinterpret_cast<const float*>(src) + off;
          for (int i = 0; i < count; ++i) dst[size_t(i) * ch] = s[size_t(i) * step];
          break;
        }
        case AV_SAMPLE_FMT_DBL: {
          const double* s = reinterpret_cast<const double*>(src) + off;
          for (int i = 0; i < count; ++i) dst[size_t(i) * ch] = float(s[size_t(i) * step]);
          break;
        }
        case AV_SAMPLE_FMT_S16: {
          const int16_t* s = reinterpret_cast<const int16_t*>(src) + off;
          for (int i = 0; i < count; ++i) dst[size_t(i) * ch] = float(s[size_t(i) * step]) * (1.0f / 32768.0f);
          break;
        }
        case AV_SAMPLE_FMT_S32: {
          const int32_t* s = reinterpret_cast<const int32_t*>(src) + off;
          for (int i = 0; i < count; ++i) dst[size_t(i) * ch] = float(s[size_t(i) * step]) * (1.0f / 2147483648.0f);
          break;
        }
        case AV_SAMPLE_FMT_U8: {
          const uint8_t* s = src + off;
          for (int i = 0; i < count; ++i) dst[size_t(i) * ch] = float(int(s[size_t(i) * step]) - 128) * (1.0f / 128.0f);
          break;
        }
        default: break;  // refused in takeFrame
      }
    }
  }

  // Checks the decoded frame, places it in the stream and drops what lies
  // before a pending seek target. False when nothing of it remains.
  bool takeFrame() {
    const int n = frame_->nb_samples;
    const uint32_t ch = format_.channels;
    if (n <= 0) return false;
    if (uint32_t(frame_->ch_layout.nb_channels) != ch || uint32_t(frame_->sample_rate) != format_.sampleRate) {
      fail("Formatwechsel mitten in der Datei");
      return false;
    }
    switch (ff_->av_get_packed_sample_fmt(AVSampleFormat(frame_->format))) {
      case AV_SAMPLE_FMT_FLT:
      case AV_SAMPLE_FMT_DBL:
      case AV_SAMPLE_FMT_S16:
      case AV_SAMPLE_FMT_S32:
      case AV_SAMPLE_FMT_U8: break;
      default:
        fail("unbekanntes Sample-Format");
        return false;
    }
    frameRead_ = 0;
    frameCount_ = n;
    // Where this frame starts: from its time stamp, else right behind the
    // previous frame. Ogg stamps only the first packet of a page.
    const int64_t pts = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_->best_effort_timestamp;
    bool known = true;
    int64_t first = position_;
    if (pts != AV_NOPTS_VALUE) {
      const AVStream* st = fmt_->streams[streamIndex_];
      first = ff_->av_rescale_q(pts, st->time_base, AVRational{1, int(format_.sampleRate)}) - start_ - base_;
    } else if (!positionKnown_) {
      known = false;
    }
    if (!baseKnown_) {
      // The first frame after opening starts the stream by definition.
      if (known) base_ = first;
      first = 0, known = true, baseKnown_ = true;
    }
    if (known) position_ = first + n, positionKnown_ = true;
    if (seekPending_) {
      if (!known) {
        // Without a stamp: the MP4 demuxer lands on the target; an Ogg frame
        // ahead of the first stamped one lies in the run-up before it.
        if (family_ == Family::Ogg) return false;
      } else if (int64_t(seekTarget_) > first) {
        const uint64_t skip = std::min<uint64_t>(uint64_t(int64_t(seekTarget_) - first), uint64_t(n));
        frameRead_ = int(skip);
        if (skip == uint64_t(n)) return false;  // still before the target
      }
      seekPending_ = false;
    }
    return frameRead_ < frameCount_;
  }

  const FfmpegApi* ff_ = nullptr;
  const AVInputFormat* input_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int streamIndex_ = -1;
  int frameRead_ = 0;   // next unread sample of frame_
  int frameCount_ = 0;  // samples in frame_, 0 when it holds none
  Family family_;
  int64_t start_ = 0;      // the stream's first sample in its own count (Ogg)
  int64_t base_ = 0;       // the first frame's stamp when it is not 0 (Ogg)
  bool baseKnown_ = false;
  int64_t position_ = 0;   // frame index right behind the last decoded frame
  bool positionKnown_ = false;
  uint64_t seekTarget_ = 0;
  bool seekPending_ = false;
  bool endReached_ = false;
  bool draining_ = false;
};

}  // namespace

// [SECTION] Factories

std::unique_ptr<AacDecoder> openFfmpegAacDecoder(const std::filesystem::path& path, std::string& error) {
  auto dec = std::make_unique<FfmpegDecoder>(path, Family::Mp4);
  if (!dec->open(error)) return nullptr;
  return dec;
}

std::unique_ptr<Decoder> openFfmpegDecoder(const std::filesystem::path& path, std::string& error) {
  auto dec = std::make_unique<FfmpegDecoder>(path, Family::Mp4);
  if (!dec->open(error)) return nullptr;
  return dec;
}

std::unique_ptr<Decoder> openOggDecoder(const std::filesystem::path& path, std::string& error) {
  auto dec = std::make_unique<FfmpegDecoder>(path, Family::Ogg);
  if (!dec->open(error)) return nullptr;
  return dec;
}

}  // namespace quor::decode
