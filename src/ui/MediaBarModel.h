// What the media bar shows, decided apart from drawing: its layout, its two
// text lines, the time text, the radio buttons' states, its place and fade.
#pragma once

#include "audio/Player.h"

#include <string>

namespace quor {

enum class MediaBarLayout { File, Radio, Session, Idle };

// The player and session facts one frame of the bar depends on.
struct MediaBarFacts {
  PlaybackKind kind = PlaybackKind::None;
  PlayerState state = PlayerState::Idle;
  std::string title;   // the player's TrackInfo
  std::string artist;  // for a station: its name
  std::string errorText;
  bool sessionReports = false;  // the media session reports a title or an artist
  bool systemSession = false;   // the now-playing record comes from another application
  std::string sessionTitle;     // of the now-playing record
  std::string sessionArtist;
  std::string sessionApp;
  bool sessionPlaying = false;
  bool queueEmpty = true;
  bool stationChosen = false;
};

MediaBarLayout mediaBarLayout(const MediaBarFacts& facts);
// Whether the play button shows "pause".
bool mediaBarShowsPause(const MediaBarFacts& facts);

struct MediaBarLines {
  std::string line1;  // already through tr
  std::string line2;
  bool error = false;  // line 2 is the player's error
};
MediaBarLines mediaBarLines(const MediaBarFacts& facts);

// "m:ss" of whole seconds, negative clamped to 0, minutes not wrapped.
std::string formatPlayTime(double seconds);
// "m:ss / m:ss".
std::string formatTimePair(double position, double duration);

// The radio row's rules on lag and retained audio.
inline constexpr double kRadioLiveLag = 3.5;      // below this the stream counts as live
inline constexpr double kRadioMinBuffered = 1.0;  // below this there is nothing to go back to
inline constexpr double kRadioLiveLabelLag = 18;  // up to this the forward button jumps to live
bool radioBackEnabled(double buffered);
bool radioForwardEnabled(double behindLive);
bool radioForwardGoesLive(double behindLive);
// The live dot or the time-shift ring (state Playing or Paused only).
bool radioShowsLive(PlayerState state, double behindLive);
// "-m:ss" of the lag rounded to whole seconds.
std::string radioLagText(double behindLive);

struct BarRect {
  float left = 0, top = 0, width = 0, height = 0;
};
// The bar's rectangle; rowTwo is the second row's height.
BarRect mediaBarRect(float displayW, float displayH, float s, float rowTwo);
bool pointerNearMediaBar(const BarRect& bar, float s, bool focused, float x, float y);
// One frame of the bar's own fade towards target.
float mediaBarFade(float alpha, float target, float dt);

}  // namespace quor
