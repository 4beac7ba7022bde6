// The pure parts of what plays: radio stream titles, other players'
// positions and the title card's album line.
#include "nowplaying/NowPlaying.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

TEST(NowPlayingText, StreamTitlesSplitAtTheFirstSeparator) {
  struct Case {
    const char* stream;
    const char* artist;
    const char* title;
  };
  const Case cases[] = {
      {"Some Band - Some Song", "Some Band", "Some Song"},
      {"A - B - C", "A", "B - C"},
      {"News", "", "News"},
      {"A -B", "", "A -B"},
      {" - ", "", ""},
      {"", "", ""},
      {" - x", "", "x"},
      {"  Spaced  -  Out ", "  Spaced ", " Out "},  // no trimming
  };
  for (const Case& c : cases) {
    std::string artist = "old", title = "old";
    splitStreamTitle(c.stream, artist, title);
    EXPECT_EQ(artist, c.artist) << c.stream;
    EXPECT_EQ(title, c.title) << c.stream;
  }
}

TEST(NowPlayingText, SessionPositions) {
  const double now = 1000.0;
  EXPECT_DOUBLE_EQ(sessionPosition(30, now - 5, true, 0, now), 35);
  EXPECT_DOUBLE_EQ(sessionPosition(30, now - 5, false, 0, now), 30);
  EXPECT_DOUBLE_EQ(sessionPosition(30, now - 5, true, 32, now), 32);
  EXPECT_DOUBLE_EQ(sessionPosition(-1, now - 5, true, 32, now), -1);
  EXPECT_DOUBLE_EQ(sessionPosition(30, now + 5, true, 0, now), 30);  // a stamp from the future counts 0
}

TEST(NowPlayingText, AlbumLineNamesTheOtherPlayer) {
  NowPlayingInfo info;
  info.album = "Album";
  EXPECT_EQ(titleCardAlbumLine(info), "Album");
  info.sourceApp = "mpv";
  EXPECT_EQ(titleCardAlbumLine(info), "Album");  // our own player names nobody
  info.systemSession = true;
  EXPECT_EQ(titleCardAlbumLine(info), "Album  \xc2\xb7  mpv");
  info.album.clear();
  EXPECT_EQ(titleCardAlbumLine(info), "mpv");
  info.sourceApp.clear();
  EXPECT_EQ(titleCardAlbumLine(info), "");
}

}  // namespace
}  // namespace quor
