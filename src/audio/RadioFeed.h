// What the player needs of a playing internet-radio stream: its state, its
// time-shift positions, its title timeline and its decoded PCM as a data
// source for the mixer's radio voice. The radio stream implements it; the
// player owns it while the station plays and destroys it on unload (which
// stops and joins the stream's threads).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/DataSource.h"

namespace quor {

// 0 connecting (nothing decoded yet), 1 buffering (also after every jump in
// time), 2 playing, 3 failed or ended (final; the error text says why).
enum class RadioStreamState : int32_t { Connecting = 0, Buffering = 1, Playing = 2, Failed = 3 };

// The stream bytes of the song being heard that are still held, with its title.
struct RadioSongSnapshot {
  std::vector<uint8_t> bytes;
  std::string title;
  bool startComplete = false;  // the song's start is still in the buffer
  bool stillRunning = false;   // the song has not ended yet
};

class RadioFeed {
 public:
  virtual ~RadioFeed() = default;

  virtual RadioStreamState state() const = 0;
  // Set by the audio side when the PCM ran dry; reading clears it.
  virtual bool takeUnderrun() = 0;
  // The first failure; empty until then.
  virtual std::string errorText() const = 0;
  virtual std::string stationName() const = 0;  // from "icy-name"; may be empty
  // Bytes per second of the stream; 0 or less while unknown.
  virtual double bytesPerSecond() const = 0;
  // Seconds behind live that count as normal buffering; -1 while unset.
  virtual std::atomic<double>& liveLagBaseline() = 0;
  // Decoded audio, read by the mixer on the audio thread; lives as long as
  // the feed.
  virtual DataSource& dataSource() = 0;
  // Frames handed to the audio engine since the stream began.
  virtual int64_t playedFrames() const = 0;
  virtual double bufferedSeconds() const = 0;
  virtual uint64_t playedBytePosition() const = 0;
  virtual uint64_t firstPosition() const = 0;
  virtual uint64_t endPosition() const = 0;
  virtual void seekToByte(uint64_t position) = 0;
  virtual RadioSongSnapshot songSnapshot() const = 0;
  // Makes every scheduled title up to `playedFrames` current and returns
  // the current title (empty while none is known).
  virtual std::string titleAt(int64_t playedFrames) = 0;
};

// Creates the stream for a URL (its threads start at once).
using RadioFeedFactory = std::function<std::unique_ptr<RadioFeed>(const std::string& url)>;

}  // namespace quor
