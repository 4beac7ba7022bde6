// [SECTION] Sample ring and data source
// [SECTION] Stream reader and MP3 decoder
// [SECTION] Decode loop
// [SECTION] Positions, jumps and the song snapshot
#include "app/base/Log.h"
#include "radio/RadioDecodeState.h"
#include "radio/RadioStream.h"

#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace quor {

namespace {

constexpr uint64_t kFirstStartBytes = 16384;  // received before the first decoder start
constexpr uint64_t kProbeBytes = 16384;       // a frame must sync within these
constexpr size_t kBlockFrames = 2048;
constexpr size_t kFetchBytes = 2048;
constexpr uint64_t kDecoderHeldBytes = 17408;  // what the decoder holds ahead of its output
constexpr uint32_t kRingSeconds = 8;
constexpr double kPlayingSeconds = 1.5;
constexpr uint32_t kRateMeasureSeconds = 4;
constexpr auto kRingFullWait = std::chrono::milliseconds(10);
constexpr auto kStartWait = std::chrono::milliseconds(20);

}  // namespace

// [SECTION] Sample ring and data source

bool PcmRing::allocate(uint64_t frames) {
  data_.reset(new (std::nothrow) float[frames * kChannels]);
  if (!data_) return false;
  capacity_ = frames;
  reset();
  return true;
}

uint64_t PcmRing::availableRead() const {
  return writePos_.load(std::memory_order_acquire) - readPos_.load(std::memory_order_acquire);
}

uint64_t PcmRing::write(const float* in, uint64_t frames) {
  if (capacity_ == 0) return 0;
  const uint64_t w = writePos_.load(std::memory_order_relaxed);
  const uint64_t r = readPos_.load(std::memory_order_acquire);
  const uint64_t n = std::min(frames, capacity_ - (w - r));
  const uint64_t at = w % capacity_;
  const uint64_t first = std::min(n, capacity_ - at);
  std::memcpy(data_.get() + at * kChannels, in, first * kChannels * sizeof(float));
  std::memcpy(data_.get(), in + first * kChannels, (n - first) * kChannels * sizeof(float));
  writePos_.store(w + n, std::memory_order_release);
  return n;
}

uint64_t PcmRing::read(float* out, uint64_t frames) {
  if (capacity_ == 0) return 0;
  const uint64_t r = readPos_.load(std::memory_order_relaxed);
  const uint64_t w = writePos_.load(std::memory_order_acquire);
  const uint64_t n = std::min(frames, w - r);
  const uint64_t at = r % capacity_;
  const uint64_t first = std::min(n, capacity_ - at);
  std::memcpy(out, data_.get() + at * kChannels, first * kChannels * sizeof(float));
  std::memcpy(out + first * kChannels, data_.get(), (n - first) * kChannels * sizeof(float));
  readPos_.store(r + n, std::memory_order_release);
  return n;
}

void PcmRing::reset() {
  writePos_.store(0, std::memory_order_release);
  readPos_.store(0, std::memory_order_release);
}

SourceRead RadioDataSource::read(float* out, uint64_t frames) {
  // Audio thread: copy what the ring holds, pad with silence, never wait.
  const uint64_t got = owner_.ringReady.load(std::memory_order_acquire) ? owner_.ring.read(out, frames) : 0;
  owner_.playedFrames.fetch_add(int64_t(got), std::memory_order_relaxed);
  if (got < frames) {
    std::fill(out + got * PcmRing::kChannels, out + frames * PcmRing::kChannels, 0.0f);
    owner_.underrunFlag->store(true, std::memory_order_relaxed);
  }
  return SourceRead{frames, false};
}

AudioFormat RadioDataSource::format() const {
  return AudioFormat{owner_.sampleRate.load(std::memory_order_acquire), PcmRing::kChannels};
}

uint64_t RadioDataSource::cursor() const {
  return uint64_t(owner_.playedFrames.load(std::memory_order_relaxed));
}

DataSource& RadioStream::dataSource() { return decodeState_->source; }

int64_t RadioStream::playedFrames() const { return decodeState_->playedFrames.load(std::memory_order_relaxed); }

double RadioStream::bufferedSeconds() const {
  const uint32_t rate = decodeState_->sampleRate.load(std::memory_order_acquire);
  if (state_.load() == int32_t(RadioStreamState::Connecting) || rate == 0) return 0.0;
  return double(decodeState_->ring.availableRead()) / double(rate);
}

// [SECTION] Stream reader and MP3 decoder

namespace {

// The decoder's byte source for one run, read strictly forward from the buffer.
struct StreamReader {
  StreamBuffer& buffer;
  uint64_t readPos;
  std::atomic<uint64_t>& decodePosition;
  const std::atomic<int64_t>& pendingSeek;
  const std::atomic<bool>& stop;
  bool started = false;
  uint64_t total = 0;  // bytes fetched in this run

  // 0 when the buffer is closed and read out, at a stop, or (once started)
  // while a jump waits.
  size_t read(std::span<uint8_t> dst, bool wait = true) {
    if (started && pendingSeek.load() >= 0) return 0;
    // A jump asked for while waiting at the live edge is taken at once,
    // not only when the next bytes arrive.
    const size_t n = buffer.read(readPos, dst, stop, wait, started ? &pendingSeek : nullptr);
    decodePosition.store(readPos);
    total += n;
    return n;
  }
};

bool initMpg123Once() {
  static const bool ok = mpg123_init() == MPG123_OK;
  return ok;
}

// libmpg123 in feed mode: bytes go in as the reader delivers them, float
// frames at the stream's own rate come out, as stereo.
class Mp3Feed {
 public:
  enum class Start { Ok, NoMp3, NoBytes };
  enum class Read { Frames, NoBytes, Lost, RateChanged };

  Mp3Feed() = default;
  ~Mp3Feed() { close(); }
  Mp3Feed(const Mp3Feed&) = delete;
  Mp3Feed& operator=(const Mp3Feed&) = delete;

  uint32_t rate() const { return rate_; }

  // A fresh decoder over the reader: fine once a frame header synced within
  // the first bytes fed.
  Start start(StreamReader& reader, float* scratch, size_t scratchFrames) {
    // A new handle for every run: a reused one would not announce the
    // format of the new run.
    close();
    if (!open()) return Start::NoMp3;
    fed_ = 0;
    uint64_t fed = 0;
    for (;;) {
      size_t done = 0;
      const int rc = mpg123_read(handle_, reinterpret_cast<unsigned char*>(scratch),
                                 scratchFrames * sizeof(float), &done);
      if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(handle_, &rate, &channels, &encoding);
        if (rate <= 0 || channels < 1 || channels > 2 || encoding != MPG123_ENC_FLOAT_32) return Start::NoMp3;
        rate_ = uint32_t(rate);
        channels_ = uint32_t(channels);
        return Start::Ok;
      }
      if (rc != MPG123_NEED_MORE && rc != MPG123_OK) return Start::NoMp3;
      if (fed >= kProbeBytes) return Start::NoMp3;
      uint8_t piece[kFetchBytes];
      const size_t n = reader.read({piece, size_t(std::min<uint64_t>(kFetchBytes, kProbeBytes - fed))});
      if (n == 0) return Start::NoBytes;
      if (mpg123_feed(handle_, piece, n) != MPG123_OK) return Start::NoMp3;
      fed += n;
      fed_ += n;
    }
  }

  // Up to maxFrames stereo frames into out (room for maxFrames × 2 floats).
  // The decoder is kept fed about kDecoderHeldBytes ahead of what it has
  // parsed (in fetches of at most 2048 bytes), so that the fixed correction
  // of the heard position and of the title times matches what it holds.
  Read read(StreamReader& reader, float* out, size_t maxFrames, size_t& frames) {
    frames = 0;
    bool dry = false;
    for (;;) {
      // Topping up waits for the bytes, also at the live edge: the decoder
      // then always holds what the fixed correction assumes. Only a closed
      // buffer, a stop or a pending jump lets it run dry.
      while (!dry && held() + kFetchBytes <= kDecoderHeldBytes) dry = !feedPiece(reader, true);
      size_t done = 0;
      const int rc =
          mpg123_read(handle_, reinterpret_cast<unsigned char*>(out), maxFrames * channels_ * sizeof(float), &done);
      if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(handle_, &rate, &channels, &encoding);
        if (uint32_t(rate) != rate_ || channels < 1 || channels > 2 || encoding != MPG123_ENC_FLOAT_32)
          return Read::RateChanged;
        channels_ = uint32_t(channels);
        // Whatever came with the announcement was sized for the old layout
        // (a broken join can flip stereo to mono): it is dropped, or the
        // widening below would run past the block.
        continue;
      }
      if (done > 0) {
        frames = std::min<size_t>(done / (channels_ * sizeof(float)), maxFrames);
        if (channels_ == 1) {
          for (size_t i = frames; i-- > 0;) out[2 * i] = out[2 * i + 1] = out[i];
        }
        return Read::Frames;
      }
      if (rc != MPG123_NEED_MORE && rc != MPG123_OK) return Read::Lost;
      if (!feedPiece(reader, true)) return Read::NoBytes;
    }
  }

 private:
  bool open() {
    if (!initMpg123Once()) return false;
    int err = MPG123_OK;
    handle_ = mpg123_new(nullptr, &err);
    if (!handle_) return false;
    mpg123_param(handle_, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    mpg123_param(handle_, MPG123_RESYNC_LIMIT, long(kProbeBytes), 0.0);
    // Every rate and both channel layouts stay allowed: a narrowed set
    // makes the library convert inside its own buffers.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    return mpg123_open_feed(handle_) == MPG123_OK;
  }
  void close() {
    if (!handle_) return;
    mpg123_close(handle_);
    mpg123_delete(handle_);
    handle_ = nullptr;
  }

  // Bytes fed but not yet parsed by the decoder.
  uint64_t held() const {
    const off_t parsed = mpg123_tell_stream(handle_);
    return parsed > 0 && uint64_t(parsed) < fed_ ? fed_ - uint64_t(parsed) : (parsed > 0 ? 0 : fed_);
  }
  bool feedPiece(StreamReader& reader, bool wait) {
    uint8_t piece[kFetchBytes];
    const size_t n = reader.read(piece, wait);
    if (n == 0 || mpg123_feed(handle_, piece, n) != MPG123_OK) return false;
    fed_ += n;
    return true;
  }

  mpg123_handle* handle_ = nullptr;
  uint64_t fed_ = 0;  // since the last open
  uint32_t rate_ = 0;
  uint32_t channels_ = 2;
};

}  // namespace

// [SECTION] Decode loop

void RadioStream::decodeLoop() {
  RadioDecodeState& ds = *decodeState_;
  for (;;) {
    if (stop_.load() || state_.load() == int32_t(RadioStreamState::Failed)) return;
    if (buffer_.endPosition() >= kFirstStartBytes) break;
    std::this_thread::sleep_for(kStartWait);
  }

  uint64_t start = 0, framePosition = 0, frameBase = 0;
  std::vector<float> block(kBlockFrames * PcmRing::kChannels);  // one reused block of 16 KiB
  Mp3Feed decoder;
  bool firstRun = true;

  for (;;) {
    StreamReader reader{buffer_, start, decodePosition_, pendingSeek_, stop_};
    Mp3Feed::Start started = decoder.start(reader, block.data(), block.size());
    if (started == Mp3Feed::Start::NoBytes) return;  // stopped, or the network's failure says why
    if (started != Mp3Feed::Start::Ok || (!firstRun && decoder.rate() != ds.sampleRate.load())) {
      fail("Kein MP3-Stream erkannt");
      return;
    }
    reader.started = true;

    if (firstRun) {
      firstRun = false;
      const uint32_t rate = decoder.rate();
      if (!ds.ring.allocate(uint64_t(rate) * kRingSeconds)) {
        fail("Zu wenig Speicher für den Puffer");
        return;
      }
      ds.sampleRate.store(rate, std::memory_order_release);
      ds.ringReady.store(true, std::memory_order_release);
      int32_t connecting = int32_t(RadioStreamState::Connecting);
      state_.compare_exchange_strong(connecting, int32_t(RadioStreamState::Buffering));
      logInfo("Radio: MP3-Stream, {} Hz", rate);
    }
    const uint32_t rate = ds.sampleRate.load();

    bool jumped = false;
    while (!stop_.load()) {
      const int64_t target = pendingSeek_.load();
      if (target >= 0) {
        // The player stopped its sound before asking: the audio thread is
        // not reading while the ring is emptied.
        ds.ring.reset();
        framePosition = uint64_t(ds.playedFrames.load());
        std::string current;
        std::vector<TimedTitle> future;
        for (TitleMarker& m : buffer_.titleMarkers()) {
          if (m.position <= uint64_t(target)) current = std::move(m.title);
          else future.push_back(TimedTitle{int64_t(m.position), std::move(m.title)});
        }
        titles_.reset(uint64_t(target), framePosition, std::move(current), std::move(future));
        decodePosition_.store(uint64_t(target));
        pendingSeek_.store(-1);
        frameBase = framePosition;
        start = uint64_t(target);
        jumped = true;
        break;
      }

      size_t frames = 0;
      const Mp3Feed::Read got = decoder.read(reader, block.data(), kBlockFrames, frames);
      if (got == Mp3Feed::Read::Lost || got == Mp3Feed::Read::RateChanged) {
        // The decoder lost the stream or saw another format: a broken
        // stretch (where a lost connection was joined to the next one, a
        // false frame header may look like a new rate) or a real change. A
        // fresh decoder has to find a frame again within the same limit as
        // at a start; a stream at another rate cannot go into the ring.
        const Mp3Feed::Start again = decoder.start(reader, block.data(), block.size());
        if (again == Mp3Feed::Start::NoBytes) {
          if (stop_.load() || pendingSeek_.load() >= 0) continue;
          break;
        }
        if (again != Mp3Feed::Start::Ok || decoder.rate() != rate) {
          fail("Kein MP3-Stream erkannt");
          return;
        }
        continue;
      }
      if (got == Mp3Feed::Read::NoBytes) {
        if (stop_.load() || pendingSeek_.load() < 0) break;
        continue;  // the jump is taken at the top
      }

      uint64_t written = 0;
      while (written < frames) {
        if (stop_.load() || pendingSeek_.load() >= 0) break;
        const uint64_t n = ds.ring.write(block.data() + written * PcmRing::kChannels, frames - written);
        if (n == 0) std::this_thread::sleep_for(kRingFullWait);
        written += n;
      }
      framePosition += written;

      const uint64_t decodedEnd = start + reader.total;
      const uint64_t decodedByte = decodedEnd > kDecoderHeldBytes ? decodedEnd - kDecoderHeldBytes : 0;
      titles_.advance(decodedByte, framePosition);
      if (framePosition - frameBase > uint64_t(kRateMeasureSeconds) * rate && reader.total > kDecoderHeldBytes)
        bytesPerSecond_.store(double(rate) * double(reader.total - kDecoderHeldBytes) /
                              double(framePosition - frameBase));
      if (state_.load() == int32_t(RadioStreamState::Buffering) && pendingSeek_.load() < 0 &&
          bufferedSeconds() >= kPlayingSeconds) {
        int32_t buffering = int32_t(RadioStreamState::Buffering);
        state_.compare_exchange_strong(buffering, int32_t(RadioStreamState::Playing));
      }
    }
    if (!jumped) break;
  }
  if (!stop_.load() && state_.load() != int32_t(RadioStreamState::Failed)) fail("Der Stream wurde beendet");
}

// [SECTION] Positions, jumps and the song snapshot

uint64_t RadioStream::playedBytePosition() const {
  const uint64_t decoded = decodePosition_.load();
  const double behind = bufferedSeconds() * bytesPerSecond_.load() + double(kDecoderHeldBytes);
  if (behind >= double(decoded)) return 0;
  return uint64_t(double(decoded) - behind);
}

void RadioStream::seekToByte(uint64_t target) {
  const uint64_t first = buffer_.firstPosition();
  const uint64_t end = buffer_.endPosition();
  const uint64_t lag = uint64_t(2.0 * bytesPerSecond_.load());
  const uint64_t upper = lag < end ? end - lag : first;
  if (target > upper) target = upper;
  else if (target < first) target = first;
  int32_t s = state_.load();
  while (s != int32_t(RadioStreamState::Failed) &&
         !state_.compare_exchange_weak(s, int32_t(RadioStreamState::Buffering))) {
  }
  pendingSeek_.store(int64_t(target));
}

RadioSongSnapshot RadioStream::songSnapshot() const {
  RadioSongSnapshot snap;
  const uint64_t heard = playedBytePosition();
  const std::vector<TitleMarker> markers = buffer_.titleMarkers();
  uint64_t from = buffer_.firstPosition();
  uint64_t to = buffer_.endPosition();
  snap.stillRunning = true;
  for (const TitleMarker& m : markers) {
    if (m.position > heard) {
      snap.stillRunning = false;
      to = m.position;
      break;
    }
    snap.title = m.title;
    from = m.position;
    snap.startComplete = m.hadPrevious && m.position >= buffer_.firstPosition();
  }
  snap.bytes = buffer_.copyBytes(from, to);
  return snap;
}

}  // namespace quor
