#include "app/base/Log.h"
#include "app/base/Translation.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

// Points standard error at a file for the lifetime of the object.
class StderrCapture {
 public:
  explicit StderrCapture(const fs::path& file) : file_(file) {
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrCapture() { restore(); }
  std::string text() { return test::readWholeFile(file_); }
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

 private:
  fs::path file_;
  int saved_ = -1;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::makeScratchDir("logtest");
    closeLogFile();
  }
  void TearDown() override {
    closeLogFile();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

}  // namespace

TEST_F(LogTest, LevelsPrefixesAndFields) {
  fs::path file = dir_ / "quorvant.log";
  StderrCapture err(dir_ / "stderr");
  openLogFile(file);
  logInfo("Quorvant gestartet");
  logWarn("Einstellungen konnten nicht gespeichert werden: {}", "Datenträger voll");
  logError("{} von {} mit {{Klammern}}", 3, 4.5);
  log(static_cast<LogLevel>(3), "ohne Präfix");
  closeLogFile();
  err.restore();

  std::vector<std::string> expected = {
      "[info] Quorvant gestartet",
      "[warn] Einstellungen konnten nicht gespeichert werden: Datenträger voll",
      "[fehler] 3 von 4.5 mit {Klammern}",
      "ohne Präfix",
  };
  EXPECT_EQ(lines(test::readWholeFile(file)), expected);
  EXPECT_EQ(lines(err.text()), expected);
}

TEST_F(LogTest, FormatFieldsEdgeCases) {
  EXPECT_EQ(formatText("{} und {}", "a"), "a und ");            // missing argument: empty field
  EXPECT_EQ(formatText("nur {}", 1, 2), "nur 1");               // surplus argument dropped
  EXPECT_EQ(formatText("{{}} {", 1), "{} {");                    // literal braces, lone brace kept
  EXPECT_EQ(formatText("{}|{}|{}", true, 'x', fs::path("/a b")), "true|x|/a b");
  EXPECT_EQ(formatText("{}", std::string_view("")), "");
  EXPECT_EQ(formatText(""), "");
}

TEST_F(LogTest, EntriesBeforeOpenMissTheFileAndOpenTruncates) {
  fs::path file = dir_ / "quorvant.log";
  {
    std::ofstream old(file);
    old << "[info] Lauf von gestern\n";
  }
  ::chmod(file.c_str(), 0644);

  StderrCapture err(dir_ / "stderr");
  logInfo("vor dem Öffnen");
  openLogFile(file);
  logInfo("nach dem Öffnen");
  closeLogFile();
  err.restore();

  EXPECT_EQ(test::readWholeFile(file), "[info] nach dem Öffnen\n");
  EXPECT_EQ(err.text(), "[info] vor dem Öffnen\n[info] nach dem Öffnen\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the log stays private even when the old file was not
}

// The run before stays readable beside the new log: after two runs the
// first run's lines are still there, after a third the second run's.
TEST_F(LogTest, PreviousRunsLogIsKeptBeside) {
  const fs::path file = dir_ / "quorvant.log", previous = dir_ / "quorvant.log.1";
  StderrCapture err(dir_ / "stderr");
  for (const char* run : {"erster Lauf", "zweiter Lauf", "dritter Lauf"}) {
    openLogFile(file);
    logWarn("{} ging schief", run);
    closeLogFile();
  }
  EXPECT_EQ(test::readWholeFile(file), "[warn] dritter Lauf ging schief\n");
  EXPECT_EQ(test::readWholeFile(previous), "[warn] zweiter Lauf ging schief\n");
  struct stat st {};
  ASSERT_EQ(::stat(previous.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A log of more than a MiB is kept as its last MiB, from a line start on.
TEST_F(LogTest, PreviousLogKeepsItsLastMebibyte) {
  const fs::path file = dir_ / "quorvant.log", previous = dir_ / "quorvant.log.1";
  StderrCapture err(dir_ / "stderr");
  openLogFile(file);
  const std::string filler(90, 'x');
  for (int i = 0; i < 15000; ++i) logInfo("Zeile {} {}", i, filler);  // about 1.5 MiB
  closeLogFile();
  openLogFile(file);
  closeLogFile();
  const std::string kept = test::readWholeFile(previous);
  EXPECT_LE(kept.size(), size_t(1) << 20);
  EXPECT_GT(kept.size(), (size_t(1) << 20) - 200);
  EXPECT_EQ(kept.rfind("[info] Zeile ", 0), 0u) << kept.substr(0, 40);
  EXPECT_NE(kept.find("[info] Zeile 14999 " + filler + "\n"), std::string::npos);
  EXPECT_EQ(kept.find("[info] Zeile 0 "), std::string::npos);
}

// A link planted under the log's name is not read into the kept log.
TEST_F(LogTest, PlantedLinkIsNotKeptAsPreviousLog) {
  const fs::path file = dir_ / "quorvant.log", victim = dir_ / "victim";
  { std::ofstream(victim) << "fremde Daten\n"; }
  fs::create_symlink(victim, file);
  StderrCapture err(dir_ / "stderr");
  openLogFile(file);
  closeLogFile();
  EXPECT_FALSE(fs::exists(dir_ / "quorvant.log.1"));
  EXPECT_EQ(test::readWholeFile(victim), "fremde Daten\n");
}

TEST_F(LogTest, ZeroByteCutsStderrOnly) {
  fs::path file = dir_ / "quorvant.log";
  StderrCapture err(dir_ / "stderr");
  openLogFile(file);
  log(LogLevel::Info, std::string_view("vorn\0hinten", 11));
  closeLogFile();
  err.restore();
  EXPECT_EQ(err.text(), "[info] vorn\n");
  EXPECT_EQ(test::readWholeFile(file), std::string("[info] vorn\0hinten\n", 19));
}

TEST_F(LogTest, FailuresAreSilent) {
  StderrCapture err(dir_ / "stderr");
  openLogFile(dir_ / "fehlt" / "quorvant.log");  // folder missing: stays closed
  logInfo("nur auf stderr");
  err.restore();
  EXPECT_EQ(err.text(), "[info] nur auf stderr\n");
  EXPECT_FALSE(fs::exists(dir_ / "fehlt"));
}

// A reader that went away must not take the program with it: the line is
// dropped, the file still gets it, and no SIGPIPE is left behind.
TEST_F(LogTest, BrokenStderrPipeIsNotFatal) {
  struct sigaction dfl {}, old {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, &old);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  int saved = ::dup(STDERR_FILENO);
  ::dup2(fds[1], STDERR_FILENO);
  ::close(fds[1]);

  fs::path file = dir_ / "quorvant.log";
  openLogFile(file);
  logError("niemand liest mit");
  logInfo("und noch eine Zeile");
  closeLogFile();

  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  ::sigaction(SIGPIPE, &old, nullptr);

  EXPECT_EQ(test::readWholeFile(file), "[fehler] niemand liest mit\n[info] und noch eine Zeile\n");
}

TEST_F(LogTest, ThreadsWriteWholeLinesInTheSameOrder) {
  fs::path file = dir_ / "quorvant.log";
  StderrCapture err(dir_ / "stderr");
  openLogFile(file);
  constexpr int kThreads = 6, kLines = 300;
  const std::string filler(200, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) logInfo("Faden {} Zeile {} {}", t, i, filler);
    });
  for (auto& th : threads) th.join();
  closeLogFile();
  err.restore();

  std::vector<std::string> fileLines = lines(test::readWholeFile(file));
  ASSERT_EQ(fileLines.size(), size_t(kThreads * kLines));
  std::map<int, int> nextOf;
  for (const std::string& l : fileLines) {
    int t = -1, i = -1;
    char rest[256] = {};
    ASSERT_EQ(std::sscanf(l.c_str(), "[info] Faden %d Zeile %d %255s", &t, &i, rest), 3) << l;
    EXPECT_EQ(rest, filler) << l;
    EXPECT_EQ(i, nextOf[t]++) << l;  // each thread's lines in its own order
  }
  EXPECT_EQ(lines(err.text()), fileLines);
}

// In English the log speaks English like the window: the format text's
// English row with the fields filled, text arguments (reasons, error texts)
// shown in English where they are messages, paths never changed, and the
// error prefix in English too.
TEST_F(LogTest, LinesFollowTheInterfaceLanguage) {
  fs::path file = dir_ / "quorvant.log";
  StderrCapture err(dir_ / "stderr");
  openLogFile(file);
  applyUiLanguage(2);
  logInfo("Bibliothek: {} Titel", 40);
  logInfo("Bibliothek: {} Titel", 1);  // English counts one in the singular
  logWarn("Songtext: {}", formatText("{} (curl-Fehler {})", "Server nicht erreichbar", 6));
  logWarn("Musikordner nicht erreichbar: {}", fs::path("/m/Server nicht erreichbar"));
  logError("{}", "Server nicht erreichbar");
  logInfo("Zweiter Start: Fenster nach vorn geholt");
  logInfo("Kein Satz mit einer Zeile {}", 1);  // no row: as it stands
  applyUiLanguage(1);
  logInfo("Bibliothek: {} Titel", 40);
  logError("{}", "Server nicht erreichbar");
  closeLogFile();
  err.restore();
  const std::vector<std::string> expected = {
      "[info] Library: 40 tracks",
      "[info] Library: 1 track",
      "[warn] Lyrics: Server not reachable (curl error 6)",
      "[warn] Music folder not reachable: /m/Server nicht erreichbar",
      "[error] Server not reachable",
      "[info] Second start: window brought to the front",
      "[info] Kein Satz mit einer Zeile 1",
      "[info] Bibliothek: 40 Titel",
      "[fehler] Server nicht erreichbar",
  };
  EXPECT_EQ(lines(test::readWholeFile(file)), expected);
  EXPECT_EQ(lines(err.text()), expected);
}

// Every log line of the program has an English row for its format text, so
// that the log and the terminal never fall back to German in English: each
// logInfo/logWarn/logError call in src/ names a literal (possibly across
// lines and joined pieces), and that literal is found in the table. Formats
// without a word of their own ("{}") need none.
TEST(LogTexts, EveryLogLineHasAnEnglishRow) {
  const fs::path src = fs::path(QUOR_SOURCE_DIR) / "src";
  const std::regex call(R"re(\blog(?:Info|Warn|Error)\(\s*)re");
  const std::regex literal(R"re(^"((?:[^"\\]|\\.)*)"\s*)re");
  const std::regex word("[A-Za-zÄÖÜäöüß]{2,}");
  int seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    if (path.filename() == "Log.h") continue;  // the front-ends themselves
    const std::string text = test::readWholeFile(path);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
      const size_t at = static_cast<size_t>(it->position() + it->length());
      const size_t line = static_cast<size_t>(std::count(text.begin(), text.begin() + it->position(), '\n')) + 1;
      const std::string where = path.filename().string() + ":" + std::to_string(line);
      // The literal, joined from adjacent pieces, with its escapes read.
      std::string format;
      std::string rest = text.substr(at, 2000);
      std::smatch m;
      bool any = false;
      while (std::regex_search(rest, m, literal)) {
        any = true;
        const std::string piece = m[1].str();
        for (size_t i = 0; i < piece.size(); ++i) {
          if (piece[i] == '\\' && i + 1 < piece.size()) {
            const char e = piece[++i];
            format += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          } else {
            format += piece[i];
          }
        }
        rest = m.suffix().str();
      }
      ASSERT_TRUE(any) << where << ": a log call without a literal format text";
      ++seen;
      if (!std::regex_search(format, word)) continue;
      EXPECT_TRUE(findTranslation(format)) << where << ": " << format;
    }
  }
  EXPECT_GT(seen, 100);
}
