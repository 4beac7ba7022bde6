// [SECTION] Playlists and stream titles
// [SECTION] Stream buffer
// [SECTION] ICY demultiplexing
// [SECTION] Title time line
// [SECTION] Construction and teardown
// [SECTION] Network loop
#include "radio/RadioStream.h"

#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "http/Http.h"
#include "radio/RadioDecodeState.h"
#include "radio/Station.h"

#include <algorithm>
#include <chrono>

namespace quor {

namespace {

// Size limit handed to http::fetch for a playlist body, both when the address looks like a
// playlist and when the content type says so.
constexpr uint64_t kPlaylistMaxBytes = 65536;
// Counts hops from one playlist to the next: with depth already at 3, a fourth playlist ends in
// fail instead of being followed, which also breaks lists that point at each other.
constexpr int kMaxPlaylistDepth = 3;
// Counted over the whole life of networkLoop; a successful reconnect does not set the count back.
constexpr int kMaxReconnects = 5;
// 40 steps of 50 ms make a pause of about 2 s, sliced so that a stop is noticed within one step.
constexpr int kReconnectWaitSteps = 40;
constexpr auto kReconnectStep = std::chrono::milliseconds(50);
// Longest sleep of a waiting StreamBuffer::read before it looks at stop and *jump again; setting
// those atomics does not by itself wake the condition variable.
constexpr auto kReadWait = std::chrono::milliseconds(50);
// A station that trickles is cut off like one that went silent: its head
// must be complete within 20 s of the request, and its audio must not stay
// below 256 bytes a second for 20 s in a row, far below the 1,000 bytes a
// second of the thinnest MP3 stream (8 kbit/s).
constexpr int32_t kHeadDeadlineSeconds = 20;
constexpr int32_t kStallBytesPerSecond = 256;
constexpr int32_t kStallSeconds = 20;

}  // namespace

// [SECTION] Playlists and stream titles

bool isPlaylistUrl(std::string_view url) {
  const std::string path = asciiLower(url.substr(0, url.find('?')));
  return path.ends_with(".m3u") || path.ends_with(".m3u8") || path.ends_with(".pls");
}

std::string parsePlaylist(std::string_view text) {
  // These tags mark an HLS playlist, whose addresses are segments or further playlists and not one
  // continuous stream. The empty result makes networkLoop fail.
  if (text.size() > 6 && text.find("#EXT-X-") != std::string_view::npos) return {};
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t nl = text.find('\n', pos);
    std::string_view line =
        trimAsciiBlanks(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    // Without a further line break pos goes one past the end, which stops the loop; pos equal to
    // the size is still a valid, empty last line.
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (line.size() >= 5 && asciiLower(line.substr(0, 4)) == "file") {
      const size_t eq = line.find('=');
      if (eq != std::string_view::npos) line = trimAsciiBlanks(line.substr(eq + 1));
    }
    if ((line.size() >= 7 && line.starts_with("http://")) || line.starts_with("https://")) return std::string(line);
  }
  return {};
}

std::string parseStreamTitle(std::string_view metadata) {
  static constexpr std::string_view kPrefix = "StreamTitle='";
  if (metadata.size() <= 12) return {};
  const size_t at = metadata.find(kPrefix);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = metadata.substr(at + kPrefix.size());
  // Looking for the quote together with the semicolon keeps apostrophes inside a title: "Don't
  // Stop';" yields "Don't Stop". Only when that pair is absent does the first single quote end the
  // title.
  size_t end = rest.size() >= 2 ? rest.find("';") : std::string_view::npos;
  if (end == std::string_view::npos) end = rest.find('\'');
  if (end == std::string_view::npos) return {};
  std::string_view title = rest.substr(0, end);
  while (!title.empty() && (title.back() == ' ' || title.back() == '\0')) title.remove_suffix(1);
  while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
  // A title of nothing but blanks comes back empty, the same as no title at all, and
  // IcyDemuxer::feed then leaves the previous title in place.
  return std::string(title);
}

// [SECTION] Stream buffer

void StreamBuffer::append(std::span<const uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    while (!bytes.empty()) {
      if (chunks_.empty() || chunks_.back().bytes.size() >= kRadioChunkBytes) {
        StreamChunk chunk;
        // Each chunk starts where the bytes so far end, so chunks are contiguous and sorted; the
        // binary searches in read and copyBytes depend on that.
        chunk.startPosition = endPosition_;
        chunk.bytes.reserve(kRadioChunkBytes);
        chunks_.push_back(std::move(chunk));
      }
      std::vector<uint8_t>& dst = chunks_.back().bytes;
      // With 65,000 bytes in the last chunk and 1,000 arriving, 536 fill it up and the next round
      // puts 464 into a new chunk. The reserved capacity is never exceeded.
      const size_t n = std::min(bytes.size(), kRadioChunkBytes - dst.size());
      dst.insert(dst.end(), bytes.begin(), bytes.begin() + ptrdiff_t(n));
      endPosition_ += n;
      bytes = bytes.subspan(n);
    }
    // Whole chunks are dropped. The default window is exactly 768 chunks, so the first byte of the
    // 769th drops the oldest and firstPosition_ moves on by 65,536. One chunk always stays,
    // because front() is read right after the pop.
    while (endPosition_ - firstPosition_ > windowBytes_ && chunks_.size() >= 2) {
      chunks_.pop_front();
      firstPosition_ = chunks_.front().startPosition;
    }
    while (markers_.size() > 1 && markers_[1].position <= firstPosition_) markers_.pop_front();
  }
  dataArrived_.notify_all();
}

void StreamBuffer::addTitle(std::string_view title) {
  std::lock_guard lock(mutex_);
  // Servers may repeat the title in every metadata block; only a change gets a marker.
  if (!markers_.empty() && markers_.back().title == title) return;
  // The demuxer delivers the audio before a metadata block first, so endPosition_ is the byte at
  // which the new title begins. The first marker has hadPrevious false: its title may have been
  // running before we connected.
  markers_.push_back(TitleMarker{endPosition_, std::string(title), !markers_.empty()});
  if (markers_.size() > kMaxRadioTitles) markers_.pop_front();
}

void StreamBuffer::close() {
  {
    // Setting the flag under the mutex keeps it from slipping in between a reader's check and its
    // wait, where the wake-up would be lost.
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  dataArrived_.notify_all();
}

size_t StreamBuffer::read(uint64_t& pos, std::span<uint8_t> dst, const std::atomic<bool>& stop, bool wait,
                          const std::atomic<int64_t>* jump) {
  if (dst.empty()) return 0;
  std::unique_lock lock(mutex_);
  while (pos >= endPosition_) {
    // Looked at only while nothing is held at pos, so bytes already received can still be read
    // after close.
    if (ended_ || stop.load() || !wait || (jump && jump->load() >= 0)) return 0;
    dataArrived_.wait_for(lock, kReadWait);
  }
  // The reader fell behind the window: the dropped bytes are skipped, and the caller sees the jump
  // in pos.
  if (pos < firstPosition_) pos = firstPosition_;
  // Finds the first chunk starting after pos. With chunks at 0, 65,536 and 131,072 and pos 70,000
  // that is the third; one step back gives the second, at offset 4,464. Since pos now lies within
  // the window, there is always a chunk to step back to.
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), pos,
                             [](uint64_t p, const StreamChunk& c) { return p < c.startPosition; });
  --it;  // the chunk whose start is at or before pos
  size_t copied = 0;
  // Copies across chunk borders but does not wait for more, so the result may be shorter than dst.
  for (; it != chunks_.end() && copied < dst.size(); ++it) {
    const size_t offset = size_t(pos - it->startPosition);
    const size_t n = std::min(dst.size() - copied, it->bytes.size() - offset);
    std::copy_n(it->bytes.begin() + ptrdiff_t(offset), n, dst.begin() + ptrdiff_t(copied));
    copied += n;
    pos += n;
  }
  return copied;
}

uint64_t StreamBuffer::firstPosition() const {
  std::lock_guard lock(mutex_);
  return firstPosition_;
}

uint64_t StreamBuffer::endPosition() const {
  std::lock_guard lock(mutex_);
  return endPosition_;
}

std::vector<TitleMarker> StreamBuffer::titleMarkers() const {
  std::lock_guard lock(mutex_);
  return {markers_.begin(), markers_.end()};
}

std::vector<uint8_t> StreamBuffer::copyBytes(uint64_t from, uint64_t to) const {
  std::lock_guard lock(mutex_);
  // The result may start later than asked for when the window has moved on; the returned bytes
  // alone do not show this.
  from = std::max(from, firstPosition_);
  to = std::min(to, endPosition_);
  std::vector<uint8_t> out;
  // Also covers the empty buffer, where stepping back from the first chunk below would be invalid.
  if (from >= to) return out;
  out.reserve(size_t(to - from));
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), from,
                             [](uint64_t p, const StreamChunk& c) { return p < c.startPosition; });
  --it;
  for (uint64_t pos = from; it != chunks_.end() && pos < to; ++it) {
    const size_t offset = size_t(pos - it->startPosition);
    const size_t n = size_t(std::min<uint64_t>(to - pos, it->bytes.size() - offset));
    out.insert(out.end(), it->bytes.begin() + ptrdiff_t(offset), it->bytes.begin() + ptrdiff_t(offset + n));
    pos += n;
  }
  return out;
}

// [SECTION] ICY demultiplexing

IcyDemuxer::IcyDemuxer(int32_t metaInt, std::function<void(std::span<const uint8_t>)> onAudio,
                       std::function<void(std::string_view)> onTitle)
    : metaInt_(metaInt > 0 ? metaInt : 0),
      onAudio_(std::move(onAudio)),
      onTitle_(std::move(onTitle)),
      remaining_(metaInt_) {}

// Network pieces end anywhere, even inside a metadata block, so phase_ and remaining_ carry the
// position over from one call to the next.
void IcyDemuxer::feed(std::span<const uint8_t> bytes) {
  if (metaInt_ == 0) {
    if (!bytes.empty()) onAudio_(bytes);
    return;
  }
  while (!bytes.empty()) {
    if (phase_ == 0) {
      const size_t n = size_t(std::min<int64_t>(remaining_, int64_t(bytes.size())));
      // Audio goes out before the metadata that follows it is parsed; the title positions taken in
      // the callbacks rely on this order.
      if (n > 0) onAudio_(bytes.first(n));
      remaining_ -= int64_t(n);
      bytes = bytes.subspan(n);
      if (remaining_ == 0) phase_ = 1;
    } else if (phase_ == 1) {
      // The length byte counts units of 16: a 3 announces 48 bytes, 255 the maximum of 4,080. A 0
      // means no metadata this time, and the next audio run begins at once.
      remaining_ = int64_t(bytes.front()) * 16;
      bytes = bytes.subspan(1);
      metadata_.clear();
      if (remaining_ > 0) {
        phase_ = 2;
      } else {
        remaining_ = metaInt_;
        phase_ = 0;
      }
    } else {
      const size_t n = size_t(std::min<int64_t>(remaining_, int64_t(bytes.size())));
      metadata_.append(reinterpret_cast<const char*>(bytes.data()), n);
      remaining_ -= int64_t(n);
      bytes = bytes.subspan(n);
      // The block is parsed only when complete, since a title can be split over several calls.
      if (remaining_ == 0) {
        const std::string title = parseStreamTitle(metadata_);
        if (!title.empty()) onTitle_(title);
        phase_ = 0;
        remaining_ = metaInt_;
      }
    }
  }
}

// [SECTION] Title time line

void TitleTimeline::addPending(int64_t bytePosition, std::string title) {
  std::lock_guard lock(mutex_);
  pending_.push_back(TimedTitle{bytePosition, std::move(title)});
  // On overflow the oldest waiting title is given up, not the new one.
  if (pending_.size() > kMaxRadioTitles) pending_.pop_front();
}

void TitleTimeline::advance(uint64_t decodedByte, uint64_t framePosition) {
  std::lock_guard lock(mutex_);
  // Both distances must be positive: the byte distance is a divisor, and the unsigned subtractions
  // would wrap around if a position lay before its anchor.
  if (!(anchorByte_ < decodedByte && anchorFrame_ < framePosition)) return;
  // Average frames per byte since the anchor. If 16,000 bytes gave 44,100 frames, the slope is
  // 2.75625, and a title at byte 8,000 from the anchor lands on frame 22,050.
  const double slope = double(framePosition - anchorFrame_) / double(decodedByte - anchorByte_);
  while (!pending_.empty() && pending_.front().position >= 0 && uint64_t(pending_.front().position) <= decodedByte) {
    const uint64_t pos = uint64_t(pending_.front().position);
    // A title received before the anchor is placed on the anchor frame itself.
    const double d = pos > anchorByte_ ? double(pos - anchorByte_) : 0.0;
    const uint64_t frame = std::min<uint64_t>(anchorFrame_ + uint64_t(d * slope), framePosition);
    scheduled_.push_back(TimedTitle{int64_t(frame), std::move(pending_.front().title)});
    pending_.pop_front();
  }
}

void TitleTimeline::reset(uint64_t anchorByte, uint64_t anchorFrame, std::string current,
                          std::vector<TimedTitle> future) {
  // Anchor and queues change under one lock, so advance cannot measure old titles against a new
  // anchor. Scheduled titles are dropped because their frames were worked out from the old one.
  std::lock_guard lock(mutex_);
  anchorByte_ = anchorByte;
  anchorFrame_ = anchorFrame;
  currentTitle_ = std::move(current);
  pending_.clear();
  scheduled_.clear();
  for (TimedTitle& t : future) pending_.push_back(std::move(t));
  while (pending_.size() > kMaxRadioTitles) pending_.pop_front();
}

std::string TitleTimeline::titleAt(int64_t playedFrames) {
  std::lock_guard lock(mutex_);
  // Passed titles are used up and the last one wins: with titles at frames 100 and 200, asking for
  // 250 gives the second. A later call with a smaller frame does not bring the first back.
  while (!scheduled_.empty() && scheduled_.front().position <= playedFrames) {
    currentTitle_ = std::move(scheduled_.front().title);
    scheduled_.pop_front();
  }
  return currentTitle_;
}

// [SECTION] Construction and teardown

RadioStream::RadioStream(std::string url)
    : url_(std::move(url)), decodeState_(std::make_unique<RadioDecodeState>(underrun_)) {
  networkThread_ = std::thread([this] { networkLoop(); });
  try {
    decodeThread_ = std::thread([this] { decodeLoop(); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // terminates the program; the network thread must therefore be ended and joined here.
    stop_.store(true);
    buffer_.close();
    networkThread_.join();
    throw;
  }
}

RadioStream::~RadioStream() {
  // The flag comes before close, so a reader woken by it finds the stop already set. Both joins
  // happen before the members the threads use are destroyed.
  stop_.store(true);
  buffer_.close();
  if (networkThread_.joinable()) networkThread_.join();
  if (decodeThread_.joinable()) decodeThread_.join();
}

std::string RadioStream::errorText() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::string RadioStream::stationName() const {
  std::lock_guard lock(mutex_);
  return stationName_;
}

void RadioStream::fail(std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    // The first error is kept; later ones do not replace it.
    if (error_.empty()) error_ = std::string(text);
  }
  // Stored after the text, so whoever sees Failed can already fetch the reason through errorText.
  state_.store(int32_t(RadioStreamState::Failed));
  buffer_.close();
}

// [SECTION] Network loop

void RadioStream::networkLoop() {
  // Becomes the resolved stream address once a playlist was followed, so reconnects go straight
  // there; url_ keeps the address given.
  std::string current = url_;
  bool audioSeen = false;
  int reconnects = 0;
  int depth = 0;

  auto onAudio = [&](std::span<const uint8_t> piece) {
    audioSeen = true;
    // Grows in step with the buffer's end position, so pending titles and title markers refer to
    // the same byte.
    receivedBytes_ += piece.size();
    buffer_.append(piece);
  };
  auto onTitle = [&](std::string_view raw) {
    // A title with line breaks would be drawn as several lines over the
    // media bar, and control bytes would reach the log raw.
    std::string t(trimAsciiBlanks(withoutControlChars(sanitizeUtf8(raw))));
    // Must come before the next call, which moves the string away.
    buffer_.addTitle(t);
    titles_.addPending(int64_t(receivedBytes_), std::move(t));
  };

  while (!stop_.load()) {
    if (isPlaylistUrl(current)) {
      std::string body;
      const std::string err = http::fetch(current, body, kPlaylistMaxBytes, stop_);
      // Checked before the result is judged, so a fetch cut short by teardown is not reported as a
      // failed playlist.
      if (stop_.load()) break;
      const std::string found = parsePlaylist(body);
      if (err.empty() && !found.empty() && depth + 1 <= kMaxPlaylistDepth) {
        ++depth;
        current = found;
        continue;
      }
      fail(err.empty() ? std::string_view("Playlist enthält keinen abspielbaren Stream") : std::string_view(err));
      break;
    }

    http::Request request;
    request.url = current;
    request.method = "GET";
    // Asks the server to mix titles into the audio; the interval it answers with sets up the
    // demuxer.
    request.headers = {{"Icy-MetaData", "1"}, {"Accept", "*/*"}};
    request.connectTimeout = 10;
    request.receiveTimeout = 15;
    request.headTimeout = kHeadDeadlineSeconds;
    request.stallBytesPerSecond = kStallBytesPerSecond;
    request.stallSeconds = kStallSeconds;

    std::string headError;
    bool isPlaylist = false;
    // New for each request, because the metadata interval is counted from the start of each
    // answer.
    std::unique_ptr<IcyDemuxer> demuxer;
    // A false return leaves its reason in headError or isPlaylist, which are evaluated after
    // http::perform.
    auto onHead = [&](const http::ResponseInfo& info) {
      if (info.status < 200 || info.status > 299) {
        headError = formatText("Server antwortet mit {}", info.status);
        return false;
      }
      const std::string& type = info.contentType;
      if (type.find("mpegurl") != std::string::npos || type.find("scpls") != std::string::npos) {
        isPlaylist = true;
        return false;
      }
      // Matches parts of the type, so "audio/aacp" is refused through "aac". A type that names
      // none of these, or an empty one, is let through.
      for (const char* refused : {"aac", "mp4", "ogg", "opus"}) {
        if (type.find(refused) != std::string::npos) {
          headError = formatText("Dieses Stream-Format ({}) wird nicht unterstützt – bitte einen MP3-Stream wählen", type);
          return false;
        }
      }
      if (!info.icyName.empty()) {
        std::string name = sanitizeUtf8(info.icyName);
        std::lock_guard lock(mutex_);
        stationName_ = std::move(name);
      }
      demuxer = std::make_unique<IcyDemuxer>(info.icyMetaint > 0 ? info.icyMetaint : 0, onAudio, onTitle);
      return true;
    };
    auto onData = [&](const char* data, size_t size) {
      if (demuxer) demuxer->feed({reinterpret_cast<const uint8_t*>(data), size});
      return !stop_.load();
    };

    const std::string err = http::perform(request, onHead, onData, stop_);
    demuxer.reset();
    if (stop_.load()) break;

    if (isPlaylist) {
      std::string body;
      // The first answer was turned down at its head, so the list is requested again as text with
      // the size limit.
      const std::string fetchErr = http::fetch(current, body, kPlaylistMaxBytes, stop_);
      if (stop_.load()) break;
      const std::string found = parsePlaylist(body);
      if (!fetchErr.empty() || found.empty() || depth + 1 > kMaxPlaylistDepth) {
        fail("Playlist enthält keinen abspielbaren Stream");
        break;
      }
      ++depth;
      current = found;
      continue;
    }
    // A refusal of the first request ends the stream; once audio has flowed
    // it is a lost connection like any other: a station whose encoder
    // restarts answers 404 for its mount until the source is back.
    if (!headError.empty() && !audioSeen) {
      fail(headError);
      break;
    }
    // Both texts may be empty when the server simply ended the answer; the fallback wording below
    // covers that.
    const std::string& lost = headError.empty() ? err : headError;
    // An answer that ended before any audio is not retried. Otherwise five reconnects are made,
    // and the sixth loss ends the stream.
    if (!audioSeen || reconnects >= kMaxReconnects) {
      fail(lost.empty() ? std::string_view("Der Stream wurde beendet") : std::string_view(lost));
      break;
    }
    ++reconnects;
    logWarn("Radio: Verbindung verloren ({}), Versuch {}", lost.empty() ? std::string("Ende") : lost, reconnects);
    for (int i = 0; i < kReconnectWaitSteps && !stop_.load(); ++i) std::this_thread::sleep_for(kReconnectStep);
  }
}

}  // namespace quor
