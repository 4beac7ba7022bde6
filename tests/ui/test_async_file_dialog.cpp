// The asynchronous dialog: one at a time, the answer handed over once, the
// frame loop never waiting. A stand-in zenity blocks until the test lets it
// answer.
#include "ui/AsyncFileDialog.h"

#include "audio/DecodeFile.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "ScratchDir.h"

using namespace quor;
using quor::test::ScopedEnv;

namespace {

// Polls the dialog the way the frame loop does, for at most ~20 s.
bool waitForResult(AsyncFileDialog& dialog, std::vector<std::filesystem::path>& paths) {
  for (int i = 0; i < 2000; ++i) {
    if (dialog.takeResult(paths)) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace

TEST(AsyncFileDialog, TheAudioFilterListsExactlyThePlayableExtensions) {
  for (const std::string& e : dialogAudioExtensions()) EXPECT_TRUE(isSupportedAudioFile("x" + e)) << e;
  EXPECT_EQ(dialogAudioExtensions().size(), 9u);
}

TEST(AsyncFileDialog, OneDialogAtATimeAndTheAnswerOnce) {
  const std::filesystem::path dir = quor::test::makeScratchDir("asyncdialog");
  ASSERT_FALSE(dir.empty());
  const std::filesystem::path gate = dir / "gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  {
    std::ofstream fake(dir / "zenity");
    // Blocks on the gate; prints what the test writes into it.
    fake << "#!/bin/sh\nwhile read -r line; do printf '%s\\n' \"$line\"; done < '" << gate.string()
         << "'\nexit 0\n";
  }
  chmod((dir / "zenity").c_str(), 0755);
  ScopedEnv path("PATH", dir.string());
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");

  std::vector<std::filesystem::path> paths;
  {
    AsyncFileDialog dialog;
    ASSERT_TRUE(dialog.open(nullptr, 0));
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_FALSE(dialog.open(nullptr, 3));  // refused, the first one stays
    EXPECT_FALSE(dialog.takeResult(paths));  // not answered yet, and no wait
    {
      std::ofstream answer(gate);
      answer << "/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n";
    }
    ASSERT_TRUE(waitForResult(dialog, paths));
    EXPECT_EQ(paths, (std::vector<std::filesystem::path>{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_FALSE(dialog.takeResult(paths));

    // Free again: a cancelled dialog hands over an empty list.
    ASSERT_TRUE(dialog.open(nullptr, 1));
    { std::ofstream answer(gate); }
    paths = {"/stale"};
    ASSERT_TRUE(waitForResult(dialog, paths));
    EXPECT_TRUE(paths.empty());

    // Still open when its owner goes: the helper is ended, nothing waits.
    ASSERT_TRUE(dialog.open(nullptr, 0));
    usleep(100000);
  }
  std::filesystem::remove_all(dir);
}
