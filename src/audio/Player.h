// The built-in player: plays one file at a time on the mixer, keeps the
// next one preloaded and starts it on an exact engine frame for gapless and
// crossfaded transitions, lets the outgoing track fade out in a third slot,
// and plays a radio stream's PCM in the radio slot. The final mix goes to
// the default playback device (through the libpulse layer) and into the tap
// buffer that the visualisation analyses when the system capture is silent.
//
// Every method runs on the main thread; the device thread only calls the
// mixer's render, the decode worker only fills the streamed sources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/Equalizer.h"
#include "audio/Mixer.h"
#include "audio/RadioFeed.h"

namespace quor {

struct SampleBuffer;
class DecodeWorker;

// The output device's dropouts (it ran empty) as log lines: the first at
// once, then at most a line a minute with the dropouts since the last one.
struct DropoutReport {
  static constexpr double kIntervalSeconds = 60.0;
  uint64_t told = 0;       // dropouts told so far; none before the first line
  double lastLine = 0.0;
  // Given the device's count so far and the time in seconds: the dropouts
  // to tell now, 0 for no line.
  uint64_t take(uint64_t total, double now);
};

enum class PlayerState : int { Idle = 0, Playing = 1, Paused = 2, Buffering = 3, Error = 4 };
// Playing, or waiting for data while meant to play: what "is playing" means
// to the play button, the phone and the now-playing overlays.
inline bool playsOrBuffers(PlayerState state) {
  return state == PlayerState::Playing || state == PlayerState::Buffering;
}
enum class PlaybackKind : int { None = 0, File = 1, Radio = 2 };

struct TrackInfo {
  PlaybackKind kind = PlaybackKind::None;
  std::string title;   // radio: the stream title being heard
  std::string artist;  // radio: the station's name
  std::string album;
  std::filesystem::path path;  // empty for radio
};

struct PlayerOptions {
  // false: no device and no decode thread; the owner drives mixer().render
  // and pumpDecoder() itself (tests, offline use).
  bool openDevice = true;
  std::string device;             // sink name; empty = the default sink
  uint32_t offlineRate = 48000;   // the mixer's format without a device
  uint32_t offlineChannels = 2;
  RadioFeedFactory radioFactory;  // makes the stream for playRadio
};

class Player {
 public:
  explicit Player(PlayerOptions options = {});
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool play(const std::filesystem::path& path, const std::string& title, const std::string& artist,
            const std::string& album, double durationHint);
  void playRadio(const std::string& url, const std::string& stationName);
  void stop();
  void pause();
  void resume();
  void seek(double seconds);
  bool preloadNext(const std::filesystem::path& path, const TrackInfo& info, double durationSeconds, float gainDb);
  // Starts the preloaded track when the current one reaches startAt
  // seconds, at incomingOffset seconds into it, crossfading over
  // fadeSeconds (0 = gapless).
  void scheduleTransition(double startAt, double incomingOffset, double fadeSeconds);
  void cancelPreload();
  void promoteNext();
  void unloadAll();
  void setGainDb(float db);
  // Once per frame, first thing in the media controller's update.
  void tick();

  double position() const;
  double duration() const;

  double radioBehindLive();
  double radioBuffered() const;
  void radioSeekBy(double seconds);
  void radioGoLive();
  RadioSongSnapshot radioSongSnapshot() const;
  // Who makes the stream for playRadio (also settable through the options).
  void setRadioFactory(RadioFeedFactory factory) { options_.radioFactory = std::move(factory); }

  // The application's output volume (mute included), linear.
  void setMasterVolume(float linear) { mixer_->setMasterVolume(linear); }
  Equalizer& equalizer() { return mixer_->equalizer(); }
  SampleBuffer& tap() { return *tap_; }
  Mixer& mixer() { return *mixer_; }
  bool outputReady() const { return engineReady_; }
  // Threadless use: decodes every streamed source as far as its ring goes.
  void pumpDecoder();
  uint64_t deviceUnderflows() const;

  // Read directly by the interface, the now-playing logic and the remote.
  PlayerState state = PlayerState::Idle;
  TrackInfo current;
  std::string errorText;
  std::string stationName;
  bool ended = false;
  double durationHint = 0.0;
  float gain = 1.0f;
  TrackInfo next;
  double nextDuration = 0.0;
  float nextGain = 1.0f;
  uint64_t scheduledStartFrame = 0;  // 0 = no transition scheduled
  bool trackChanged = false;

  int currentSlot() const { return currentSlot_; }
  int nextSlot() const { return nextSlot_; }
  int fadingSlot() const { return fadingSlot_; }

 private:
  struct Output;
  bool openSlot(int slot, const std::filesystem::path& path, std::string& error);
  void releaseSlot(int slot);
  void releaseRadio();
  void tickRadio();
  void checkOutput();
  bool openOutput(int timeoutMs);
  void reportDropouts(bool final);

  PlayerOptions options_;
  std::unique_ptr<SampleBuffer> tap_;
  std::unique_ptr<Mixer> mixer_;
  std::unique_ptr<DecodeWorker> worker_;
  std::unique_ptr<Output> output_;
  DropoutReport dropouts_;
  std::unique_ptr<RadioFeed> radio_;
  bool engineReady_ = false;
  int currentSlot_ = 0;
  int nextSlot_ = -1;
  int fadingSlot_ = -1;
  double lastOpenAttempt_ = 0.0;
};

}  // namespace quor
