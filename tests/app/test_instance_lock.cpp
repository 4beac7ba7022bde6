/*
 * Runs InstanceLock against real files and sockets, mostly with both sides inside one process. The
 * usual path is one acquire that gets the folder, a second on the same folder that finds it taken
 * and sends its request over the socket, then takeRequests on the first to read what came. Holders
 * have to stay alive while others try, so the scope and reset of each lock object decide who owns
 * the folder. The message format is also checked directly, without a socket.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

using namespace quor;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

fs::path makeTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "quor-instance-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
  char* d = ::mkdtemp(tmpl.data());
  return d ? fs::path(d) : fs::path();
}

bool closeOnExec(int fd) { return fd >= 0 && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// Asks repeatedly: the request may still be on its way.
bool raiseArrives(InstanceLock& lock) {
  // 200 tries 10 ms apart give a request about two seconds; a false result costs that whole wait.
  for (int i = 0; i < 200; ++i) {
    if (lock.takeRequests().raise) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Declare it before the locks of a test: locals are destroyed in reverse order, so the locks go
// first and the folder after them.
struct TempDir {
  fs::path path = makeTempDir();
  ~TempDir() {
    // With an error code remove_all reports a failed removal instead of throwing, which in a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

TEST(InstanceLock, SecondInstanceRaisesTheFirst) {
  TempDir dir;
  InstanceLock first = InstanceLock::acquire(dir.path, 0);
  ASSERT_EQ(first.state(), InstanceLock::State::Acquired);
  // Nothing may reach a started program (the restart after an update).
  EXPECT_TRUE(closeOnExec(first.lockFd()));
  EXPECT_TRUE(closeOnExec(first.socketFd()));
  // Nothing is pending yet, so the raise seen further down must come from the second start.
  EXPECT_FALSE(first.takeRequests().raise);

  // Both objects live in one process, yet the second must find the folder taken. Classic fcntl
  // record locks belong to the process and would not conflict here.
  InstanceLock second = InstanceLock::acquire(dir.path, 0);
  EXPECT_EQ(second.state(), InstanceLock::State::OtherRunning);
  EXPECT_TRUE(raiseArrives(first));
  EXPECT_FALSE(first.takeRequests().raise);  // one request, one raise
}

TEST(InstanceLock, WaitingStartTakesOverWhenTheOldInstanceEnds) {
  TempDir dir;
  // Held by pointer so that the thread can end this instance in the middle of the test.
  auto old = std::make_unique<InstanceLock>(InstanceLock::acquire(dir.path, 0));
  ASSERT_EQ(old->state(), InstanceLock::State::Acquired);
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    old.reset();
  });
  // The wait has to outlast the 300 ms until ender drops the old lock; a start with 0 finds a held
  // folder taken, as in the test above.
  InstanceLock next = InstanceLock::acquire(dir.path, 20);
  ender.join();
  EXPECT_EQ(next.state(), InstanceLock::State::Acquired);
  // The new instance listens again.
  InstanceLock third = InstanceLock::acquire(dir.path, 0);
  EXPECT_EQ(third.state(), InstanceLock::State::OtherRunning);
  EXPECT_TRUE(raiseArrives(next));
}

TEST(InstanceLock, RequestsOfOtherUsersAreRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  InstanceLock lock = InstanceLock::acquire(dir.path, 0);
  ASSERT_EQ(lock.state(), InstanceLock::State::Acquired);
  // Even when the folder and socket were opened up by mistake.
  ::chmod(dir.path.c_str(), 0755);
  ::chmod((dir.path / "quorvant.sock").c_str(), 0777);
  // Made before the fork, so the child only copies from a finished string.
  const std::string sock = (dir.path / "quorvant.sock").string();
  const pid_t child = ::fork();
  // The child leaves through _exit on every path. A normal return would run its copies of the
  // destructors, and TempDir would delete the folder the parent still uses.
  if (child == 0) {
    // Exit codes tell the steps apart: 3 for a failed change of user, 4 for a failed connect.
    if (::setuid(65534) != 0) ::_exit(3);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
    (void)!::write(fd, "raise\n", 6);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Without this check the test would also pass when the child never got as far as the socket.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(raiseArrives(lock));
}

TEST(InstanceLock, MissingFolderIsCreatedPrivate) {
  TempDir dir;
  // Two missing levels, so acquire has to create the parent as well.
  const fs::path sub = dir.path / "run" / "deeper";
  InstanceLock lock = InstanceLock::acquire(sub, 0);
  EXPECT_EQ(lock.state(), InstanceLock::State::Acquired);
  struct stat st{};
  ASSERT_EQ(::stat(sub.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Asks repeatedly until a request with paths or a raise has come.
static InstanceRequest requestArrives(InstanceLock& lock) {
  for (int i = 0; i < 200; ++i) {
    InstanceRequest r = lock.takeRequests();
    // A request holding music folders alone would not end the wait.
    if (r.raise || !r.play.empty()) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(InstanceLock, SecondStartHandsOverItsFilesAbsolute) {
  TempDir dir;
  InstanceLock first = InstanceLock::acquire(dir.path, 0);
  ASSERT_EQ(first.state(), InstanceLock::State::Acquired);
  // One path to keep as it is, one relative path to make absolute, and an empty one that must be
  // dropped.
  const std::vector<fs::path> play = {"/music/a b.mp3", "rel/\xC3\xBC.flac", ""};
  InstanceLock second = InstanceLock::acquire(dir.path, 0, play);
  EXPECT_EQ(second.state(), InstanceLock::State::OtherRunning);
  const InstanceRequest r = requestArrives(first);
  EXPECT_TRUE(r.raise);
  EXPECT_EQ(r.play, (std::vector<fs::path>{"/music/a b.mp3", fs::absolute("rel/\xC3\xBC.flac")}));
}

// --music-folder rides along with --play: the running instance gets both,
// each absolute, each in its own list.
TEST(InstanceLock, SecondStartHandsOverItsMusicFolders) {
  TempDir dir;
  InstanceLock first = InstanceLock::acquire(dir.path, 0);
  ASSERT_EQ(first.state(), InstanceLock::State::Acquired);
  InstanceLock second = InstanceLock::acquire(dir.path, 0, {"/music/a.mp3"}, {"/home/u/Musik", "rel dir"});
  EXPECT_EQ(second.state(), InstanceLock::State::OtherRunning);
  EXPECT_EQ(second.otherBusyWith(), "");
  EXPECT_TRUE(second.handedOver());
  const InstanceRequest r = requestArrives(first);
  EXPECT_TRUE(r.raise);
  EXPECT_EQ(r.play, (std::vector<fs::path>{"/music/a.mp3"}));
  EXPECT_EQ(r.musicFolders, (std::vector<fs::path>{"/home/u/Musik", fs::absolute("rel dir")}));
}

// A holder whose socket is gone cannot be handed anything, and the second
// start knows it (instead of reporting a hand-over that never happened).
TEST(InstanceLock, AnUnreachableHolderIsKnownAsSuch) {
  TempDir dir;
  InstanceLock first = InstanceLock::acquire(dir.path, 0);
  ASSERT_EQ(first.state(), InstanceLock::State::Acquired);
  // fs::remove returns false when there was no such file, so this also proves the socket was there
  // under this name. The lock itself stays held.
  ASSERT_TRUE(fs::remove(dir.path / "quorvant.sock"));
  InstanceLock second = InstanceLock::acquire(dir.path, 0, {"/a.mp3"});
  EXPECT_EQ(second.state(), InstanceLock::State::OtherRunning);
  EXPECT_FALSE(second.handedOver());
}

// A holder that says it is busy (a running benchmark) is handed nothing, and
// the second start learns why; once it takes requests again, only later
// starts reach it. A new holder starts with no such word.
TEST(InstanceLock, ABusyHolderIsHandedNothing) {
  TempDir dir;
  auto first = std::make_unique<InstanceLock>(InstanceLock::acquire(dir.path, 0));
  ASSERT_EQ(first->state(), InstanceLock::State::Acquired);
  first->markBusy("benchmark");
  InstanceLock second = InstanceLock::acquire(dir.path, 0, {"/second.mp3"});
  EXPECT_EQ(second.state(), InstanceLock::State::OtherRunning);
  EXPECT_EQ(second.otherBusyWith(), "benchmark");
  EXPECT_FALSE(second.handedOver());
  EXPECT_FALSE(first->takeRequests().raise);
  first->markBusy("");
  InstanceLock third = InstanceLock::acquire(dir.path, 0, {"/third.mp3"});
  EXPECT_EQ(third.otherBusyWith(), "");
  // The exact list shows that the file of the refused second start was not kept for later.
  EXPECT_EQ(requestArrives(*first).play, (std::vector<fs::path>{"/third.mp3"}));

  first->markBusy("benchmark");
  first.reset();  // the benchmark ends; its word must not outlive it
  InstanceLock next = InstanceLock::acquire(dir.path, 0);
  ASSERT_EQ(next.state(), InstanceLock::State::Acquired);
  InstanceLock later = InstanceLock::acquire(dir.path, 0);
  EXPECT_EQ(later.state(), InstanceLock::State::OtherRunning);
  EXPECT_EQ(later.otherBusyWith(), "");
  EXPECT_TRUE(requestArrives(next).raise);
}

TEST(InstanceLock, MessagesAreBoundedAndCheckedByTheTable) {
  // The string literals with the s suffix keep their embedded zero bytes, which end each path; a
  // plain literal would stop at the first one. Rows without folders expect none.
  struct Case {
    const char* what;
    std::string message;
    bool raise;
    std::vector<fs::path> play;
    std::vector<fs::path> folders = {};
  } cases[] = {
      {"an older start: raise alone", "raise\n", true, {}},
      {"two paths", "raise\n/a\0/b c\0"s, true, {"/a", "/b c"}},
      {"a relative path is left out", "raise\nx.mp3\0/y\0"s, true, {"/y"}},
      {"an unfinished last path is left out", "raise\n/a\0/b"s, true, {"/a"}},
      {"a music folder beside a path", "raise\n/a\0music-folder=/m b\0"s, true, {"/a"}, {"/m b"}},
      {"a relative music folder is left out", "raise\nmusic-folder=m\0music-folder=\0"s, true, {}, {}},
      {"no raise line", "/a\0"s, false, {}},
      {"nothing", "", false, {}},
  };
  for (const Case& c : cases) {
    const InstanceRequest r = parseInstanceMessage(c.message);
    EXPECT_EQ(r.raise, c.raise) << c.what;
    EXPECT_EQ(r.play, c.play) << c.what;
    EXPECT_EQ(r.musicFolders, c.folders) << c.what;
  }
  // Paths beyond the limit stay out of the message; the rest go.
  std::vector<fs::path> many(2000, fs::path("/" + std::string(100, 'x')));
  // Each path takes 102 bytes: a slash, 100 letters and the closing zero. The first line takes 6,
  // so the whole paths that fit number (limit - 6) / 102.
  const std::string message = instanceMessage(many);
  EXPECT_LE(message.size(), kMaxInstanceMessage);
  EXPECT_EQ(parseInstanceMessage(message).play.size(), (kMaxInstanceMessage - 6) / 102);
}

TEST(InstanceLock, AnOverlongMessageIsRefused) {
  TempDir dir;
  InstanceLock lock = InstanceLock::acquire(dir.path, 0);
  ASSERT_EQ(lock.state(), InstanceLock::State::Acquired);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr is zeroed and one byte is held back, so the path stays terminated even if cut.
  std::strncpy(addr.sun_path, (dir.path / "quorvant.sock").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string message = "raise\n";
  // First line, slashes and closing zero make limit + 7 bytes. The form is otherwise valid, one
  // absolute path, so only the length can get it refused.
  message += std::string(kMaxInstanceMessage, '/');
  message += '\0';
  // The reader takes the message in while it is sent.
  std::thread writer([&] {
    size_t sent = 0;
    while (sent < message.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
      // closed by the reader into an error instead of a SIGPIPE that would kill the test.
      const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
  });
  InstanceRequest r;
  // Gathers all results for at least a second, so a raise or path that comes late is still caught.
  for (int i = 0; i < 100; ++i) {
    InstanceRequest one = lock.takeRequests();
    r.raise = r.raise || one.raise;
    r.play.insert(r.play.end(), one.play.begin(), one.play.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  writer.join();
  ::close(fd);
  EXPECT_FALSE(r.raise);
  EXPECT_TRUE(r.play.empty());
}
