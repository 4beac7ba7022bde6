// Whole-file replacement and fresh temporary files: nothing planted under a
// temporary name is followed, a failure leaves the old file and no
// temporary one, and unique names never collide.
#include "app/base/FileWrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "ScratchDir.h"

namespace quor {
namespace {
namespace fs = std::filesystem;

class FileWrite : public testing::Test {
 protected:
  void SetUp() override { dir = test::makeScratchDir("file-write"); ASSERT_FALSE(dir.empty()); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(FileWrite, PlantedTemporaryNamesAreNeverFollowed) {
  // A symbolic link, a hard link and a pipe planted as "<file>.tmp".
  const fs::path outside = dir / "outside.txt";
  struct Case {
    const char* what;
    std::function<void(const fs::path& tmp)> plant;
  };
  const Case cases[] = {
      {"symlink", [&](const fs::path& tmp) { fs::create_symlink(outside, tmp); }},
      {"hard link", [&](const fs::path& tmp) { fs::create_hard_link(outside, tmp); }},
      {"pipe", [&](const fs::path& tmp) { ASSERT_EQ(::mkfifo(tmp.c_str(), 0644), 0); }},
      {"dangling symlink", [&](const fs::path& tmp) { fs::create_symlink(dir / "nowhere", tmp); }},
  };
  for (const Case& c : cases) {
    test::writeWholeFile(outside, "keep me");
    ::chmod(outside.c_str(), 0644);
    const fs::path file = dir / "settings.ini";
    fs::remove(file);
    c.plant(fs::path(file) += ".tmp");
    std::string error;
    ASSERT_TRUE(replaceFileContents(file, "new text", 0600, &error)) << c.what << ": " << error;
    EXPECT_EQ(test::readWholeFile(outside), "keep me") << c.what;
    struct stat st {};
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << c.what;
    EXPECT_FALSE(fs::exists(dir / "nowhere")) << c.what;
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
    EXPECT_EQ(test::readWholeFile(file), "new text") << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(file) += ".tmp"))) << c.what;
  }
}

TEST_F(FileWrite, FailedReplacementKeepsTheOldFileAndSaysWhy) {
  const fs::path file = dir / "list.m3u8";
  ASSERT_TRUE(replaceFileContents(file, "old"));
  // The rename cannot go through: a folder holding a file stands in the way.
  const fs::path blocked = dir / "blocked";
  fs::create_directories(blocked / "inside");
  std::string error;
  EXPECT_FALSE(replaceFileContents(blocked, "new", 0644, &error));
  EXPECT_NE(error.find(blocked.string() + ": "), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(fs::path(blocked) += ".tmp"));
  // The temporary name is taken by a folder: nothing is written at all.
  fs::create_directories(fs::path(file) += ".tmp/x");
  error.clear();
  EXPECT_FALSE(replaceFileContents(file, "new", 0644, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(test::readWholeFile(file), "old");
  // A stop before the rename (a crash stand-in) leaves the written temporary file.
  fs::remove_all(fs::path(file) += ".tmp");
  EXPECT_FALSE(replaceFileContents(file, "new", 0644, nullptr, [](const fs::path&) { return false; }));
  EXPECT_EQ(test::readWholeFile(file), "old");
  EXPECT_EQ(test::readWholeFile(fs::path(file) += ".tmp"), "new");
}

TEST_F(FileWrite, UniqueNamesBesideAndRenamesThatNeverReplace) {
  const fs::path target = dir / "Song (Quadrat).mp4";
  std::set<fs::path> names;
  for (int i = 0; i < 20; ++i) {
    fs::path tmp;
    const int fd = createUniqueFileBeside(target, ".part", 0644, tmp);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(tmp.parent_path(), dir);
    EXPECT_TRUE(tmp.filename().string().starts_with("Song (Quadrat).mp4."));
    EXPECT_TRUE(tmp.filename().string().ends_with(".part"));
    EXPECT_TRUE(names.insert(tmp).second) << tmp;
  }
  const fs::path first = *names.begin(), second = *std::next(names.begin());
  test::writeWholeFile(first, "first");
  test::writeWholeFile(second, "second");
  EXPECT_EQ(renameNoReplace(first, target), 0);
  EXPECT_EQ(renameNoReplace(second, target), EEXIST);
  EXPECT_EQ(test::readWholeFile(target), "first");
  EXPECT_EQ(test::readWholeFile(second), "second");
}

}  // namespace
}  // namespace quor
