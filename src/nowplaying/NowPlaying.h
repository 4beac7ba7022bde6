// What plays, as the interface's overlays read it, and the title card's
// record. Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quor {

struct NowPlayingInfo {
  std::string title;
  std::string artist;
  std::string album;      // for a radio station: the station's name
  std::string sourceApp;  // the other player's name; empty for our own
  bool systemSession = false;
  bool playing = false;
  bool radio = false;
  double position = -1;  // seconds; -1 unknown
  double duration = 0;   // seconds; 0 unknown
  std::filesystem::path path;  // the playing file; empty for radio and other players
};

struct TitleCard {
  NowPlayingInfo info;
  int coverState = 0;  // 0 no cover, 1 the current cover, 2 the previous one
  float time = -1;     // seconds since the card started; -1 none
  float duration = 0;
  bool shortFade = false;
  std::string wisher;  // the party guest who wished the track
};

struct TitleCardAnim {
  float slide = 0;     // 1 below its place while fading in, 0 settled, -1 gone
  float alpha = 0;
  float progress = 0;  // the fade-in's progress
};
// The animation of the card's next present line; `index` counts the lines.
TitleCardAnim titleCardLineAnim(const TitleCard& card, int& index);
// The moment the card's last line is gone, for `lines` present lines
// besides the title.
float titleCardEnd(const TitleCard& card, int lines);

// What a buffer of `capacity` bytes (terminating zero included) keeps of the
// text, without a character cut in two at the end.
std::string cutToWholeCharacters(std::string text, size_t capacity);

// A radio stream title "Artist - Title" split at the first " - " (texts of
// at least 3 bytes); without one, all of it is the title.
void splitStreamTitle(std::string_view streamTitle, std::string& artist, std::string& title);

// The position of another player's session: its stamp carried forward while
// it plays, capped at the duration; -1 when unknown.
double sessionPosition(double position, double stampTime, bool playing, double duration, double now);

// The card's album line: the album, with the other player's name after it
// for a system session ("Album  ·  App", or the name alone).
std::string titleCardAlbumLine(const NowPlayingInfo& info);

}  // namespace quor
