// The file dialogs through stand-in zenity and kdialog programs that record
// their arguments and answer like the real ones.
#include "platform/file_dialog.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "ScratchDir.h"

using namespace quor;
using quor::test::ScopedEnv;

namespace {

// The order matters: the expected patterns below list the extensions in exactly this sequence.
const std::vector<std::string> kAudio{".mp3", ".flac", ".wav", ".ogg", ".oga", ".opus", ".m4a", ".aac", ".mp4"};

// A stand-in dialog program: writes its arguments NUL-separated to
// <dir>/<name>.argv, prints `output` and exits with `status`. Only shell
// built-ins, so that it runs with PATH holding nothing but its folder.
void writeFake(const std::filesystem::path& dir, const std::string& name, const std::string& output, int status) {
  // `output` lands between single quotes in the script, so it must not contain one itself; percent
  // signs and backslashes pass through unchanged. The redirection creates the .argv file even for
  // a call without arguments, so its existence alone shows that the program ran. An existing fake
  // of the same name is overwritten.
  const std::filesystem::path file = dir / name;
  std::ofstream out(file);
  out << "#!/bin/sh\n"
      << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << (dir / (name + ".argv")).string() << "'\n"
      << "printf '%s' '" << output << "'\n"
      << "exit " << status << "\n";
  // Closed before use, so the whole script is written out and no writer is left: Linux refuses to
  // execute a file that is still open for writing.
  out.close();
  chmod(file.c_str(), 0755);
}

// Each argument ends with a NUL, so empty arguments and the newline inside "--separator=\n"
// survive the round trip. Bytes after the last NUL are dropped, and a missing file gives an empty
// list.
std::vector<std::string> recordedArgv(const std::filesystem::path& dir, const std::string& name) {
  std::ifstream in(dir / (name + ".argv"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> out;
  std::string item;
  for (char c : text.str()) {
    if (c == '\0') {
      out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return out;
}

// The fakes record "$@", which leaves out the program name, while the argument builders put it
// first. The list must not be empty.
std::vector<std::string> withoutProgram(std::vector<std::string> argv) {
  argv.erase(argv.begin());
  return argv;
}

}  // namespace

TEST(FileDialogPieces, AudioPatternFollowsTheExtensionOrder) {
  EXPECT_EQ(audioFilterPattern(kAudio), "*.mp3;*.flac;*.wav;*.ogg;*.oga;*.opus;*.m4a;*.aac;*.mp4");
}

TEST(FileDialogPieces, ZenityArgumentsPerKind) {
  struct Case {
    FileDialogKind kind;
    uint64_t owner;
    std::vector<std::string> argv;
  } cases[] = {
      {FileDialogKind::AudioFiles, 0,
       {"zenity", "--file-selection", "--multiple", "--separator=\n",
        "--file-filter=Audio | *.mp3 *.flac *.wav *.ogg *.oga *.opus *.m4a *.aac *.mp4", "--file-filter=*.* | *"}},
      {FileDialogKind::Folders, 0x2a, {"zenity", "--file-selection", "--directory", "--multiple", "--separator=\n",
                                        "--attach=0x2a"}},
      {FileDialogKind::StationLists, 0,
       {"zenity", "--file-selection", "--multiple", "--separator=\n",
        "--file-filter=Senderlisten (M3U, PLS) | *.m3u *.m3u8 *.pls", "--file-filter=*.* | *"}},
      {FileDialogKind::SaveStationList, 0,
       {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=Quorvant-Sender.m3u",
        "--file-filter=M3U | *.m3u"}},
  };
  // The kind is printed as a number so that a mismatch can be traced to its row.
  for (const Case& c : cases) EXPECT_EQ(zenityArguments(c.kind, c.owner, kAudio), c.argv) << int(c.kind);
}

TEST(FileDialogPieces, KdialogPicksOneFolderAndSavesUnderTheProposedName) {
  EXPECT_EQ(kdialogArguments(FileDialogKind::Folders, 0, kAudio),
            (std::vector<std::string>{"kdialog", "--getexistingdirectory", "."}));
  // The owner window 7 is passed on in hexadecimal with its prefix, as 0x7.
  EXPECT_EQ(kdialogArguments(FileDialogKind::SaveStationList, 7, kAudio),
            (std::vector<std::string>{"kdialog", "--attach", "0x7", "--getsavefilename", "Quorvant-Sender.m3u",
                                      "M3U (*.m3u)"}));
  const auto open = kdialogArguments(FileDialogKind::AudioFiles, 0, kAudio);
  // Stops the test before the indexing below could run past the end.
  ASSERT_GE(open.size(), 4u);
  EXPECT_EQ(open[1], "--getopenfilename");
  EXPECT_EQ(open[2], "--multiple");
  EXPECT_EQ(open[3], "--separate-output");
}

TEST(FileDialogPieces, AnswersAreSplitAndDecoded) {
  // Covers the line endings in one string: the "\r" is stripped, the blank line yields no entry,
  // and the last line counts although no newline follows it.
  EXPECT_EQ(splitDialogOutput("/a/x.mp3\n/b c/y.flac\r\n\n/z.wav"),
            (std::vector<std::filesystem::path>{"/a/x.mp3", "/b c/y.flac", "/z.wav"}));
  EXPECT_TRUE(splitDialogOutput("").empty());
  struct Case {
    const char* uri;
    const char* path;
  } cases[] = {
      {"file:///home/u/Musik/a%20b.mp3", "/home/u/Musik/a b.mp3"},
      {"file:///home/u/%C3%84rger.flac", "/home/u/\xC3\x84rger.flac"},
      {"file://localhost/tmp/x.m3u", "/tmp/x.m3u"},
      {"file:///tmp/100%25.wav", "/tmp/100%.wav"},
      {"file:///tmp/bad%2", ""},     // broken escape
      {"file:///tmp/nul%00x", ""},   // no NUL inside a path
      {"file://host/tmp/x.mp3", ""}, // another machine's file
      {"https://example.org/x.mp3", ""},
  };
  // A refused URI comes back as an empty path. "%25" is decoded once, so "100%25.wav" ends as
  // "100%.wav".
  for (const Case& c : cases) EXPECT_EQ(decodeFileUri(c.uri), c.path) << c.uri;
}

TEST(FileDialogPieces, SavedListGetsTheExtensionOnlyWhenBare) {
  EXPECT_EQ(withListExtension("/tmp/Sender"), "/tmp/Sender.m3u");
  EXPECT_EQ(withListExtension("/tmp/Sender.m3u"), "/tmp/Sender.m3u");
  EXPECT_EQ(withListExtension("/tmp/Sender.txt"), "/tmp/Sender.txt");
  // An empty name stays empty instead of turning into a file called ".m3u".
  EXPECT_EQ(withListExtension(""), "");
}

// Each test gets its own folder, made with the fixture and removed with it, so fakes and recorded
// arguments do not leak from one test into the next.
class FileDialogHelpers : public ::testing::Test {
 protected:
  struct Scratch {
    std::filesystem::path dir = quor::test::makeScratchDir("dialog");
    ~Scratch() { std::filesystem::remove_all(dir); }
    const std::filesystem::path& path() const { return dir; }
  } dir;
  // No portal is asked: the private session bus has none running, and
  // without a bus the portal is skipped all the same.
  ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"};
};

TEST_F(FileDialogHelpers, ZenityAnswerComesBackInOrderWithItsArguments) {
  writeFake(dir.path(), "zenity", "/m/3.mp3\n/m/1.flac\n/m/2.wav\n", 0);
  // Both helpers are present here; the missing kdialog.argv at the end proves that kdialog was not
  // even started.
  writeFake(dir.path(), "kdialog", "/never\n", 0);
  ScopedEnv path("PATH", dir.path().string());
  const auto paths = runFileDialog(0x1234, FileDialogKind::AudioFiles, kAudio);
  EXPECT_EQ(paths, (std::vector<std::filesystem::path>{"/m/3.mp3", "/m/1.flac", "/m/2.wav"}));
  EXPECT_EQ(recordedArgv(dir.path(), "zenity"), withoutProgram(zenityArguments(FileDialogKind::AudioFiles, 0x1234, kAudio)));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "kdialog.argv"));
}

TEST_F(FileDialogHelpers, CancelAndFailureGiveNothing) {
  // The fake prints a path before it fails, so an empty result shows that a non-zero exit status
  // overrides the output.
  for (int status : {1, 5, 255}) {
    writeFake(dir.path(), "zenity", "/m/a.mp3\n", status);
    ScopedEnv path("PATH", dir.path().string());
    EXPECT_TRUE(runFileDialog(0, FileDialogKind::AudioFiles, kAudio).empty()) << status;
  }
}

TEST_F(FileDialogHelpers, WithoutZenityKdialogAnswers) {
  // Only kdialog exists in the folder that PATH is about to name, so the search for zenity finds
  // nothing.
  writeFake(dir.path(), "kdialog", "/music/A\n", 0);
  ScopedEnv path("PATH", dir.path().string());
  EXPECT_EQ(runFileDialog(0, FileDialogKind::StationLists, kAudio), (std::vector<std::filesystem::path>{"/music/A"}));
  EXPECT_EQ(recordedArgv(dir.path(), "kdialog"),
            withoutProgram(kdialogArguments(FileDialogKind::StationLists, 0, kAudio)));
}

// kdialog picks one folder at a time: the dialog comes again, asking for
// another folder, until the user cancels; a helper that never stops asking
// is bounded.
TEST_F(FileDialogHelpers, KdialogAsksForFoldersUntilCancelled) {
  const std::filesystem::path fake = dir.path() / "kdialog";
  {
    // Answers the folders one per call, then cancels; every call's
    // arguments go to calls.argv, a line "--" after each.
    std::ofstream out(fake);
    // Each call is a new process, so the call number is kept in the file "count". The first call
    // finds no file, takes n=0, writes 1 and prints /music/A; the second reads 1 and prints
    // "/music/B c"; the third reads 2 and exits with 1, which stands for the cancel.
    out << "#!/bin/sh\n"
        << "n=0; [ -f '" << (dir.path() / "count").string() << "' ] && read n < '" << (dir.path() / "count").string()
        << "'\n"
        << "echo $((n + 1)) > '" << (dir.path() / "count").string() << "'\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << (dir.path() / "calls.argv").string() << "'\n"
        << "echo -- >> '" << (dir.path() / "calls.argv").string() << "'\n"
        << "case $n in 0) echo /music/A;; 1) echo '/music/B c';; *) exit 1;; esac\n";
  }
  chmod(fake.c_str(), 0755);
  ScopedEnv path("PATH", dir.path().string());
  EXPECT_EQ(runFileDialog(0x2a, FileDialogKind::Folders, kAudio),
            (std::vector<std::filesystem::path>{"/music/A", "/music/B c"}));
  std::ifstream in(dir.path() / "calls.argv");
  // Starts with one open list, and each "--" line closes the current list by opening another.
  // Three calls therefore leave four lists, the last of them empty, which pop_back removes.
  std::vector<std::vector<std::string>> calls(1);
  for (std::string line; std::getline(in, line);) {
    if (line == "--") calls.emplace_back();
    else calls.back().push_back(line);
  }
  calls.pop_back();
  ASSERT_EQ(calls.size(), 3u) << "two folders, then the cancel";
  // The first dialog carries no title; the later ones do, and each of them still names the owner
  // window.
  EXPECT_EQ(calls[0], withoutProgram(kdialogArguments(FileDialogKind::Folders, 0x2a, kAudio)));
  const std::vector<std::string> again{"--title", "Noch einen Musikordner hinzufügen? Abbrechen, wenn alle gewählt sind.",
                                       "--attach", "0x2a", "--getexistingdirectory", "."};
  EXPECT_EQ(calls[1], again);
  EXPECT_EQ(calls[2], again);

  // Replaces the counting script with one that answers the same folder for ever. The 64 results
  // show where the asking is cut off and that repeated folders are not merged.
  writeFake(dir.path(), "kdialog", "/music/A\n", 0);
  EXPECT_EQ(runFileDialog(0, FileDialogKind::Folders, kAudio).size(), 64u) << "a helper that never cancels";
}

TEST_F(FileDialogHelpers, SavingAppendsTheExtensionToABareName) {
  for (const char* helper : {"zenity", "kdialog"}) {
    // In the first round there is nothing to remove, which is no error. In the second it takes
    // away the zenity written by the first, since otherwise kdialog would not get its turn.
    std::filesystem::remove(dir.path() / "zenity");
    writeFake(dir.path(), helper, "/home/u/Meine Sender\n", 0);
    ScopedEnv path("PATH", dir.path().string());
    EXPECT_EQ(runFileDialog(0, FileDialogKind::SaveStationList, kAudio),
              (std::vector<std::filesystem::path>{"/home/u/Meine Sender.m3u"}))
        << helper;
  }
}

TEST_F(FileDialogHelpers, NoDialogProgramGivesNothing) {
  // The folder exists but holds no program at all.
  ScopedEnv path("PATH", dir.path().string());
  EXPECT_TRUE(runFileDialog(0, FileDialogKind::AudioFiles, kAudio).empty());
}

TEST_F(FileDialogHelpers, AnEndBeforeTheDialogThreadRunsStartsNoHelper) {
  writeFake(dir.path(), "zenity", "/m/a.mp3\n", 0);
  ScopedEnv path("PATH", dir.path().string());
  // The value is taken before endFileDialogs(), as a caller would take it when asking for the
  // dialog; runFileDialog can then tell that an end came in between.
  const unsigned asked = fileDialogEnds();
  endFileDialogs();  // the owner went before the dialog's thread got going
  EXPECT_TRUE(runFileDialog(0, FileDialogKind::AudioFiles, kAudio, asked).empty());
  // Tells a helper that was not started from one whose answer was thrown away. It has to be
  // checked before the next dialog, which does run zenity and leaves this file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "zenity.argv"));
  // A dialog asked for after that end runs as usual.
  EXPECT_EQ(runFileDialog(0, FileDialogKind::AudioFiles, kAudio, fileDialogEnds()),
            (std::vector<std::filesystem::path>{"/m/a.mp3"}));
}
