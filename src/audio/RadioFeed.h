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

enum class RadioFeedState : int { Connecting = 0, Buffering = 1, Playing = 2, Failed = 3 };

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

  virtual RadioFeedState state() const = 0;
  // Set by the audio side when the PCM ran dry; reading clears it.
  virtual bool takeUnderrun() = 0;
  virtual std::string firstError() const = 0;
  virtual std::string stationName() const = 0;  // from "icy-name"; may be empty
  // Bytes per second of the stream; 0 or less while unknown.
  virtual double bytesPerSecond() const = 0;
  // Seconds behind live that count as normal buffering; -1 while unset.
  virtual std::atomic<double>& liveBaseline() = 0;
  // Decoded audio, read by the mixer on the audio thread; lives as long as
  // the feed.
  virtual DataSource& pcm() = 0;
  virtual double bufferedSeconds() const = 0;
  virtual uint64_t playedBytePosition() const = 0;
  virtual uint64_t firstPosition() const = 0;
  virtual uint64_t endPosition() const = 0;
  virtual void seekToByte(uint64_t position) = 0;
  virtual RadioSongSnapshot songSnapshot() const = 0;
  // Makes every scheduled title up to the frames played current and returns
  // the current title (empty while none is known).
  virtual std::string advanceTitle() = 0;
};

// Creates the stream for a URL (its threads start at once).
using RadioFeedFactory = std::function<std::unique_ptr<RadioFeed>(const std::string& url)>;

}  // namespace quor
