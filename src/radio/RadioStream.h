// One playing internet-radio station. The network thread resolves playlist
// addresses, requests the stream with ICY metadata, splits audio from titles
// and keeps the last 48 MiB of audio bytes in a StreamBuffer (time shift,
// saving the song being heard), reconnecting after a lost connection. The
// decode thread turns the MP3 bytes into float stereo in an 8 s ring that
// the player's mixer pulls through dataSource() on the audio thread.
#pragma once

#include "audio/RadioFeed.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quor {

inline constexpr uint64_t kRadioWindowBytes = 50331648;  // 48 MiB
inline constexpr size_t kRadioChunkBytes = 65536;
// Titles kept as markers and waiting as pending titles, each: a server that
// changes its title in every metadata block must not fill the memory.
inline constexpr size_t kMaxRadioTitles = 4096;

// The address (up to "?") ends in .m3u, .m3u8 or .pls, in any case.
bool isPlaylistUrl(std::string_view url);
// The first http(s) address of an M3U or PLS text; empty for HLS or none.
std::string parsePlaylist(std::string_view text);
// The StreamTitle of an ICY metadata block; empty when there is none.
std::string parseStreamTitle(std::string_view metadata);

struct StreamChunk {
  uint64_t startPosition = 0;
  std::vector<uint8_t> bytes;  // capacity of one chunk, filled up to it
};

struct TitleMarker {
  uint64_t position = 0;  // stream byte at which the title began
  std::string title;
  bool hadPrevious = false;  // the change happened while we listened
};

// The received audio bytes by stream position (ICY metadata removed), the
// newest window of them, and where each title began.
class StreamBuffer {
 public:
  explicit StreamBuffer(uint64_t windowBytes = kRadioWindowBytes) : windowBytes_(windowBytes) {}

  void append(std::span<const uint8_t> bytes);
  void addTitle(std::string_view title);
  // No more bytes will come; readers get what is held, then 0.
  void close();
  // Blocks until a byte at or after pos is there (a dropped pos moves to the
  // oldest byte kept); 0 only once closed and read out, or on stop. With
  // wait false it returns 0 at once when nothing is there yet; a waiting
  // read also gives up (0) once *jump holds a target.
  size_t read(uint64_t& pos, std::span<uint8_t> dst, const std::atomic<bool>& stop, bool wait = true,
              const std::atomic<int64_t>* jump = nullptr);
  uint64_t firstPosition() const;
  uint64_t endPosition() const;
  std::vector<TitleMarker> titleMarkers() const;
  // The kept bytes of [from, to), clamped to the window.
  std::vector<uint8_t> copyBytes(uint64_t from, uint64_t to) const;

 private:
  const uint64_t windowBytes_;
  mutable std::mutex mutex_;
  std::condition_variable dataArrived_;
  std::deque<StreamChunk> chunks_;
  uint64_t firstPosition_ = 0;
  uint64_t endPosition_ = 0;
  std::deque<TitleMarker> markers_;
  bool ended_ = false;
};

// Splits one HTTP answer into audio runs and metadata blocks.
class IcyDemuxer {
 public:
  IcyDemuxer(int32_t metaInt, std::function<void(std::span<const uint8_t>)> onAudio,
             std::function<void(std::string_view)> onTitle);
  void feed(std::span<const uint8_t> bytes);

 private:
  int32_t metaInt_;
  std::function<void(std::span<const uint8_t>)> onAudio_;
  std::function<void(std::string_view)> onTitle_;
  int phase_ = 0;  // 0 audio, 1 length byte, 2 metadata
  int64_t remaining_;
  std::string metadata_;
};

struct TimedTitle {
  int64_t position = 0;  // a stream byte while pending, a frame once scheduled
  std::string title;
};

// Titles on the playback time line: received at a byte position, placed on
// a frame once the decoder has passed that byte.
class TitleTimeline {
 public:
  void addPending(int64_t bytePosition, std::string title);
  void advance(uint64_t decodedByte, uint64_t framePosition);
  void reset(uint64_t anchorByte, uint64_t anchorFrame, std::string current, std::vector<TimedTitle> future);
  std::string titleAt(int64_t playedFrames);

 private:
  std::mutex mutex_;
  std::deque<TimedTitle> pending_;
  std::deque<TimedTitle> scheduled_;
  std::string currentTitle_;
  uint64_t anchorByte_ = 0;
  uint64_t anchorFrame_ = 0;
};

struct RadioDecodeState;

class RadioStream final : public RadioFeed {
 public:
  // Starts both threads; throws std::system_error when one cannot start.
  explicit RadioStream(std::string url);
  ~RadioStream() override;
  RadioStream(const RadioStream&) = delete;
  RadioStream& operator=(const RadioStream&) = delete;

  RadioStreamState state() const override { return RadioStreamState(state_.load()); }
  std::string errorText() const override;
  std::string stationName() const override;
  bool takeUnderrun() override { return underrun_.exchange(false); }
  double bufferedSeconds() const override;
  double bytesPerSecond() const override { return bytesPerSecond_.load(); }
  uint64_t firstPosition() const override { return buffer_.firstPosition(); }
  uint64_t endPosition() const override { return buffer_.endPosition(); }
  uint64_t playedBytePosition() const override;
  void seekToByte(uint64_t target) override;
  std::atomic<double>& liveLagBaseline() override { return liveLagBaseline_; }
  std::string titleAt(int64_t playedFrames) override { return titles_.titleAt(playedFrames); }
  DataSource& dataSource() override;
  int64_t playedFrames() const override;
  RadioSongSnapshot songSnapshot() const override;

  const std::string& url() const { return url_; }

 private:
  void networkLoop();
  void decodeLoop();
  void fail(std::string_view text);

  std::string url_;
  std::atomic<int32_t> state_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> underrun_{false};
  mutable std::mutex mutex_;
  std::string error_;
  std::string stationName_;
  StreamBuffer buffer_;
  std::atomic<double> bytesPerSecond_{0.0};
  TitleTimeline titles_;
  std::atomic<uint64_t> decodePosition_{0};
  std::atomic<int64_t> pendingSeek_{-1};
  std::atomic<double> liveLagBaseline_{-1.0};
  uint64_t receivedBytes_ = 0;  // network thread only
  std::unique_ptr<RadioDecodeState> decodeState_;
  std::thread networkThread_;
  std::thread decodeThread_;
};

}  // namespace quor
