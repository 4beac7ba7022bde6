// Music files streamed into the mixer: each StreamSource holds a lock-free
// ring of about two seconds that one decode worker thread fills in
// 4096-frame reads whenever it drops below one second. The audio thread
// only copies out of the ring; a seek flushes it and reads silence (not the
// end) until the worker has refilled from the new place.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/DataSource.h"

namespace quor {

namespace decode {
class Decoder;
}
class AacDecoder;
class StreamSource;

// The one thread that decodes every streamed source. Without a thread
// (tests) the owner calls pump() itself.
class DecodeWorker {
 public:
  explicit DecodeWorker(bool threaded = true);
  ~DecodeWorker();
  DecodeWorker(const DecodeWorker&) = delete;
  DecodeWorker& operator=(const DecodeWorker&) = delete;

  void add(StreamSource* source);
  // Returns once the worker no longer touches the source.
  void remove(StreamSource* source);
  // Fills every source as far as it goes (threadless use).
  void pump();

 private:
  void run(std::stop_token stop);
  bool pass();  // one round over the sources; true when it decoded something

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<StreamSource*> sources_;
  std::jthread thread_;
};

class StreamSource final : public DataSource {
 public:
  static constexpr uint64_t kChunk = 4096;

  // Opens the file (AAC and ALAC through the AacDecoder, everything else
  // through the file decoders), decodes its first chunks at once and hands
  // it to the worker. Null with a German message in `error`.
  static std::unique_ptr<StreamSource> open(const std::filesystem::path& path, DecodeWorker& worker,
                                            std::string& error);
  ~StreamSource() override;

  SourceRead read(float* out, uint64_t frames) override;
  void seek(uint64_t frame) override;
  AudioFormat format() const override { return format_; }
  uint64_t cursor() const override { return cursor_.load(std::memory_order_relaxed); }
  uint64_t length() const override { return length_; }

  // Whether the decoder has delivered all frames to the ring.
  bool decodedToEnd() const { return ended_.load(std::memory_order_acquire); }
  // The decoder's error, empty while all is well (main thread).
  std::string error() const;

 private:
  friend class DecodeWorker;
  StreamSource() = default;
  // Worker: serves a pending seek, then decodes while below the low mark
  // (or always, with `toFull`) up to maxChunks reads. True when it worked.
  bool fill(int maxChunks, bool toFull = false);
  bool seekPending() const {
    return seekGen_.load(std::memory_order_acquire) != seekDone_.load(std::memory_order_acquire);
  }

  std::unique_ptr<AacDecoder> aac_;
  std::unique_ptr<decode::Decoder> own_;
  decode::Decoder* decoder_ = nullptr;
  DecodeWorker* worker_ = nullptr;
  AudioFormat format_;
  uint64_t length_ = 0;

  // The ring: capacity_ frames; positions count frames and only grow.
  std::vector<float> ring_;
  uint64_t capacity_ = 0;
  uint64_t lowMark_ = 0;
  std::atomic<uint64_t> writePos_{0};  // worker (and the worker's seek reset)
  std::atomic<uint64_t> readPos_{0};   // audio thread (and the worker's seek reset)
  std::atomic<bool> ended_{false};     // the decoder delivered everything

  std::atomic<uint64_t> cursor_{0};
  std::atomic<uint64_t> seekTarget_{0};
  std::atomic<uint32_t> seekGen_{0};
  std::atomic<uint32_t> seekDone_{0};

  std::vector<float> chunk_;  // worker's decode buffer
  mutable std::mutex errorMutex_;
  std::string error_;
};

}  // namespace quor
