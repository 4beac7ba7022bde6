// Helpers for tests that talk to fake LAN devices: a private network
// namespace where 127.0.0.1:80 is free and nothing leaves the machine, and
// Python peers started inside it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quor::test {

inline bool insideLanNamespace() {
  const char* v = std::getenv("QUOR_LAN_NETNS");
  return v && *v == '1';
}

// Runs this test program again inside `unshare -rn` with loopback up, for the
// tests matching the filter; the result is that run's exit code (-1: no
// private namespace possible here).
inline int runInLanNamespace(const std::string& filter) {
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0) return -1;
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  const std::string cmd = "unshare -rn sh -c 'ip link set lo up && QUOR_LAN_NETNS=1 exec \"" + std::string(self) +
                          "\" --gtest_filter=" + filter + "'";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}

// The body of a file's outer test: the tests matching `filter` run inside
// the private namespace and must pass. Skipped inside it (where they run
// themselves) and where no private namespace can be made.
inline void expectPassInLanNamespace(const std::string& filter) {
  if (insideLanNamespace()) GTEST_SKIP() << "already inside";
  const int rc = runInLanNamespace(filter);
  if (rc == -1) GTEST_SKIP() << "no private network namespace here";
  EXPECT_EQ(rc, 0);
}

// A Python peer script from tests/light, started with arguments; it prints
// one line "ready" once it listens. Ended (by its own pid) on destruction.
class PyPeer {
 public:
  explicit PyPeer(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      std::vector<std::string> all = {"/usr/bin/python3", "-u"};
      all.insert(all.end(), args.begin(), args.end());
      all[2] = std::string(QUOR_SOURCE_DIR "/tests/light/") + all[2];
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    FILE* f = fdopen(fds[0], "r");
    char line[64] = {};
    ready_ = f && fgets(line, sizeof line, f) && std::string(line) == "ready\n";
    if (f) fclose(f);
  }
  ~PyPeer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PyPeer(const PyPeer&) = delete;
  PyPeer& operator=(const PyPeer&) = delete;
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace quor::test
