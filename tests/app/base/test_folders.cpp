/*
 * Checks how folder paths are worked out from HOME, the XDG variables, user-dirs.dirs and the
 * portable marker, and how private the created folders are. Fixture tests run in a scratch
 * directory that HOME points into, so the folders they create land there. ScopedEnv objects carry
 * the environment changes, in the fixture for a whole test and in inner blocks for single checks.
 */
#include "app/base/Folders.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <list>
#include <optional>
#include <string>

#include "ScopedEnv.h"
#include "ScratchDir.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {

using test::ScopedEnv;

// Uses lstat, so a link is reported as itself and not as its target. The mask keeps the setuid,
// setgid and sticky bits, so a comparison with 0700 fails if one of them is set. The error value
// 0xFFFF lies above 07777 and can match no expected mode.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
}

// A fresh home with its own XDG folders for each test.
class FoldersTest : public ::testing::Test {
 protected:
  // The XDG variables get no value, so the lookups fall back to paths below home_, whatever the
  // session running the tests has set.
  void SetUp() override {
    dir_ = test::makeScratchDir("folders");
    home_ = dir_ / "home";
    fs::create_directories(home_);
    env_.emplace_back("HOME", home_.string());
    env_.emplace_back("XDG_DATA_HOME", std::nullopt);
    env_.emplace_back("XDG_CONFIG_HOME", std::nullopt);
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the variables are let go before the
    // folders they name disappear.
    env_.clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void writeUserDirs(const fs::path& configHome, const std::string& text) {
    fs::create_directories(configHome);
    // The temporary stream is flushed and closed at the end of this statement, so a lookup right
    // after it reads the full text.
    std::ofstream(configHome / "user-dirs.dirs") << text;
  }
  fs::path dir_, home_;
  // A list builds each ScopedEnv in place and never moves it, whereas a vector would have to move
  // or copy its elements when growing.
  std::list<ScopedEnv> env_;
};

}  // namespace

TEST(UserDirsFile, ParsesLikeTheDesktopDoes) {
  const fs::path home = "/home/anna";
  struct Case { const char* text; std::optional<fs::path> want; };
  const Case cases[] = {
      {"XDG_MUSIC_DIR=\"$HOME/Musik\"\n", home / "Musik"},
      {"  XDG_MUSIC_DIR = \"$HOME/Musik\"", home / "Musik"},  // blanks around, no final line end
      {"XDG_MUSIC_DIR=\"/srv/musik/\"\n", fs::path("/srv/musik")},  // absolute, trailing slash dropped
      {"XDG_MUSIC_DIR=\"$HOME/Meine \\\"Lieder\\\" \\\\ mehr\"\n", home / "Meine \"Lieder\" \\ mehr"},
      {"XDG_MUSIC_DIR=\"$HOME/Müsik/Ölig\"\n", home / "Müsik/Ölig"},
      {"XDG_MUSIC_DIR=\"$HOME/\"\n", home},  // the home folder itself
      {"XDG_MUSIC_DIR=\"$HOME/a\"\nXDG_MUSIC_DIR=\"$HOME/b\"\n", home / "b"},  // last one counts
      {"# XDG_MUSIC_DIR=\"$HOME/kommentar\"\n", std::nullopt},
      {"XDG_MUSIC_DIR=\"Musik\"\n", std::nullopt},             // relative: not allowed
      {"XDG_MUSIC_DIR=\"$HOMEWORK/x\"\n", std::nullopt},       // not the variable
      {"XDG_MUSIC_DIR=\"$HOME/offen\n", std::nullopt},         // quote never closed
      {"XDG_MUSIC_DIR=$HOME/ohne\n", std::nullopt},            // unquoted
      {"XDG_MUSIC_DIRS=\"$HOME/x\"\nXDG_VIDEOS_DIR=\"$HOME/v\"\n", std::nullopt},
      {"", std::nullopt},
      {"XDG_MUSIC_DIR=\"", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOME/x\\", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(folders::userDirFromText(c.text, "XDG_MUSIC_DIR", home), c.want) << c.text;
  // Without a home folder a "$HOME" value names nothing.
  EXPECT_EQ(folders::userDirFromText("XDG_MUSIC_DIR=\"$HOME/x\"", "XDG_MUSIC_DIR", {}), std::nullopt);
}

// The file has to be looked up anew on each call: Music is home_/Music before the file is written
// and home_/Musik after it, within one process.
TEST_F(FoldersTest, KnownFoldersFollowXdg) {
  EXPECT_EQ(knownFolder(KnownFolder::RoamingAppData), home_ / ".local/share");
  EXPECT_EQ(knownFolder(KnownFolder::Music), home_ / "Music");
  EXPECT_EQ(knownFolder(KnownFolder::Videos), home_ / "Videos");
  EXPECT_EQ(knownFolder(KnownFolder::Pictures), home_ / "Pictures");

  writeUserDirs(home_ / ".config",
                "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_PICTURES_DIR=\"/srv/bilder\"\n");
  EXPECT_EQ(knownFolder(KnownFolder::Music), home_ / "Musik");
  EXPECT_EQ(knownFolder(KnownFolder::Pictures), fs::path("/srv/bilder"));
  EXPECT_EQ(knownFolder(KnownFolder::Videos), home_ / "Videos");  // not in the file

  // An absolute XDG_CONFIG_HOME is where the file lives; a relative one is ignored.
  fs::path config = dir_ / "config";
  writeUserDirs(config, "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  {
    ScopedEnv c("XDG_CONFIG_HOME", config.string());
    EXPECT_EQ(knownFolder(KnownFolder::Videos), home_ / "Filme");
    // The file in this folder has no music entry. Getting the default name back, not Musik, shows
    // that the one below .config is not consulted as well.
    EXPECT_EQ(knownFolder(KnownFolder::Music), home_ / "Music");
  }
  {
    ScopedEnv c("XDG_CONFIG_HOME", std::string("config"));
    EXPECT_EQ(knownFolder(KnownFolder::Music), home_ / "Musik");
  }
  {
    ScopedEnv d("XDG_DATA_HOME", (dir_ / "data").string());
    EXPECT_EQ(knownFolder(KnownFolder::RoamingAppData), dir_ / "data");
  }
  {
    ScopedEnv d("XDG_DATA_HOME", std::string("relativ"));
    EXPECT_EQ(knownFolder(KnownFolder::RoamingAppData), home_ / ".local/share");
  }
}

TEST_F(FoldersTest, DataFolderIsPrivateAndStable) {
  ASSERT_FALSE(isPortable());  // the test program has no portable.txt beside it
  fs::path expected = home_ / ".local/share/Quorvant";
  EXPECT_EQ(dataDir(), expected);
  // SetUp creates nothing below home_, so dataDir() itself must have made this folder and its
  // parents.
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(modeOf(expected), 0700u);
  EXPECT_EQ(modeOf(home_ / ".local"), 0700u);  // missing parents are made private too
  EXPECT_EQ(dataDir(), expected);
}

TEST_F(FoldersTest, UserVisibleFolders) {
  // Only music is named here, so the three paths below cover both sources: Musik from the file,
  // Videos and Pictures from the default names.
  writeUserDirs(home_ / ".config", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
  EXPECT_EQ(videoDir(), home_ / "Videos/Quorvant");
  EXPECT_EQ(recordingsDir(), home_ / "Musik/Quorvant-Mitschnitte");
  EXPECT_EQ(screenshotDir(), home_ / "Pictures/Quorvant");
  for (const fs::path& p : {home_ / "Videos/Quorvant", home_ / "Musik/Quorvant-Mitschnitte", home_ / "Pictures/Quorvant"})
    EXPECT_TRUE(fs::is_directory(p)) << p;
}

TEST_F(FoldersTest, PortableMarkerIsAnyEntry) {
  fs::path prog = dir_ / "prog";
  fs::create_directories(prog);
  EXPECT_FALSE(folders::hasPortableMarker(prog));
  fs::create_directory(prog / "portable.txt");  // a folder of that name counts as well
  EXPECT_TRUE(folders::hasPortableMarker(prog));
  fs::remove(prog / "portable.txt");
  // fs::exists follows links and would report this one as absent, so the marker test has to look
  // at the entry itself.
  fs::create_symlink(prog / "nirgends", prog / "portable.txt");  // even a dangling link
  EXPECT_TRUE(folders::hasPortableMarker(prog));
  // Without this removal the stream below would write through the dangling link and create
  // "nirgends" instead of a plain marker file.
  fs::remove(prog / "portable.txt");
  std::ofstream(prog / "portable.txt") << "";
  EXPECT_TRUE(folders::hasPortableMarker(prog));
  EXPECT_FALSE(folders::hasPortableMarker(dir_ / "gibt-es-nicht"));
}

TEST_F(FoldersTest, PortableDataFolderBesideTheProgram) {
  fs::path prog = dir_ / "stick/Quorvant";
  fs::create_directories(prog);
  // The per-user base is passed as well, to show that the portable flag wins and nothing is
  // created there.
  fs::path data = folders::dataDirFor(true, prog, home_ / ".local/share");
  EXPECT_EQ(data, prog / "data");
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_FALSE(fs::exists(home_ / ".local/share/Quorvant"));
}

TEST_F(FoldersTest, WithoutHomeTheDataFolderIsPerUserInTemp) {
  fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  ScopedEnv t("TMPDIR", tmp.string());
  // For user id 1000 this is tmp/Quorvant-1000. The second call below meets the folder made by the
  // first and has to accept it.
  fs::path expected = tmp / ("Quorvant-" + std::to_string(::geteuid()));
  EXPECT_EQ(folders::dataDirFor(false, {}, {}), expected);
  EXPECT_EQ(modeOf(expected), 0700u);
  EXPECT_EQ(folders::dataDirFor(false, {}, {}), expected);
}

// The folder name is the given prefix, a dash and the effective user id; a refusal is an empty
// path. Each step removes its entry so that the next can take the same name.
TEST_F(FoldersTest, PrivateTempFolderRefusesWhatIsNotOurs) {
  fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  fs::path name = tmp / ("Q-" + std::to_string(::geteuid()));

  // Ours but too open: tightened.
  fs::create_directory(name);
  // Set explicitly, because the mode a new folder gets depends on the umask.
  fs::permissions(name, fs::perms(0755));
  EXPECT_EQ(folders::privateFolderIn(tmp, "Q"), name);
  EXPECT_EQ(modeOf(name), 0700u);
  fs::remove(name);

  // A link, even to a folder of ours, is not used.
  fs::create_directory(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", name);
  EXPECT_EQ(folders::privateFolderIn(tmp, "Q"), fs::path());
  // Removes the link itself; the folder it points to stays.
  fs::remove(name);

  // A plain file of that name.
  std::ofstream(name) << "x";
  EXPECT_EQ(folders::privateFolderIn(tmp, "Q"), fs::path());
  fs::remove(name);

  // Another user's folder.
  if (::geteuid() == 0) {
    fs::create_directory(name);
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    EXPECT_EQ(folders::privateFolderIn(tmp, "Q"), fs::path());
    fs::remove(name);
  }
}

TEST_F(FoldersTest, TakenTempNameFallsBackToAFreshFolderOfOurOwn) {
  fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  ScopedEnv t("TMPDIR", tmp.string());
  fs::path taken = tmp / ("Quorvant-" + std::to_string(::geteuid()));
  fs::create_directory(dir_ / "trap");
  fs::create_directory_symlink(dir_ / "trap", taken);

  fs::path data = folders::dataDirFor(false, {}, {});
  EXPECT_NE(data, taken);
  EXPECT_EQ(data.parent_path(), tmp);
  EXPECT_TRUE(data.filename().string().starts_with(taken.filename().string() + "-"));
  EXPECT_EQ(modeOf(data), 0700u);
  // The link still occupies the usual name, so this call needs the fallback again and must return
  // the first one's folder, not make another.
  EXPECT_EQ(folders::dataDirFor(false, {}, {}), data);  // the same folder for the whole run
}

TEST(ProgramPath, IsThisTestProgram) {
  fs::path exe = exePath();
  EXPECT_TRUE(exe.is_absolute());
  // Tied to the name of the built test program; renaming that target means changing this line.
  EXPECT_EQ(exe.filename(), "tests_app_base_unit");
  EXPECT_TRUE(fs::exists(exe));
}
