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

// The wish line's 160-byte buffer never ends in half a character.
TEST(NowPlayingText, BufferCutsOnWholeCharacters) {
  const std::string euro = "\xe2\x82\xac";  // three bytes
  const std::string name = "gew\xc3\xbcnscht von " + std::string(140, 'x') + euro + euro;
  for (size_t capacity : {160u, 157u, 158u, 159u, 5u, 1u}) {
    const std::string got = cutToWholeCharacters(name, capacity);
    EXPECT_LT(got.size(), capacity);
    EXPECT_EQ(got, name.substr(0, got.size()));
    // Whole characters: nothing dangles at the end.
    size_t i = got.size();
    while (i > 0 && (static_cast<unsigned char>(got[i - 1]) & 0xC0) == 0x80) --i;
    if (i > 0 && static_cast<unsigned char>(got[i - 1]) >= 0xC0) {
      const size_t need = static_cast<unsigned char>(got[i - 1]) >= 0xE0 ? 3 : 2;
      EXPECT_EQ(got.size() - (i - 1), need) << capacity;
    }
  }
  EXPECT_EQ(cutToWholeCharacters(name, 160).size(), 158u);  // 155 + one euro; the second would be cut
  EXPECT_EQ(cutToWholeCharacters("short", 160), "short");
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

namespace quor {
namespace {

// The card's lines: in 0.09 s apart over 0.55 s, out 0.09 s apart over
// 0.5 s (0.04 s and 0.3 s when cut short by the next track).
TEST(TitleCardTiming, LinesRiseInAndOut) {
  auto anim = [](const TitleCard& card, int line) {
    int index = 0;
    TitleCardAnim a;
    for (int i = 0; i <= line; ++i) a = titleCardLineAnim(card, index);
    EXPECT_EQ(index, line + 1);
    return a;
  };
  TitleCard titleOnly;
  titleOnly.duration = 0.55f + 6;
  struct Point {
    float t;
    float alpha, slide;
  };
  const Point titlePoints[] = {{0, 0, 1}, {0.55f, 1, 0}, {3, 1, 0}, {6.55f, 1, 0}, {7.05f, 0, -1}};
  for (const Point& p : titlePoints) {
    titleOnly.time = p.t;
    const TitleCardAnim a = anim(titleOnly, 0);
    EXPECT_NEAR(a.alpha, p.alpha, 1e-5) << p.t;
    EXPECT_NEAR(a.slide, p.slide, 1e-5) << p.t;
  }
  EXPECT_FLOAT_EQ(titleCardEnd(titleOnly, 0), 7.05f);

  // Full card: cover, title, artist, album, wish (n = 4).
  TitleCard full;
  full.duration = 4 * 0.09f + 0.55f + 7;  // 7.91
  full.time = 0.91f;
  EXPECT_NEAR(anim(full, 4).progress, 1.0f, 1e-5);  // the wish settles at 0.91 s
  full.time = 0.80f;
  EXPECT_LT(anim(full, 4).progress, 1.0f);
  EXPECT_NEAR(titleCardEnd(full, 4), 7.91f + 0.36f + 0.5f, 1e-5);
  full.time = 7.91f + 0.09f * 2 + 0.25f;  // the artist line half out
  const TitleCardAnim halfOut = anim(full, 2);
  EXPECT_NEAR(halfOut.alpha, 1 - 0.125f, 1e-4);
  EXPECT_NEAR(halfOut.slide, -0.125f, 1e-4);

  // Cut at 2 s: D becomes 2, the card is gone after 2 + 4 * 0.04 + 0.3.
  full.duration = 2;
  full.shortFade = true;
  EXPECT_NEAR(titleCardEnd(full, 4), 2.46f, 1e-5);
  full.time = 2.46f;
  EXPECT_NEAR(anim(full, 4).alpha, 0.0f, 1e-5);
  full.time = 2.1f;
  EXPECT_GT(anim(full, 4).alpha, 0.5f);  // the last line still waits its turn
}

}  // namespace
}  // namespace quor
