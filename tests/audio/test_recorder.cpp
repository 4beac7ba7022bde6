// Radio song recording: file names from stream titles, the tag in front of
// the stream bytes, never replacing a file, and failures that leave nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AudioFixtures.h"
#include "TestDirs.h"
#include "audio/RadioRecorder.h"
#include "library/TagWriter.h"
#include "library/TrackTags.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder of its own, named after the test, and removes it afterwards.
// The recording folder is a child that is not created here, so a successful save has to create it.
class Recording : public testing::Test {
 protected:
  void SetUp() override {
    folder = test::scratchDir("rec-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name())) /
             "Quorvant-Mitschnitte";
    // A file left by an aborted run would turn an expected "Name.mp3" into "Name (2).mp3", so the
    // whole parent goes first.
    fs::remove_all(folder.parent_path());
  }
  void TearDown() override { fs::remove_all(folder.parent_path()); }

  // The default size lies above the 65535 bytes that are still refused, and the two flags describe
  // a song heard from start to finish, so the message carries no note.
  static RadioSongSnapshot song(const std::string& title, size_t bytes = 70000) {
    RadioSongSnapshot s;
    s.title = title;
    s.bytes.resize(bytes);
    // Keeps the low byte of i * 7: 36 gives 252, 37 gives 3. Since 7 is odd, all 256 values come
    // before the pattern repeats, so lost or shifted bytes show.
    for (size_t i = 0; i < bytes; ++i) s.bytes[i] = static_cast<uint8_t>(i * 7);
    s.startComplete = true;
    s.stillRunning = false;
    return s;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a missing folder yields an empty list instead of an exception. Names
    // that begin with a dot are listed too, so a leftover part file would show.
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path folder;
};

TEST(RecordingName, FromStreamTitles) {
  struct Row { const char* artist; const char* title; const char* base; };
  // Each forbidden or control character becomes one underscore, so five in a row give five. An
  // empty artist drops the separator, trailing dots and blanks go, and a name with nothing left
  // becomes "Radio".
  const Row rows[] = {
      {"Band", "Song", "Band - Song"},
      {"Band/Name", "Song", "Band_Name - Song"},
      {"", "Wer? Wie: \"Was\" <*|\\>", "Wer_ Wie_ _Was_ _____"},
      {"", "Tab\there\n", "Tab_here_"},
      {"", ". . .  ", "Radio"},
      {"", "", "Radio"},
      {"", "Ende...", "Ende"},
  };
  for (const Row& r : rows) EXPECT_EQ(recordingBaseName(r.artist, r.title), r.base) << r.title;
  // Long titles are cut on a character boundary so that the name stays a valid file name.
  std::string longTitle;
  for (int i = 0; i < 150; ++i) longTitle += "\xC3\xA4";  // 300 bytes of "ä"
  const std::string cut = recordingBaseName("", longTitle);
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_EQ(cut.substr(198), "\xC3\xA4");
}

TEST_F(Recording, SavesTagAndStreamBytes) {
  RadioSongSnapshot s = song("Band - Song");
  const SaveSongResult r = saveRadioSong(folder, s, "Radio Eins", "pop,rock");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.path, folder / "Band - Song.mp3");
  EXPECT_EQ(r.message, "Gespeichert: Band - Song");
  const auto bytes = test::readFileBytes(r.path);
  TrackTags expect;
  expect.title = "Song";
  expect.artist = "Band";
  expect.album = "Radio Eins";
  expect.genre = "pop";
  // The tag is expected first, with the stream bytes directly behind it. The stream title was
  // split at " - ", and of the genre list just the first entry is kept.
  std::vector<uint8_t> whole = buildId3v24Tag({}, expect, CoverChange{});
  whole.insert(whole.end(), s.bytes.begin(), s.bytes.end());
  EXPECT_EQ(bytes, std::vector<unsigned char>(whole.begin(), whole.end()));
  EXPECT_EQ(names(), (std::vector<std::string>{"Band - Song.mp3"}));
}

TEST_F(Recording, TagIsReadByOtherPrograms) {
  // Real MP3 frames behind the tag: the demuxer reads the texts back.
  const fs::path mp3 = test::audioFixture("tone.mp3");
  ASSERT_FALSE(mp3.empty());
  RadioSongSnapshot s = song("Die Band - Das Lied \xE2\x80\x93 live", 0);
  // The size ends this loop: the fixture is appended until the song is long enough to be saved.
  for (int i = 0; s.bytes.size() < 65536; ++i) {
    const auto frames = test::readFileBytes(mp3);
    s.bytes.insert(s.bytes.end(), frames.begin(), frames.end());
  }
  const SaveSongResult r = saveRadioSong(folder, s, "Sender", "");
  ASSERT_TRUE(r.ok);
  const TrackTags t = readTags(r.path);
  EXPECT_EQ(t.artist, "Die Band");
  EXPECT_EQ(t.title, "Das Lied \xE2\x80\x93 live");
  EXPECT_EQ(t.album, "Sender");
  EXPECT_EQ(t.genre, "");
}

TEST_F(Recording, NeverReplacesAFile) {
  ASSERT_TRUE(saveRadioSong(folder, song("Name"), "S", "").ok);
  const SaveSongResult second = saveRadioSong(folder, song("Name", 80000), "S", "");
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.path, folder / "Name (2).mp3");
  EXPECT_GT(fs::file_size(folder / "Name (2).mp3"), fs::file_size(folder / "Name.mp3"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Name (2).mp3", "Name.mp3"}));
}

TEST_F(Recording, NotesAboutTheSongsEnds) {
  RadioSongSnapshot late = song("Late");
  // With both flags changed, the missing start wins and the running title is not mentioned.
  late.startComplete = false;
  late.stillRunning = true;
  EXPECT_EQ(saveRadioSong(folder, late, "", "").message,
            "Gespeichert: Late (Anfang fehlt – lief schon vor dem Einschalten)");
  RadioSongSnapshot running = song("Running");
  running.stillRunning = true;
  EXPECT_EQ(saveRadioSong(folder, running, "", "").message, "Gespeichert: Running (bis jetzt – der Titel läuft noch)");
}

TEST_F(Recording, TooLittleOrNoTitleWritesNothing) {
  // One byte under the limit, then enough bytes but no title.
  for (const RadioSongSnapshot& s : {song("Kurz", 65535), song("", 100000)}) {
    const SaveSongResult r = saveRadioSong(folder, s, "S", "");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Noch nichts zum Speichern – der Titel läuft gerade erst.");
    EXPECT_TRUE(r.path.empty());
  }
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Recording, FailureLeavesNoFileBehind) {
  // The folder's name is taken by a file: nothing can be created in it.
  fs::create_directories(folder.parent_path());
  std::ofstream(folder) << "x";
  const SaveSongResult r = saveRadioSong(folder, song("A - B"), "S", "");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Speichern fehlgeschlagen");
  EXPECT_TRUE(r.path.empty());

  // A full disk: the part file is written but cannot be completed.
  if (fs::exists("/dev/full")) {
    fs::remove(folder);
    fs::create_directories(folder);
    // The save writes through this link, since its part file has a leading dot and ".part" behind
    // the full name. Linux answers writes to /dev/full with "no space left".
    fs::create_symlink("/dev/full", folder / ".A - B.mp3.part");
    const SaveSongResult full = saveRadioSong(folder, song("A - B"), "S", "");
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.message, "Speichern fehlgeschlagen");
    EXPECT_EQ(names(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quor
