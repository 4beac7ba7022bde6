// library.tsv and the playlists folder: the writer byte for byte, an
// independent reader/writer (Python) in both directions, the edge files, and
// M3U8 lists as other players write them.
#include "library/Library.h"

#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "TagFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace quor {
namespace {
namespace fs = std::filesystem;

// Makes its folder on construction and removes it at scope end. The error_code form keeps a failed
// removal from throwing out of the destructor. Tests declare it before their Library, so the
// Library is destroyed first and its folder still exists then.
struct Scratch {
  fs::path dir = test::makeScratchDir("library-file");
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A track that needs all four escapes: tab and backslash in the path, LF and CR in the title. The
// album and albumGain stay unset, so the written record also shows empty fields between filled
// ones.
LibraryTrack sample() {
  LibraryTrack t;
  t.path = "/music/A\tB\\c.mp3";
  t.mtime = 133000000001234567;
  t.size = 4000128;
  // More digits than the writer keeps: at 15 significant digits this becomes 1700000000.12346.
  t.addedAt = 1700000000.123456789;
  t.playCount = 7;
  t.lastPlayed = 0;
  t.tags.duration = 245.0;
  t.tags.hasCover = true;
  t.tags.track = 3;
  t.tags.trackTotal = 12;
  t.tags.year = "1999";
  t.tags.genre = "Rock";
  t.tags.title = "Line\nBreak\rCR";
  t.tags.artist = "Art";
  t.tags.trackGain = -7.23f;
  t.measuredGain = -6.5f;
  return t;
}

TEST(LibraryFile, WriterIsByteExact) {
  // Nearly all fields stay at their defaults, which pins down how absent values are written:
  // numbers as 0, texts as nothing, and a G line with three empty fields. The two unknown stamps
  // go out as plain numbers, the smallest int64 and the largest uint64.
  LibraryTrack bare;
  bare.path = "/music/z.flac";
  bare.mtime = kUnknownMtime;
  bare.size = kUnknownSize;
  bare.tags.duration = 245.0 + 1.0 / 3.0;
  bare.addedAt = 1e16;
  // A T line has 19 tab-separated fields counting the T, and its G line follows directly with
  // track, album and measured gain. A float gain is widened to double before printing, so -7.23f
  // comes out as -7.23000001907349.
  const std::string expected =
      "#Quorvant-Library 2\n"
      "F\t/music\n"
      "F\t/other\\\\x\n"
      "T\t/music/A\\tB\\\\c.mp3\t133000000001234567\t4000128\t1700000000.12346\t7\t0\t245\t1\t3\t12\t0\t0\t1999\tRock\t"
      "Line\\nBreak\\rCR\tArt\t\t\n"
      "G\t-7.23000001907349\t\t-6.5\n"
      "T\t/music/z.flac\t-9223372036854775808\t18446744073709551615\t1e+16\t0\t0\t245.333333333333\t0\t0\t0\t0\t0"
      "\t\t\t\t\t\t\n"
      "G\t\t\t\n";
  EXPECT_EQ(serializeLibrary({"/music", "/other\\x"}, {sample(), bare}), expected);
}

// The text of a large library is built in one buffer of its size: one that
// outgrows a guess is copied into one twice as large while the first is
// held (at 100,000 tracks 40 MB more at every save). Escaped characters
// count too.
TEST(LibraryFile, WriterBuildsItsTextInOneBufferOfAboutItsSize) {
  // One shape of library. Empty words leave the text tags unset, and gains also switches on the
  // play count and last-played time.
  struct Kind {
    const char* name;
    std::string folder;
    std::string words;
    bool gains;
  };
  const Kind kinds[] = {
      {"short records", "/m/", "", false},
      {"as the library bench writes them", "/nonexistent-music/Love 12/Night Fire 3/", "Müller Straße", false},
      {"long paths, gains and plays", "/home/someone/Musik/Sammlung/Various Artists/The Longest Compilation Ever Made/",
       "Guns N' Roses \\ AC\tDC Ёлка Θάλασσα", true},
  };
  for (const Kind& k : kinds) {
    LibrarySnapshot tracks;
    for (int i = 0; i < 2000; ++i) {
      LibraryTrack t;
      // Twelve tracks make an album and twelve albums an artist: i = 150 gives track 7, album 12,
      // artist 1. The words go into path and tags alike, so characters that double in length when
      // escaped occur several times in a record.
      t.path = k.folder + std::to_string(i % 12 + 1) + " " + k.words + " " + std::to_string(i) + ".flac";
      t.mtime = 133000000000000000 + i;
      t.size = 30000000 + uint64_t(i);
      t.addedAt = 1.7e9 + i + 0.25;
      t.tags.duration = 150 + i % 200;
      t.tags.track = i % 12 + 1;
      t.tags.trackTotal = 12;
      t.tags.disc = 1;
      if (!k.words.empty()) {
        t.tags.title = k.words + " " + std::to_string(i % 97);
        t.tags.artist = k.words + " " + std::to_string(i / 144);
        t.tags.album = k.words + " " + std::to_string(i / 12);
        t.tags.genre = "Rock";
        t.tags.year = "1999";
      }
      if (k.gains) {
        t.tags.trackGain = -7.25f;
        t.tags.albumGain = -6.5f;
        t.playCount = i % 40;
        t.lastPlayed = 1.75e9 + i + 0.5;
      }
      tracks.push_back(std::move(t));
    }
    const std::string text = serializeLibrary({"/m"}, tracks);
    // Capacity shows how the buffer was obtained: a text of 1,000,000 bytes may sit in at most
    // 1,010,000. One grown by doubling would usually overshoot that by far.
    EXPECT_LE(double(text.capacity()), 1.01 * double(text.size()))
        << k.name << ": " << text.size() / tracks.size() << " bytes a track";
  }
}

// Resident memory of this process in kB, or -1 when no VmRSS line can be read. The prefix is six
// characters long; atol skips the blanks after it and stops at the unit.
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The text of a save (20 MB at 100,000 tracks) is given back when it is
// freed. Once blocks of tens of MB have come and gone (reading a large
// library.tsv frees some), glibc serves blocks up to that size from its heap
// and would keep the text resident after the save as long as the program
// runs.
TEST(LibraryFile, ASaveOfALargeLibraryGivesItsTextBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators keep freed memory on purpose";
#else
  Scratch s;
  ASSERT_FALSE(s.dir.empty());
  Library lib(s.dir);
  std::vector<LibraryTrack> tracks;
  for (int i = 0; i < 60000; ++i) {
    LibraryTrack t = sample();
    t.path = "/music/Some Artist " + std::to_string(i / 144) + "/Some Album " + std::to_string(i / 12) + "/" +
             std::to_string(i % 12 + 1) + " A Title Of Some Length " + std::to_string(i) + ".flac";
    t.tags.title = "A Title Of Some Length " + std::to_string(i);
    t.tags.album = "Some Album " + std::to_string(i / 12);
    tracks.push_back(std::move(t));
  }
  lib.replaceTracks(std::move(tracks));
  tracks = {};
  {
    // Two blocks of 30 MB, as the reading of a library.tsv of that size
    // leaves behind.
    const std::string read(size_t(30) << 20, 'x');
    // Without a backslash nothing shrinks, so the result is a second block of the full size. It is
    // a temporary and is freed with this statement, before the first measurement.
    ASSERT_EQ(unescapeLibraryField(read).size(), read.size());
  }
  const long before = residentKb();
  lib.save();
  const long after = residentKb();
  // Guards the bound below: with more than 12 MB of text written, a text kept resident would
  // clearly exceed the 4 MB allowed.
  ASSERT_GT(fs::file_size(s.dir / "library.tsv"), uintmax_t(12) << 20);
  EXPECT_LT(after - before, 4 * 1024) << "kB still resident after the save";
#endif
}

TEST(LibraryFile, RoundTripsThroughAnIndependentReaderAndWriter) {
  Scratch s;
  ASSERT_FALSE(s.dir.empty());
  LibraryTrack odd = sample();
  odd.path = "/music/\xff\xfe raw\\\r\n.ogg";  // not UTF-8: stored as its bytes
  odd.tags.album = "caf\xe9";
  // A third has no short decimal form, but 15 significant digits are more than a float needs, so
  // the exact comparison of the tags below holds.
  odd.tags.albumGain = 1.0f / 3.0f;
  odd.lastPlayed = 1712345678.5;
  const LibrarySnapshot tracks = {sample(), odd};
  const std::vector<fs::path> folders = {"/music", "/a\tb"};
  const std::string ours = serializeLibrary(folders, tracks);
  test::writeWholeFile(s.dir / "ours.tsv", ours);
  bool ok = false;
  const std::string theirs = test::toolOutput(
      {"/usr/bin/python3", std::string(QUOR_SOURCE_DIR) + "/tests/library/library_tsv.py", "rewrite",
       (s.dir / "ours.tsv").string()},
      &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(theirs, ours) << "the independent reader and writer give back the same bytes";

  std::vector<fs::path> f2;
  LibrarySnapshot t2;
  parseLibrary(ours, f2, t2);
  EXPECT_EQ(f2, folders);
  ASSERT_EQ(t2.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(t2[i].path, tracks[i].path);
    EXPECT_EQ(t2[i].tags, tracks[i].tags);
    EXPECT_EQ(t2[i].mtime, tracks[i].mtime);
    EXPECT_EQ(t2[i].size, tracks[i].size);
    EXPECT_EQ(t2[i].measuredGain, tracks[i].measuredGain);
    EXPECT_EQ(t2[i].playCount, tracks[i].playCount);
    // Only near, because the writer keeps 15 significant digits: with ten before the point, five
    // decimals remain and the sample's 1700000000.123456789 loses its tail.
    EXPECT_NEAR(t2[i].addedAt, tracks[i].addedAt, 1e-4);
  }
}

TEST(LibraryFile, ReadsTheEdgeFile) {
  Scratch s;
  const fs::path file = s.dir / "library.tsv";
  ASSERT_TRUE(test::runTool({"/usr/bin/python3", std::string(QUOR_SOURCE_DIR) + "/tests/library/library_tsv.py",
                             "edge", file.string()}));
  std::vector<fs::path> folders;
  LibrarySnapshot t;
  parseLibrary(test::readWholeFile(file), folders, t);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0], fs::path("/music/a\tb"));
  ASSERT_EQ(t.size(), 2u) << "18- and 20-field T lines are dropped";
  EXPECT_EQ(t[0].path, fs::path("/music/max.mp3"));
  EXPECT_EQ(t[0].mtime, kUnknownMtime);
  EXPECT_EQ(t[0].size, kUnknownSize);
  // The G line after the dropped 18-field line applies to max.mp3.
  EXPECT_EQ(t[0].tags.trackGain, 1.0f);
  EXPECT_EQ(t[0].tags.albumGain, 1.0f);
  EXPECT_EQ(t[0].measuredGain, 1.0f);
  EXPECT_EQ(t[0].tags.duration, 245.333333333333);
  EXPECT_EQ(t[0].playCount, 3);
  EXPECT_EQ(t[0].tags.discTotal, 4);
  EXPECT_EQ(t[1].tags.title, "Over\\\n");
  EXPECT_EQ(t[1].mtime, 12);
  EXPECT_EQ(t[1].size, 0u) << "2^64 reads as 0";
  EXPECT_EQ(t[1].tags.trackGain, 0.0f) << "a gain that is no number is 0 dB";
  // No gain and a gain of 0 dB are different results: the track gain above holds a value, this one
  // holds none.
  EXPECT_FALSE(t[1].tags.albumGain.has_value());

  // -7.23 written as -7.23000001907349 reads back as the same float.
  EXPECT_EQ(parseGainField("-7.23000001907349"), -7.23f);
  // Digits count up to the first other character, and a minus sign is accepted but a plus is not.
  // 2147483648 is one above the int32_t maximum and gives 0, not the maximum.
  struct IntRow { const char* in; int32_t out; };
  for (const IntRow r : {IntRow{"12abc", 12}, {"+5", 0}, {"abc", 0}, {"-7", -7}, {"2147483648", 0}, {"", 0}})
    EXPECT_EQ(parseIntField(r.in), r.out) << r.in;
  // An unknown escape loses its backslash and keeps its letter, while a lone backslash at the end
  // stays.
  EXPECT_EQ(unescapeLibraryField("a\\qb\\"), "aqb\\");
  for (auto [v, text] : {std::pair{0.0, "0"}, {245.0, "245"}, {1e16, "1e+16"}, {-0.5, "-0.5"}})
    EXPECT_EQ(formatNumber15(v), text);
}

TEST(LibraryFile, LoadSaveAndVersion) {
  Scratch s;
  {
    // The inner scope ends this Library before the file is read. With no library.tsv yet the
    // generation is 0; the load further down makes it 1.
    Library lib(s.dir);
    EXPECT_EQ(lib.generation(), 0u);
    EXPECT_TRUE(lib.snapshot()->empty());
    lib.replaceTracks({sample()});
    lib.save();
  }
  const std::string written = test::readWholeFile(s.dir / "library.tsv");
  EXPECT_EQ(written, serializeLibrary({}, {sample()}));
  EXPECT_FALSE(fs::exists(s.dir / "library.tsv.tmp"));
  struct stat before {};
  ::stat((s.dir / "library.tsv").c_str(), &before);
  {
    Library lib(s.dir);
    EXPECT_EQ(lib.generation(), 1u);
    ASSERT_EQ(lib.snapshot()->size(), 1u);
    EXPECT_EQ(lib.snapshot()->front().tags.title, sample().tags.title);
    lib.save();  // nothing changed: the file is not touched
  }
  struct stat after {};
  ::stat((s.dir / "library.tsv").c_str(), &after);
  // A file replaced by a new one would have another inode, and one rewritten in place another
  // time. Comparing contents could not tell, as a needless save writes the same bytes.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

  // An older header: every mtime is taken as 0.
  std::string old = written;
  // Only the version digit changes, so the records still hold their real mtimes and the header
  // alone decides that they are ignored.
  old.replace(0, std::string("#Quorvant-Library 2").size(), "#Quorvant-Library 1");
  test::writeWholeFile(s.dir / "library.tsv", old);
  Library lib(s.dir);
  EXPECT_EQ(lib.snapshot()->front().mtime, 0);
}

TEST(LibraryFile, AFailedSaveIsRetried) {
  Scratch s;
  const fs::path data = s.dir / "data";
  Library lib(data);
  // Makes the library dirty; an unchanged one would not try to write, and the save below could not
  // fail.
  lib.replaceTracks({sample()});
  // A directory where library.tsv.tmp should go makes the write fail.
  fs::create_directories(data / "library.tsv.tmp");
  lib.save();
  EXPECT_FALSE(fs::exists(data / "library.tsv"));
  EXPECT_TRUE(lib.dirty) << "the next save retries";
  fs::remove(data / "library.tsv.tmp");
  lib.save();
  EXPECT_EQ(test::readWholeFile(data / "library.tsv"), serializeLibrary({}, {sample()}));
  EXPECT_FALSE(lib.dirty);
}

TEST(LibraryFile, AFailedSaveIsToldOnceAndKeepsTheOldFile) {
  Scratch s;
  const fs::path data = s.dir / "data";
  Library lib(data);
  lib.replaceTracks({sample()});
  lib.save();
  EXPECT_EQ(lib.takeSaveFailure(), "");
  const std::string good = test::readWholeFile(data / "library.tsv");
  LibraryTrack other = sample();
  // A new play count each time, so that each save has something to write.
  auto change = [&] {
    other.playCount += 1;
    lib.replaceTracks({other});
  };
  fs::create_directories(data / "library.tsv.tmp");
  // Every queue change saves: a disk that stays full is told once.
  for (int save = 0; save < 3; ++save) {
    change();
    lib.save();
    // Taking the message also clears it. Rounds two and three fail just the same but return an
    // empty text, since no save has succeeded in between.
    const std::string told = lib.takeSaveFailure();
    if (save == 0) {
      EXPECT_NE(told.find("library.tsv.tmp"), std::string::npos) << told;
    } else {
      EXPECT_EQ(told, "") << "save " << save;
    }
    EXPECT_EQ(test::readWholeFile(data / "library.tsv"), good) << "the old file stays";
  }
  // Room again: the save goes through; a later failure is told again.
  fs::remove(data / "library.tsv.tmp");
  // No change() before this one: the third round's change is still waiting, so the file now gets a
  // play count of 7 + 3 = 10.
  lib.save();
  EXPECT_EQ(lib.takeSaveFailure(), "");
  EXPECT_EQ(test::readWholeFile(data / "library.tsv"), serializeLibrary({}, {other}));
  fs::create_directories(data / "library.tsv.tmp");
  change();
  lib.save();
  EXPECT_NE(lib.takeSaveFailure(), "");
  // Clears the way for the save that the Library makes when it is destroyed.
  fs::remove(data / "library.tsv.tmp");
}

TEST(Playlists, NamesFilesAndForeignLists) {
  // Characters unfit for a file name become one underscore each, trailing dots and blanks are cut,
  // and a name with nothing left becomes "Playlist". Letters outside ASCII stay.
  const std::pair<const char*, const char*> names[] = {
      {"Rock/Pop", "Rock_Pop"}, {"Rock:Pop", "Rock_Pop"}, {"Rock|Pop", "Rock_Pop"}, {"Mix...", "Mix"},
      {" . . ", "Playlist"},   {"", "Playlist"},          {"Grüße", "Grüße"},       {"a<b>c\"d\\e?f*g", "a_b_c_d_e_f_g"},
      {"tab\there", "tab_here"}};
  for (auto [in, out] : names) EXPECT_EQ(sanitizePlaylistName(in), out) << in;

  Scratch s;
  Library lib(s.dir);
  EXPECT_TRUE(lib.listPlaylists().empty());
  EXPECT_TRUE(lib.loadPlaylist("none").empty());
  const std::vector<fs::path> paths = {"/music/a b.mp3", "/music/\xff.flac"};
  ASSERT_TRUE(lib.savePlaylist("Rock/Pop", paths));
  ASSERT_TRUE(lib.savePlaylist("Leer", {}));
  EXPECT_EQ(test::readWholeFile(s.dir / "playlists" / "Rock_Pop.m3u8"), "#EXTM3U\n/music/a b.mp3\n/music/\xff.flac\n");
  EXPECT_EQ(test::readWholeFile(s.dir / "playlists" / "Leer.m3u8"), "#EXTM3U\n");
  // Loading sanitizes the name as saving does, so "Rock|Pop" finds the list saved as "Rock/Pop".
  // Names that sanitize alike therefore share one file.
  EXPECT_EQ(lib.loadPlaylist("Rock|Pop"), paths);
  // As other players write them: #EXTINF, CR LF, trailing blanks, no final LF.
  test::writeWholeFile(s.dir / "playlists" / "Fremd.m3u8",
            "#EXTM3U\r\n#EXTINF:123,Artist - Title\r\n/music/one.mp3  \r\n\r\n#EXTINF:-1,x\r\nrelative/two.ogg");
  // The relative entry comes back as written, not resolved against the playlists folder.
  EXPECT_EQ(lib.loadPlaylist("Fremd"), (std::vector<fs::path>{"/music/one.mp3", "relative/two.ogg"}));
  test::writeWholeFile(s.dir / "playlists" / "Gross.M3U8", "#EXTM3U\n");
  test::writeWholeFile(s.dir / "playlists" / "Halb.m3u8.tmp", "#EXTM3U\n");
  fs::create_directory(s.dir / "playlists" / "Ordner");
  // Names come sorted and without their extension. The upper-case extension, the .tmp file and the
  // folder are left out.
  EXPECT_EQ(lib.listPlaylists(), (std::vector<std::string>{"Fremd", "Leer", "Rock_Pop"}));
}

}  // namespace
}  // namespace quor
