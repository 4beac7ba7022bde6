// "--export-video" as scripts use it: the program renders the file, prints
// the saved path (or the error) on standard output and exits 0 (or 1).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "VideoProbe.h"

namespace quor {
namespace {
namespace fs = std::filesystem;

// Starts the built program as a child process and judges it by its exit code, its exact standard
// output and the videos found under its home folder. Each test first empties a home of its own,
// and the environment points the configuration, data and temporary folders into it, so settings of
// the real user play no part and stray files can be counted. The German locale fixes the wording
// of the messages and folder names compared here.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
};

// The program in a home of its own, German interface, on the test display.
ProgramRun runProgram(const fs::path& home, const std::vector<std::string>& args) {
  // The program is told to use this folder through TMPDIR, so it has to exist first.
  fs::create_directories(home / "tmp");
  std::vector<std::string> argv = {"env",
                                   "HOME=" + home.string(),
                                   "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                   "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                   "TMPDIR=" + (home / "tmp").string(),
                                   "LANG=de_DE.UTF-8",
                                   "LC_ALL=",
                                   "LC_MESSAGES=",
                                   QUOR_BINARY_DIR "/quorvant"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramRun r;
  const bool ok = test::captureTool(argv, r.out);
  r.exitCode = ok ? 0 : 1;  // captureTool is true exactly on status 0
  return r;
}

fs::path homeDir(const std::string& name) {
  // Leftovers from an earlier run would shift the numbering of saved files and the count of
  // videos.
  const fs::path d = test::audioFixtureDir() / "app-export" / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::vector<fs::path> videosIn(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  // With an error code, a folder that cannot be opened gives an empty list instead of an
  // exception. Matching .mp4 anywhere in the path also finds partial files with a further suffix.
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().string().find(".mp4") != std::string::npos) found.push_back(e.path());
  return found;
}

TEST(VideoExportApp, SavesIntoTheVideosFolderAndPrintsThePath) {
  const fs::path home = homeDir("ok");
  const fs::path input = home / "Kurz.wav";
  ASSERT_TRUE(test::runTool({"sox", "-n", "-r", "48000", "-c", "2", input.string(), "synth", "0.4", "sine", "300"}));
  const std::vector<std::string> args = {"--export-video", input.string(), "--export-format", "landscape",
                                         "--export-fps", "60", "--mode", "0"};
  const fs::path first = home / "Videos" / "Quorvant" / "Kurz (Querformat).mp4";
  const fs::path second = home / "Videos" / "Quorvant" / "Kurz (Querformat) 2.mp4";

  ProgramRun r = runProgram(home, args);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, first.string() + "\n");
  // The same arguments again: the first video must be kept and the new one numbered.
  r = runProgram(home, args);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, second.string() + "\n");

  const test::ProbedVideo probe = test::probeVideo(second);
  const test::ProbedStream* v = probe.stream("video");
  ASSERT_TRUE(v && probe.stream("audio"));
  EXPECT_EQ(v->number("width"), 1920);
  EXPECT_EQ(v->number("height"), 1080);
  EXPECT_EQ(v->get("r_frame_rate"), "60/1");
  EXPECT_EQ(v->get("nb_read_frames"), "24");  // 0.4 s at 60 fps
  // The temporary folder lies inside this home, so a working copy left there would be counted too.
  EXPECT_EQ(videosIn(home).size(), 2u);
}

TEST(VideoExportApp, BadInputFailsTheRun) {
  const fs::path home = homeDir("bad");
  const fs::path corrupt = home / "kaputt.mp3";
  // The helper writes into the shared fixture folder, so the file is copied into this home
  // afterwards.
  test::writeFixtureBytes("kaputt.mp3", std::vector<unsigned char>(3000, 0x11));
  fs::copy_file(test::audioFixtureDir() / "kaputt.mp3", corrupt);
  for (const fs::path& input : {home / "fehlt.wav", corrupt}) {
    SCOPED_TRACE(input.string());
    const ProgramRun r = runProgram(home, {"--export-video", input.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Die Datei lässt sich nicht für den Export dekodieren.\n");
  }
  EXPECT_TRUE(videosIn(home).empty());
}

}  // namespace
}  // namespace quor
