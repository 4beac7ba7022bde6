// The export's file names: built from the tags, safe on every file system,
// never replacing an earlier video.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "render/VideoExport.h"

namespace quor {
namespace {
namespace fs = std::filesystem;

TEST(VideoNames, BaseNameFromTags) {
  struct Case {
    const char* artist;
    const char* title;
    int format;
    const char* name;
  };
  const Case cases[] = {
      {"AC/DC", "T.N.T.", 2, "AC_DC - T.N.T. (Querformat)"},
      {"", "Song", 0, "Song (Quadrat)"},
      {"", "", 1, "Quorvant (Hochformat)"},
      {"a<b>c", "d:e\"f\\g|h?i*j", 0, "a_b_c - d_e_f_g_h_i_j (Quadrat)"},
      {"Tab\there", "Line\nbreak", 0, "Tab_here - Line_break (Quadrat)"},
      {"Björk", "Jóga", 7, "Björk - Jóga (Querformat)"},  // UTF-8 stays, format clamped
      {"X", "Y", -3, "X - Y (Quadrat)"},
  };
  for (const Case& c : cases) EXPECT_EQ(videoBaseName(c.artist, c.title, c.format), c.name) << c.name;
}

TEST(VideoNames, LongTitlesAreCutAtWholeCharacters) {
  // 85 three-byte characters: 255 bytes, a file name's whole limit alone.
  std::string title;
  for (int i = 0; i < 17; ++i) title += "日本語の歌";
  for (const char* artist : {"", "A", "AB"}) {
    const std::string name = videoBaseName(artist, title, 1);
    const std::string kept = name.substr(0, name.size() - std::string(" (Hochformat)").size());
    EXPECT_LE(kept.size(), 200u) << artist;
    EXPECT_GE(kept.size(), 198u) << artist;
    EXPECT_TRUE(name.ends_with(" (Hochformat)"));
    // Only whole characters: the cut part is a prefix of the full name that
    // ends before a lead byte.
    const std::string full = std::string(artist).empty() ? title : std::string(artist) + " - " + title;
    EXPECT_EQ(full.compare(0, kept.size(), kept), 0);
    EXPECT_NE(static_cast<unsigned char>(full[kept.size()]) & 0xC0, 0x80u) << artist;
    // With a number, ".mp4" and the temporary suffix it still fits a file name.
    EXPECT_LE(name.size() + std::string(" 99.mp4.XXXXXX.part").size(), 255u);
  }
}

TEST(VideoNames, NumberedWhenTaken) {
  const char* root = std::getenv("QUOR_TEST_ROOT");
  const fs::path dir = fs::path(root && *root ? root : fs::temp_directory_path().c_str()) /
                       ("video-names-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string name = "Song (Quadrat)";
  EXPECT_EQ(uniqueVideoPath(dir, name), dir / "Song (Quadrat).mp4");
  std::ofstream(dir / "Song (Quadrat).mp4") << "x";
  EXPECT_EQ(uniqueVideoPath(dir, name), dir / "Song (Quadrat) 2.mp4");
  std::ofstream(dir / "Song (Quadrat) 2.mp4") << "x";
  EXPECT_EQ(uniqueVideoPath(dir, name), dir / "Song (Quadrat) 3.mp4");
  for (int n = 3; n <= 99; ++n) std::ofstream(dir / ("Song (Quadrat) " + std::to_string(n) + ".mp4")) << "x";
  EXPECT_EQ(uniqueVideoPath(dir, name), dir / "Song (Quadrat) 99.mp4");  // the search ends there
  fs::remove_all(dir);
}

TEST(VideoNames, FrameSizes) {
  int w = 0, h = 0;
  videoFrameSize(0, w, h);
  EXPECT_EQ(w * 10000 + h, 1080 * 10000 + 1080);
  videoFrameSize(1, w, h);
  EXPECT_EQ(w * 10000 + h, 1080 * 10000 + 1920);
  videoFrameSize(2, w, h);
  EXPECT_EQ(w * 10000 + h, 1920 * 10000 + 1080);
  videoFrameSize(5, w, h);
  EXPECT_EQ(w * 10000 + h, 1080 * 10000 + 1080);
}

}  // namespace
}  // namespace quor
