// [SECTION] Decode worker
// [SECTION] Opening
// [SECTION] Audio-thread side
// [SECTION] Worker side
#include "audio/StreamSource.h"

#include <algorithm>
#include <cstring>

#include "app/base/Log.h"
#include "audio/AacDecoder.h"
#include "audio/Decoder.h"

namespace quor {

// [SECTION] Decode worker

DecodeWorker::DecodeWorker(bool threaded) {
  if (threaded) thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

DecodeWorker::~DecodeWorker() {
  // Without a thread there is nothing to join. The join must finish before the mutex and the
  // source list are destroyed, since run() uses both.
  if (thread_.joinable()) {
    thread_.request_stop();
    wake_.notify_all();
    thread_.join();
  }
}

void DecodeWorker::add(StreamSource* source) {
  {
    std::lock_guard lock(mutex_);
    sources_.push_back(source);
  }
  wake_.notify_all();
}

void DecodeWorker::remove(StreamSource* source) {
  // Rounds run with this mutex held, so taking it waits for the current round to end, and later
  // rounds no longer find the source.
  std::lock_guard lock(mutex_);
  std::erase(sources_, source);
}

bool DecodeWorker::pass() {
  bool worked = false;
  // At most four chunks (16384 frames) per source and round, so one source with an empty ring does
  // not hold up the others. The |= still calls fill when worked is already true.
  for (StreamSource* s : sources_) worked |= s->fill(4);
  return worked;
}

void DecodeWorker::pump() {
  std::lock_guard lock(mutex_);
  for (StreamSource* s : sources_) s->fill(1 << 30, true);
}

void DecodeWorker::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // The lock is dropped between rounds so that add/remove never wait
    // for more than a few chunks.
    if (pass()) {
      lock.unlock();
      lock.lock();
      continue;
    }
    // Seeks and the low mark are polled: the audio thread may not wake us.
    wake_.wait_for(lock, stop, std::chrono::milliseconds(5), [] { return false; });
  }
}

// [SECTION] Opening

std::unique_ptr<StreamSource> StreamSource::open(const std::filesystem::path& path, DecodeWorker& worker,
                                                 std::string& error) {
  std::unique_ptr<StreamSource> s(new StreamSource());
  if (isMediaFoundationType(path)) {
    s->aac_ = createAacDecoder(path, &error);
    if (!s->aac_ || !s->aac_->dataSource()) {
      if (error.empty()) error = "Datei kann nicht geöffnet werden";
      return nullptr;
    }
    // decoder_ only borrows; aac_ or own_ keeps the object alive.
    s->decoder_ = s->aac_->dataSource();
  } else {
    s->own_ = decode::openDecoder(path, error);
    if (!s->own_) return nullptr;
    s->decoder_ = s->own_.get();
  }
  decode::Format f = s->decoder_->format();
  if (f.sampleRate == 0 || f.channels == 0 || f.channels > 8) {
    error = "Nicht unterstütztes Format (" + std::to_string(f.channels) + " Kanäle): " + path.string();
    return nullptr;
  }
  s->format_ = {f.sampleRate, f.channels};
  s->length_ = s->decoder_->length();
  s->lowMark_ = f.sampleRate;
  // Two seconds, but at least four chunks, so very low rates still have room: 8000 Hz gets 16384
  // frames instead of 16000.
  s->capacity_ = std::max<uint64_t>(2 * f.sampleRate, 4 * kChunk);
  s->ring_.assign(s->capacity_ * f.channels, 0.0f);
  s->chunk_.assign(kChunk * f.channels, 0.0f);
  // The first chunks now, so that a start right after opening has sound.
  s->fill(4, true);
  // Set after the last failing return, so a half-opened source is destroyed without touching the
  // worker. Registering comes after the first fill, because from then on the worker uses the
  // decoder and the ring.
  s->worker_ = &worker;
  worker.add(s.get());
  return s;
}

StreamSource::~StreamSource() {
  if (worker_) worker_->remove(this);
}

std::string StreamSource::error() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

// [SECTION] Audio-thread side

SourceRead StreamSource::read(float* out, uint64_t frames) {
  // Zero frames without the end flag, so that a pending seek is not taken for the end of the file.
  if (seekPending()) return {0, false};
  const uint64_t r = readPos_.load(std::memory_order_relaxed);
  // The end flag before the write position: the worker sets it only after
  // publishing the last frames.
  const bool ended = ended_.load(std::memory_order_acquire);
  const uint64_t avail = writePos_.load(std::memory_order_acquire) - r;
  const uint64_t n = std::min(frames, avail);
  const uint32_t ch = format_.channels;
  uint64_t done = 0;
  while (done < n) {
    uint64_t at = (r + done) % capacity_;
    // A read across the end of the ring takes two copies: with capacity 88200 and position 88000,
    // 512 frames split into 200 and 312.
    uint64_t run = std::min(n - done, capacity_ - at);
    std::memcpy(out + done * ch, ring_.data() + at * ch, run * ch * sizeof(float));
    done += run;
  }
  // Released only after the copy, since this hands the slots back to the worker for overwriting.
  readPos_.store(r + n, std::memory_order_release);
  cursor_.fetch_add(n, std::memory_order_relaxed);
  // The end is reported together with the last frames, once the ring is drained: with 300 frames
  // left, a request for 512 returns 300 and true.
  const bool atEnd = ended && n == avail;
  return {n, atEnd};
}

void StreamSource::seek(uint64_t frame) {
  // With a length of 0 the target is passed on unclamped.
  if (length_ > 0) frame = std::min(frame, length_);
  seekTarget_.store(frame, std::memory_order_relaxed);
  cursor_.store(frame, std::memory_order_relaxed);
  // Incremented last, so a worker that sees the new count also sees the target. Several seeks
  // before the next fill collapse into one, to the newest target.
  seekGen_.fetch_add(1, std::memory_order_release);
}

// [SECTION] Worker side

bool StreamSource::fill(int maxChunks, bool toFull) {
  bool worked = false;
  // Read once, before the target. If another seek arrives meanwhile, the older number is stored as
  // done and the newer seek stays pending for the next call.
  const uint32_t gen = seekGen_.load(std::memory_order_acquire);
  if (gen != seekDone_.load(std::memory_order_relaxed)) {
    // The audio thread reads nothing while the seek is pending, so the
    // worker may reset both positions.
    decoder_->seek(seekTarget_.load(std::memory_order_relaxed));
    readPos_.store(0, std::memory_order_relaxed);
    writePos_.store(0, std::memory_order_relaxed);
    ended_.store(false, std::memory_order_relaxed);
    // Stored after the resets, because this reopens the ring to read(), which must find the zeroed
    // positions and the cleared end flag.
    seekDone_.store(gen, std::memory_order_release);
    worked = true;
    toFull = true;
  }
  if (ended_.load(std::memory_order_relaxed)) return worked;
  const uint32_t ch = format_.channels;
  for (int i = 0; i < maxChunks; ++i) {
    const uint64_t w = writePos_.load(std::memory_order_relaxed);
    const uint64_t used = w - readPos_.load(std::memory_order_acquire);
    // The mark decides whether to start; once started, the call goes on past it. At 44100 Hz a
    // ring holding 44000 frames gets four chunks, reaches 60384 and is then left alone until it
    // falls below 44100.
    if (!toFull && used >= lowMark_) break;
    const uint64_t space = capacity_ - used;
    // Only a whole chunk is read, so the copy below cannot overwrite frames not yet played.
    if (space < kChunk) break;
    toFull = true;  // below the mark: fill up
    decode::ReadResult r = decoder_->read(chunk_.data(), kChunk);
    uint64_t done = 0;
    while (done < r.frames) {
      uint64_t at = (w + done) % capacity_;
      uint64_t run = std::min(r.frames - done, capacity_ - at);
      std::memcpy(ring_.data() + at * ch, chunk_.data() + done * ch, run * ch * sizeof(float));
      done += run;
    }
    writePos_.store(w + r.frames, std::memory_order_release);
    worked = true;
    // A read of zero frames also counts as the end; otherwise the worker would keep retrying it
    // without pause.
    if (r.atEnd || r.frames == 0) {
      if (!decoder_->error().empty()) {
        std::lock_guard lock(errorMutex_);
        // The first error is kept and logged once, even if a seek leads to another failure. It is
        // stored before the end flag, so whoever sees decodedToEnd() can already fetch it.
        if (error_.empty()) {
          error_ = decoder_->error();
          logWarn("Wiedergabe: {}", error_);
        }
      }
      ended_.store(true, std::memory_order_release);
      break;
    }
  }
  return worked;
}

}  // namespace quor
