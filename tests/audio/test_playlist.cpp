// playlist.m3u8: what this program writes and reads back, and lists written
// by other players (absolute, relative, Windows-style and URL lines).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestDirs.h"
#include "audio/PlayQueue.h"
#include "audio/Playlist.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// Checks how PlayQueue writes a list with saveM3u and takes one in with loadM3u, and how the line
// helpers under them split and resolve text. The fixture gives each of its tests a folder of its
// own; a test fills it with empty music files and list text, then compares queue paths or raw file
// bytes. Loading drops lines whose files do not exist, so a path expected back has to be created
// with touch() first.
class PlaylistFile : public testing::Test {
 protected:
  void SetUp() override {
    root = test::scratchDir("playlist-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clearing comes before creating, so files left by an aborted run cannot turn up in a folder
    // listing or satisfy an existence check.
    fs::remove_all(root);
    fs::create_directories(root / "music" / "sub");
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path touch(const std::string& rel) {
    const fs::path p = root / rel;
    fs::create_directories(p.parent_path());
    std::ofstream{p};  // empty: no tags to read
    return p;
  }
  // Binary mode here and in read() keeps line ends and the byte-order mark exactly as given, which
  // the byte comparisons rely on.
  void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<fs::path> paths(const PlayQueue& q) {
    std::vector<fs::path> out;
    for (const auto& e : q.entries) out.push_back(e.path);
    return out;
  }

  fs::path root;
};

TEST_F(PlaylistFile, WritesExactBytesAndReadsThemBack) {
  const fs::path a = touch("music/Straße – süß.mp3");
  const fs::path b = touch("music/b.flac");
  PlayQueue q;
  // The line break in the first title has to become a space, because an #EXTINF entry is a single
  // line. The second entry has no title, so its text falls back to the file name without
  // extension, "b".
  q.append({QueueEntry{a, "Titel\nzweite Zeile", "Band", true}, QueueEntry{b, "", "", false}});
  q.current = 1;
  const fs::path list = root / "playlist.m3u8";
  ASSERT_TRUE(q.saveM3u(list));
  EXPECT_EQ(read(list), "#EXTM3U\n#EXTINF:-1,Band \xE2\x80\x93 Titel zweite Zeile\n" + a.string() + "\n#EXTINF:-1,b\n" +
                            b.string() + "\n");
  // The list is written under a temporary name beside the target; after a successful save that
  // name must be gone.
  EXPECT_FALSE(fs::exists(root / "playlist.m3u8.tmp"));

  PlayQueue back;
  // Set beforehand so that the check below proves loading clears the current entry, not merely
  // that a new queue has none.
  back.current = 0;
  ASSERT_TRUE(back.loadM3u(list));
  EXPECT_EQ(paths(back), (std::vector<fs::path>{a, b}));
  EXPECT_FALSE(back.current.has_value());
  EXPECT_FALSE(back.entries[0].playNext);  // marks are not saved
  EXPECT_EQ(back.order.size(), 2u);
}

TEST_F(PlaylistFile, AFailedWriteKeepsThePreviousList) {
  const fs::path list = root / "playlist.m3u8";
  write(list, "#EXTM3U\nold\n");
  // The temporary name is taken by a folder: the write cannot happen.
  fs::create_directories(root / "playlist.m3u8.tmp" / "x");
  PlayQueue q;
  q.append({QueueEntry{root / "music/new.mp3", "", "", false}});
  EXPECT_FALSE(q.saveM3u(list));
  EXPECT_EQ(read(list), "#EXTM3U\nold\n");
  // A missing parent folder is reported as a failure.
  EXPECT_FALSE(q.saveM3u(root / "no-such-folder" / "playlist.m3u8"));
}

TEST_F(PlaylistFile, ListsOfOtherPlayers) {
  const fs::path a = touch("music/a.mp3");
  const fs::path b = touch("music/sub/b b.ogg");
  const fs::path c = touch("music/sub/c.opus");
  const fs::path d = touch("music/d.wav");
  touch("music/e.MP3");
  touch("music/skip.m4b");
  const std::string text =
      "\xEF\xBB\xBF" + a.string() + "\r\n"          // absolute, CRLF, after a byte-order mark
      "#EXTINF:123,Someone - Something\r\n"
      "music/sub/b b.ogg   \r\n"                       // relative to the list, trailing spaces
      "   \t  \n"                                      // blank
      "# comment\n"
      "music\\sub\\c.opus\n"                           // written on Windows, relative
      "C:\\Users\\x\\Music\\gone.mp3\n"                // a drive letter names nothing here
      "file://" + (root / "music").string() + "/d.wav\n"   // file address
      "file://localhost" + (root / "music").string() + "/%65.MP3\n"  // percent-encoded, upper-case extension
      "http://radio.invalid/stream.mp3\n"              // a stream is no queue file
      "music/skip.m4b\n"
      "music/missing.mp3";                               // no final line feed
  const fs::path list = root / "other.m3u";
  write(list, text);
  PlayQueue q;
  ASSERT_TRUE(q.loadM3u(list));
  // Only five lines survive, in list order. Backslashes count as separators, and %65 decodes to
  // "e", giving e.MP3. The .m4b file exists but has an extension the queue does not take;
  // missing.mp3 has a good extension but no file.
  EXPECT_EQ(paths(q), (std::vector<fs::path>{a, root / "music/sub/b b.ogg", root / "music/sub/c.opus", d,
                                             root / "music/e.MP3"}));
}

TEST_F(PlaylistFile, NamedFolderIsExpandedSorted) {
  // Created in reverse order, so the expected result comes from sorting and not from the order of
  // creation.
  touch("music/sub/z.mp3");
  touch("music/sub/a.flac");
  touch("music/sub/cover.png");
  const fs::path list = root / "list.m3u8";
  write(list, "#EXTM3U\n" + (root / "music" / "sub").string() + "\n");
  PlayQueue q;
  ASSERT_TRUE(q.loadM3u(list));
  EXPECT_EQ(paths(q), (std::vector<fs::path>{root / "music/sub/a.flac", root / "music/sub/z.mp3"}));
}

TEST_F(PlaylistFile, MissingFileLeavesTheQueueAsItWas) {
  PlayQueue q;
  q.append({QueueEntry{"/m/a.mp3", "", "", false}});
  q.current = 0;
  // A list that cannot be opened returns false before the entries or the current index are
  // touched.
  EXPECT_FALSE(q.loadM3u(root / "none.m3u8"));
  EXPECT_EQ(q.entries.size(), 1u);
  EXPECT_EQ(q.current, 0u);
}

TEST_F(PlaylistFile, HundredThousandEntriesLoad) {
  // Many lines over a few hundred files: the list is read in one pass.
  std::vector<fs::path> files;
  for (int i = 0; i < 200; ++i) files.push_back(touch("music/f" + std::to_string(i) + ".mp3"));
  std::string text = "#EXTM3U\n";
  // Each of the 200 files is named 500 times; repeated paths must stay separate entries.
  for (int i = 0; i < 100000; ++i) text += "#EXTINF:-1,x\n" + files[static_cast<size_t>(i) % files.size()].string() + "\n";
  const fs::path list = root / "big.m3u8";
  write(list, text);
  PlayQueue q;
  ASSERT_TRUE(q.loadM3u(list));
  ASSERT_EQ(q.entries.size(), 100000u);
  // 99999 % 200 is 199, so the last entry is f199.mp3.
  EXPECT_EQ(q.entries[99999].path, files[99999 % files.size()]);
  ASSERT_TRUE(q.saveM3u(list));
  const std::string saved = read(list);
  // One header line plus two lines for each of the 100000 entries.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 200001);
}

TEST_F(PlaylistFile, PathsThatCannotBeOneLineStayOutOfTheFile) {
  // Written raw, a line break in a path would come back as two other paths.
  const fs::path good = touch("music/good.mp3");
  // The trailing blank is as harmful as a line break: the reader trims lines, so the path would
  // come back naming a different file.
  const fs::path broken[] = {touch("music/two\nlines.mp3"), touch("music/carriage\rreturn.mp3"),
                             touch("music/trailing blank.mp3 ")};
  PlayQueue q;
  q.append({QueueEntry{broken[0], "", "", false}, QueueEntry{good, "", "", false}, QueueEntry{broken[1], "", "", false},
            QueueEntry{broken[2], "", "", false}});
  const fs::path list = root / "playlist.m3u8";
  ASSERT_TRUE(q.saveM3u(list));
  EXPECT_EQ(q.entries.size(), 4u);  // the queue keeps them
  // A path left out takes its #EXTINF line with it, otherwise that text would end up in front of
  // the next entry's path.
  EXPECT_EQ(read(list), "#EXTM3U\n#EXTINF:-1,good\n" + good.string() + "\n");
  ASSERT_TRUE(q.saveM3u(list));  // warned once per path
  EXPECT_EQ(q.unlistedPathsWarned.size(), 3u);
  PlayQueue back;
  ASSERT_TRUE(back.loadM3u(list));
  EXPECT_EQ(paths(back), std::vector<fs::path>{good});
}

TEST_F(PlaylistFile, LinesWithZeroBytesAreSkipped) {
  // Random bytes are no list: a zero byte marks a line as not a path.
  const fs::path good = touch("music/good.mp3");
  // This is the name the bad line below would have if its zero byte were merely dropped, so such a
  // reading would show up as an extra entry.
  touch("music/x.mp3");
  // The explicit lengths are needed: built from a plain literal, the string would end at the first
  // zero byte. "/x", the zero, ".mp3" and the line feed make 8.
  std::string text = "#EXTM3U\n" + good.string() + "\n" + (root / "music").string() + std::string("/x\0.mp3\n", 8) +
                     std::string("\0\0\0\n", 4);
  const fs::path list = root / "noise.m3u8";
  write(list, text);
  PlayQueue q;
  ASSERT_TRUE(q.loadM3u(list));
  EXPECT_EQ(paths(q), std::vector<fs::path>{good});
  EXPECT_EQ(playlistLines(std::string("/a.mp3\n/b\0.mp3\n", 15)), std::vector<std::string>{"/a.mp3"});
}

TEST(PlaylistLines, TrimsAndSkips) {
  // Blanks, tabs and carriage returns go from both ends while the space inside "c d" stays, and
  // the last line counts without a line feed.
  EXPECT_EQ(playlistLines("#EXTM3U\n  \n\t/a/b.mp3 \r\n#x\n/c d.flac\t\r"),
            (std::vector<std::string>{"/a/b.mp3", "/c d.flac"}));
  EXPECT_TRUE(playlistLines("").empty());
  EXPECT_TRUE(playlistLinePath("https://x.invalid/a.mp3", "/base").empty());
  // A file address with a foreign host yields an empty path; the address with localhost in the
  // test above is accepted.
  EXPECT_TRUE(playlistLinePath("file://otherhost/a.mp3", "/base").empty());
  EXPECT_EQ(playlistLinePath("rel/a.mp3", "/base"), fs::path("/base/rel/a.mp3"));
  EXPECT_EQ(playlistLinePath("/abs/a.mp3", "/base"), fs::path("/abs/a.mp3"));
}

}  // namespace
}  // namespace quor
