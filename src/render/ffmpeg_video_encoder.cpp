// [SECTION] Helpers
// [SECTION] Opening
// [SECTION] Writing (caller)
// [SECTION] Encoding (worker)
// [SECTION] Finishing
//
// Pictures arrive as bottom-up BGRA from the GL read-back; libswscale reads
// them with a negative stride (so no flip pass) and converts to BT.709
// yuv420p for libx264. Sound arrives as interleaved 16-bit PCM and is cut
// into the AAC encoder's 1024-frame blocks here. Video time stamps count
// frames in a 1/fps time base, audio time stamps count samples, so both
// tracks start at 0 and stay exact over any length.

#include "render/ffmpeg_video_encoder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>
#include <system_error>

#include "app/base/FileWrite.h"
#include "app/base/Log.h"
#include "platform/ffmpeg_library.h"

namespace quor {

// [SECTION] Helpers

int64_t videoBitRate(int32_t width, int32_t height, int32_t fps) {
  // 0.17 bit for each pixel of each frame, rounded down: 1080 × 1080 at 30 fps is 34,992,000
  // pixels a second, so about 5.95 Mbit/s. Multiplying as double keeps large sizes from
  // overflowing int32_t.
  return static_cast<int64_t>(std::floor(double(width) * double(height) * double(fps) * 0.17));
}

std::unique_ptr<VideoEncoder> createVideoEncoder() { return std::make_unique<FfmpegEncoder>(); }

namespace {

// x264's speed preset: the export renders offline, but a full-HD track should
// still encode in a fraction of its length on an ordinary machine.
constexpr const char* kX264Preset = "veryfast";

}  // namespace

FfmpegEncoder::~FfmpegEncoder() { close(); }

// Keeps the first message, as error() promises; later ones only reach the log. The constant false
// lets callers write return fail(...). The worker thread does not call this but leaves its message
// in workerError_ for the caller's thread to pick up.
bool FfmpegEncoder::fail(const std::string& message) {
  if (error_.empty()) error_ = message;
  logWarn("Video-Export: {}", message);
  return false;
}

// With drain the worker encodes everything queued before it ends; without it the waiting jobs are
// thrown away, though a job already in hand still runs to its end. Call it without holding mutex_,
// since the worker needs that lock to finish.
void FfmpegEncoder::stopWorker(bool drain) {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    if (!drain) jobs_.clear();
    // Set under the mutex, so the worker cannot miss the wake-up between testing its condition and
    // falling asleep.
    stop_ = true;
  }
  wake_.notify_one();
  worker_.join();
  std::lock_guard lock(mutex_);
  // Jobs discarded above were never counted down by the worker, so the picture count is reset
  // here. Clearing stop_ lets a later open start a new worker.
  jobs_.clear();
  queuedPictures_ = 0;
  stop_ = false;
}

// Returns a copy, because the worker may write the string as soon as the lock is released.
std::string FfmpegEncoder::workerError() {
  std::lock_guard lock(mutex_);
  return workerError_;
}

// The worker goes first, since it uses the contexts freed below. Repeated calls do no harm: the
// pointers are null after the first one. A temporary file is removed as long as partPath_ names
// it, and publish empties partPath_ once the file has its final name.
void FfmpegEncoder::close() {
  stopWorker(false);
  if (ff_) {  // null until the first open
    ff_->sws_freeContext(sws_);
    sws_ = nullptr;
    ff_->av_frame_free(&picture_);
    ff_->av_frame_free(&sound_);
    ff_->av_packet_free(&packet_);
    ff_->avcodec_free_context(&video_);
    ff_->avcodec_free_context(&audio_);
    if (format_) {
      // Already null when finish has closed the file or the open failed. avformat_free_context
      // does not close it, so that must happen before.
      if (format_->pb) ff_->avio_closep(&format_->pb);
      ff_->avformat_free_context(format_);
      format_ = nullptr;
    }
  }
  // The streams belong to format_ and went with it, so only the pointers are dropped.
  videoStream_ = audioStream_ = nullptr;
  if (!partPath_.empty()) {
    std::error_code ec;
    std::filesystem::remove(partPath_, ec);
    partPath_.clear();
  }
}

// [SECTION] Opening

bool FfmpegEncoder::open(const std::filesystem::path& path, const EncoderSettings& settings) {
  if (openStreams(path, settings)) return true;
  close();  // nothing half-made stays on disk
  return false;
}

// An early return frees nothing itself; open calls close for whatever was built so far. The order
// matters: parameters are copied from opened encoders, the header needs both streams, and the
// worker starts last.
bool FfmpegEncoder::openStreams(const std::filesystem::path& path, const EncoderSettings& settings) {
  close();
  width_ = settings.width;
  height_ = settings.height;
  fps_ = settings.fps;
  sampleRate_ = settings.sampleRate;
  channels_ = settings.channels;
  videoFrames_ = audioFrames_ = audioEncoded_ = 0;
  pictureCount_ = 0;
  pending_.clear();
  headerWritten_ = finished_ = false;
  writeError_ = 0;
  path_ = path;
  {
    std::lock_guard lock(mutex_);
    workerError_.clear();
  }

  // FFmpeg is opened by the first export (or decode) of the process.
  std::string missing;
  ff_ = ffmpegApi(missing);
  if (!ff_) return fail(missing);
  if (ff_->avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr) < 0 || !format_)
    return fail("FFmpeg nicht verfügbar");

  // Only the file protocol: a name such as "http:x.mp4" stays a file name.
  // A temporary name of this export's own, made before FFmpeg opens it.
  std::filesystem::path part;
  const int partFd = createUniqueFileBeside(path, ".part", 0666, part);
  if (partFd < 0) return fail("Videodatei kann nicht angelegt werden");
  ::close(partFd);
  // From here on close removes the temporary file, so a failure further down leaves none on disk.
  partPath_ = part;
  AVDictionary* ioOptions = nullptr;
  ff_->av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
  const std::string url = "file:" + part.string();
  const int io = ff_->avio_open2(&format_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &ioOptions);
  // avio_open2 hands back a dictionary of the options it did not use, so it is freed on success
  // and failure alike.
  ff_->av_dict_free(&ioOptions);
  if (io < 0) return fail("Videodatei kann nicht angelegt werden");

  // MP4 stores the codec set-up once in its header rather than in the stream, and the encoders
  // have to know that before avcodec_open2.
  const bool globalHeader = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  // Video: libx264, High profile, the average bit rate of the size and rate.
  const AVCodec* h264 = ff_->avcodec_find_encoder_by_name("libx264");
  if (!h264) return fail("Kein H.264-Encoder");
  videoStream_ = ff_->avformat_new_stream(format_, nullptr);
  video_ = ff_->avcodec_alloc_context3(h264);
  if (!videoStream_ || !video_) return fail("Kein H.264-Encoder");
  // 4:2:0 chroma has half the width and half the height of the picture, hence even sizes only.
  if (width_ <= 0 || height_ <= 0 || (width_ & 1) || (height_ & 1) || fps_ <= 0)
    return fail("H.264-Encoder nimmt das Bildformat nicht an");
  video_->width = width_;
  video_->height = height_;
  video_->pix_fmt = AV_PIX_FMT_YUV420P;
  video_->time_base = AVRational{1, fps_};
  video_->framerate = AVRational{fps_, 1};
  video_->sample_aspect_ratio = AVRational{1, 1};
  video_->bit_rate = videoBitRate(width_, height_, fps_);
  video_->profile = FF_PROFILE_H264_HIGH;
  video_->field_order = AV_FIELD_PROGRESSIVE;
  // These tags only tell players how to read the colours. They must match the conversion that
  // sws_setColorspaceDetails sets up below, or the colours would be shown shifted.
  video_->color_range = AVCOL_RANGE_MPEG;
  video_->colorspace = AVCOL_SPC_BT709;
  video_->color_primaries = AVCOL_PRI_BT709;
  video_->color_trc = AVCOL_TRC_BT709;
  if (globalHeader) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ff_->av_opt_set(video_->priv_data, "preset", kX264Preset, 0);
  ff_->av_opt_set(video_->priv_data, "profile", "high", 0);
  if (ff_->avcodec_open2(video_, h264, nullptr) < 0) return fail("Kein H.264-Encoder");
  // Copied after avcodec_open2, because the encoder's header data exists only then.
  if (ff_->avcodec_parameters_from_context(videoStream_->codecpar, video_) < 0)
    return fail("Kein H.264-Encoder");
  videoStream_->time_base = video_->time_base;
  videoStream_->avg_frame_rate = video_->framerate;

  sws_ = ff_->sws_getContext(width_, height_, AV_PIX_FMT_BGRA, width_, height_, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                        nullptr, nullptr, nullptr);
  picture_ = ff_->av_frame_alloc();
  if (!sws_ || !picture_) return fail("H.264-Encoder nimmt das Bildformat nicht an");
  const int* bt709 = ff_->sws_getCoefficients(SWS_CS_ITU709);
  // Full-range input (1) to limited-range output (0), both with BT.709 coefficients; swscale would
  // otherwise use its BT.601 default. Brightness stays at 0, and 1 << 16 is a factor of 1.0 for
  // contrast and saturation.
  ff_->sws_setColorspaceDetails(sws_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  picture_->format = AV_PIX_FMT_YUV420P;
  picture_->width = width_;
  picture_->height = height_;
  if (ff_->av_frame_get_buffer(picture_, 0) < 0) return fail("Zu wenig Speicher");

  // Sound: FFmpeg's AAC encoder at 192 kbit/s in the file's own format.
  const AVCodec* aac = ff_->avcodec_find_encoder_by_name("aac");
  if (!aac) return fail("Kein AAC-Encoder");
  audioStream_ = ff_->avformat_new_stream(format_, nullptr);
  audio_ = ff_->avcodec_alloc_context3(aac);
  if (!audioStream_ || !audio_) return fail("Kein AAC-Encoder");
  if (channels_ < 1 || channels_ > 2 || sampleRate_ <= 0) return fail("AAC-Encoder nimmt das Tonformat nicht an");
  // FFmpeg's AAC encoder takes planar floats, one plane per channel, so encodeAudioFrame has to
  // separate the interleaved samples.
  audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio_->sample_rate = sampleRate_;
  ff_->av_channel_layout_default(&audio_->ch_layout, channels_);
  audio_->bit_rate = kAudioBitRate;
  audio_->time_base = AVRational{1, sampleRate_};
  if (globalHeader) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (ff_->avcodec_open2(audio_, aac, nullptr) < 0) return fail("AAC-Encoder nimmt das Tonformat nicht an");
  if (ff_->avcodec_parameters_from_context(audioStream_->codecpar, audio_) < 0)
    return fail("AAC-Encoder nimmt das Tonformat nicht an");
  audioStream_->time_base = audio_->time_base;

  sound_ = ff_->av_frame_alloc();
  packet_ = ff_->av_packet_alloc();
  if (!sound_ || !packet_) return fail("Zu wenig Speicher");
  sound_->format = AV_SAMPLE_FMT_FLTP;
  sound_->sample_rate = sampleRate_;
  // frame_size is known only after avcodec_open2. encodeAudio picks its block length by the same
  // rule, so a block always fits this buffer.
  sound_->nb_samples = audio_->frame_size > 0 ? audio_->frame_size : 1024;
  ff_->av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
  if (ff_->av_frame_get_buffer(sound_, 0) < 0) return fail("Zu wenig Speicher");
  pending_.reserve(size_t(sound_->nb_samples) * size_t(channels_));

  if (const int h = ff_->avformat_write_header(format_, nullptr); h < 0) {
    writeError_ = h;
    return fail(writeFailure("Video kann nicht geschrieben werden"));
  }
  headerWritten_ = true;
  // Started last, when everything the worker reads is in place. Until stopWorker has joined it,
  // the encoders, frames and muxer are the worker's alone.
  worker_ = std::thread([this] { workerLoop(); });
  return true;
}

// [SECTION] Writing (caller)

bool FfmpegEncoder::writeVideoFrame(const uint8_t* pixels) {
  if (!headerWritten_ || finished_) return fail("Video kann nicht geschrieben werden");
  std::vector<uint8_t> buffer;
  {
    std::unique_lock lock(mutex_);
    // Holds the caller back so that raw pictures cannot pile up; one of 1080 × 1920 takes
    // 8,294,400 bytes. The count includes the picture being encoded. A worker error also ends the
    // wait.
    room_.wait(lock, [this] { return queuedPictures_ < kQueueDepth || !workerError_.empty(); });
    if (!workerError_.empty()) {
      const std::string message = workerError_;
      lock.unlock();
      ++videoFrames_;
      return fail(message);
    }
    // Buffers the worker has finished with are used again, which saves allocating one for every
    // picture.
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  try {
    // Copied outside the lock so the worker is not held up, and the caller may overwrite its
    // pixels on return.
    buffer.assign(pixels, pixels + size_t(width_) * size_t(height_) * 4);
  } catch (const std::bad_alloc&) {
    return fail("Zu wenig Speicher");  // the frame counter stays
  }
  {
    std::lock_guard lock(mutex_);
    Job job;
    job.video = true;
    job.pixels = std::move(buffer);
    jobs_.push_back(std::move(job));
    ++queuedPictures_;
  }
  wake_.notify_one();
  ++videoFrames_;
  return true;
}

// Sound never waits for room, as only pictures count towards kQueueDepth. A caller that alternates
// the two, as VideoExport does, is held back by writeVideoFrame.
bool FfmpegEncoder::writeAudio(const int16_t* samples, uint64_t frames) {
  if (frames == 0) return true;
  if (!headerWritten_ || finished_) return fail("Video kann nicht geschrieben werden");
  audioFrames_ += frames;
  // A worker failure surfaces on a later call, not on the one whose data caused it.
  if (const std::string message = workerError(); !message.empty()) return fail(message);
  Job job;
  try {
    job.samples.assign(samples, samples + frames * uint64_t(channels_));
  } catch (const std::bad_alloc&) {
    return fail("Zu wenig Speicher");
  }
  job.frames = frames;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

// [SECTION] Encoding (worker)

void FfmpegEncoder::workerLoop() {
  // One queue carries sound and pictures, so they are encoded in the order they were written. The
  // lock is held except while encoding.
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stop requested and nothing left
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    const bool failedBefore = !workerError_.empty();
    lock.unlock();
    // After a failure the rest is dropped: the file is lost anyway.
    bool ok = true;
    if (!failedBefore) ok = job.video ? encodeVideo(job.pixels.data()) : encodeAudio(job.samples.data(), job.frames);
    lock.lock();
    // writeError_ needs no lock: while the worker runs, only drain on this thread sets it, and
    // finish reads it after the join.
    if (!ok && workerError_.empty())
      workerError_ = writeFailure(job.video ? "Bild konnte nicht kodiert werden" : "Ton konnte nicht kodiert werden");
    if (job.video) {
      // Done for dropped pictures too; otherwise a caller waiting for room would not wake to see
      // the error.
      spare_.push_back(std::move(job.pixels));
      --queuedPictures_;
      room_.notify_one();
    }
  }
}

bool FfmpegEncoder::drain(AVCodecContext* codec, AVStream* stream) {
  for (;;) {
    const int r = ff_->avcodec_receive_packet(codec, packet_);
    // Neither is a failure: EAGAIN means the encoder wants more input, EOF that it has been
    // flushed empty. One frame may yield no packet or several.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // avformat_write_header may replace the stream's time base. If it chose 1/15360, picture 3 at
    // 30 fps becomes time stamp 1536.
    ff_->av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    const int w = ff_->av_interleaved_write_frame(format_, packet_);  // takes the packet's reference
    if (w < 0) {
      writeError_ = w;
      return false;
    }
  }
}

bool FfmpegEncoder::encodeVideo(const uint8_t* pixels) {
  // The encoder may still hold the previous picture; then this gives a new one.
  if (ff_->av_frame_make_writable(picture_) < 0) return false;
  const int stride = width_ * 4;
  // The last row in memory is the top of the picture. At 1080 × 1080 it starts at byte 1079 × 4320
  // = 4,661,280, and each step of -4320 moves one row down the picture.
  const uint8_t* topRow = pixels + size_t(height_ - 1) * size_t(stride);
  const uint8_t* src[4] = {topRow, nullptr, nullptr, nullptr};
  const int srcStride[4] = {-stride, 0, 0, 0};
  ff_->sws_scale(sws_, src, srcStride, 0, height_, picture_->data, picture_->linesize);
  picture_->pts = pictureCount_++;
  return ff_->avcodec_send_frame(video_, picture_) >= 0 && drain(video_, videoStream_);
}

// Encodes the first `frames` frames of pending_ and leaves clearing it to the caller. Only the
// last block, sent by finish, may be shorter than the encoder's frame size.
bool FfmpegEncoder::encodeAudioFrame(int frames) {
  if (ff_->av_frame_make_writable(sound_) < 0) return false;
  sound_->nb_samples = frames;
  const int16_t* in = pending_.data();
  for (int c = 0; c < channels_; ++c) {
    float* out = reinterpret_cast<float*>(sound_->data[c]);
    // In stereo, frame 3 of the right channel is in[3 × 2 + 1]. The scale maps -32768 to exactly
    // -1.0 and 32767 to just under 1.0.
    for (int i = 0; i < frames; ++i) out[i] = float(in[size_t(i) * size_t(channels_) + size_t(c)]) * (1.0f / 32768.0f);
  }
  sound_->pts = int64_t(audioEncoded_);
  audioEncoded_ += uint64_t(frames);
  return ff_->avcodec_send_frame(audio_, sound_) >= 0 && drain(audio_, audioStream_);
}

// Between calls pending_ holds less than one block, so each pass takes at least one frame. With
// blocks of 1024 and 1600 frames a call, the first call encodes one block and keeps 576; the
// second adds 448 to fill a block, encodes another and keeps 128.
bool FfmpegEncoder::encodeAudio(const int16_t* samples, uint64_t frames) {
  const size_t block = size_t(audio_->frame_size > 0 ? audio_->frame_size : 1024);
  const size_t ch = size_t(channels_);
  bool ok = true;
  uint64_t left = frames;
  while (left > 0) {
    const size_t have = pending_.size() / ch;
    const size_t take = size_t(std::min<uint64_t>(left, block - have));
    pending_.insert(pending_.end(), samples, samples + take * ch);
    samples += take * ch;
    left -= take;
    if (pending_.size() / ch == block) {
      // After a failed block the rest is still cut up but no longer encoded, and the call reports
      // the failure.
      if (ok && !encodeAudioFrame(int(block))) ok = false;
      pending_.clear();
    }
  }
  return ok;
}

// [SECTION] Finishing

bool FfmpegEncoder::finish() {
  if (!headerWritten_ || finished_) return false;
  finished_ = true;
  stopWorker(true);  // everything queued is encoded first
  // The worker has ended, so this message is final. close removes the temporary file.
  if (const std::string message = workerError(); !message.empty()) {
    close();
    return fail(message);
  }
  bool ok = true;
  const size_t ch = size_t(channels_);
  if (!pending_.empty()) ok = encodeAudioFrame(int(pending_.size() / ch));
  pending_.clear();
  // Empty the encoders (x264's look-ahead, the AAC tail), then the muxer.
  ok = ff_->avcodec_send_frame(video_, nullptr) >= 0 && drain(video_, videoStream_) && ok;
  // `ok` stands last so that this encoder is flushed even when an earlier step failed.
  ok = ff_->avcodec_send_frame(audio_, nullptr) >= 0 && drain(audio_, audioStream_) && ok;
  if (const int t = ff_->av_write_trailer(format_); t < 0) {
    ok = false;
    if (writeError_ == 0) writeError_ = t;
  }
  // A failed write can stay recorded here without showing in the trailer's result.
  if (format_->pb->error != 0) {
    ok = false;
    if (writeError_ == 0) writeError_ = format_->pb->error;
  }
  // Closing flushes the last buffered bytes, so a full disk may show only now. The file therefore
  // gets its name after this, not before.
  if (const int c = ff_->avio_closep(&format_->pb); c < 0) {
    ok = false;
    if (writeError_ == 0) writeError_ = c;
  }
  if (ok) ok = publish();
  // After a successful publish this only frees memory; otherwise it also deletes the temporary
  // file. writeError_ survives it for the message below.
  close();
  if (!ok) return fail(writeFailure("Video konnte nicht abgeschlossen werden"));
  return true;
}

std::string FfmpegEncoder::writeFailure(const char* otherwise) const {
  if (writeError_ == AVERROR(ENOSPC) || writeError_ == AVERROR(EDQUOT))
    return "Datei kann nicht geschrieben werden (voll oder schreibgeschützt?).";
  return otherwise;
}

bool FfmpegEncoder::publish() {
  // Never over another file: a second export of the same track may have
  // finished under this name since the name was chosen.
  std::filesystem::path target = path_;
  std::string base = path_.stem().string();
  int n = 1;
  // A final space and one to three digits count as a running number: "Song 2" gives base "Song"
  // and n = 2, so the next try is "Song 3". "Live 1999" keeps its year and goes on to "Live 1999
  // 2". The length limit also keeps stoi within range.
  if (const size_t space = base.rfind(' '); space != std::string::npos && space + 1 < base.size() &&
                                            base.find_first_not_of("0123456789", space + 1) == std::string::npos &&
                                            base.size() - space <= 4) {
    n = std::stoi(base.substr(space + 1));
    base.resize(space);
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int err = renameNoReplace(partPath_, target);
    if (err == 0) {
      // Emptied so that close does not look for a temporary file that now has its final name.
      partPath_.clear();
      path_ = target;
      return true;
    }
    // Only a taken name is worth another try; other errors would not go away with a new number.
    if (err != EEXIST) return false;
    target = path_.parent_path() / (base + " " + std::to_string(++n) + path_.extension().string());
  }
  return false;
}

}  // namespace quor
