/*
 * Gives live tests their shell commands, polling, signal measurements and a PulseAudio server of
 * their own. PrivatePulse ties these together: start spawns the daemon and uses waitFor and run to
 * poll it until pactl gets an answer. Its pid marks whether there is a process to end, and kill
 * clears it so that start can be called again on the same folder.
 */
#include "sound_peers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace quor::test {

int run(const std::string& command) {
  int rc = std::system(command.c_str());
  // A shell ended by a signal has no exit status and gives -1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string runOutput(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::filesystem::path testRoot() { return std::filesystem::path(std::getenv("QUOR_TEST_ROOT") ?: "/tmp"); }

int countLinesWith(const std::filesystem::path& file, const std::string& needle) {
  std::ifstream in(file);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.find(needle) != std::string::npos;
  return n;
}

bool waitFor(const std::function<bool()>& pred, double timeoutSec, int stepMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSec);
  while (true) {
    if (pred()) return true;
    // One last look after the deadline catches a condition met during the final sleep; even a
    // timeout of 0 tests pred.
    if (std::chrono::steady_clock::now() >= end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
}

double zeroCrossingFrequency(const float* x, size_t n, double rate) {
  double first = -1, last = -1;
  size_t count = 0;
  for (size_t i = 1; i < n; ++i) {
    if ((x[i - 1] < 0) != (x[i] < 0)) {
      double d = x[i] - x[i - 1];
      // Places the crossing between two samples by linear interpolation: from -1 to 3 it lies 0.25
      // of a step after the first.
      double t = (i - 1) + (d != 0 ? -x[i - 1] / d : 0.5);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  if (count < 2 || last <= first) return 0;
  // Crossings are half a period apart, so 101 of them span 50 periods; over 4800 samples at 48000
  // Hz that is 500 Hz.
  return (count - 1) / 2.0 / ((last - first) / rate);
}

double rmsOf(const float* x, size_t n) {
  if (n == 0) return 0;
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / n);
}

double peakOf(const float* x, size_t n) {
  double p = 0;
  for (size_t i = 0; i < n; ++i) p = std::max(p, double(std::fabs(x[i])));
  return p;
}

PrivatePulse::PrivatePulse(std::string dir) : dir_(std::move(dir)) {
  // Must name the same socket that start passes to the server.
  server_ = "unix:" + dir_ + "/native";
}

PrivatePulse::~PrivatePulse() { kill(); }

bool PrivatePulse::start(double timeoutSec) {
  if (pid_ > 0) return true;
  std::filesystem::create_directories(dir_ + "/home");
  const std::string socketArg = "module-native-protocol-unix socket=" + dir_ + "/native auth-anonymous=1";
  const std::string logPath = dir_ + "/log";
  // Staying in the foreground keeps the spawned pid that of the server, which kill relies on; -n
  // skips the default startup script, so just the modules listed here are loaded.
  std::vector<std::string> args = {"pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                                   "--disallow-exit=yes", "--realtime=no", "--high-priority=no",
                                   "--enable-memfd=no", "--log-target=stderr", "--log-level=error", "-n",
                                   "-L", socketArg, "-L",
                                   "module-null-sink sink_name=private_sink rate=48000 channels=2",
                                   "-L", "module-always-sink"};
  // The test process has threads: spawn rather than fork, with the
  // server's own HOME and runtime folder in its environment.
  std::vector<std::string> env;
  // The inherited values are dropped, not just followed by new ones, since a lookup usually finds
  // the first of two entries.
  for (char** e = environ; e && *e; ++e) {
    std::string v = *e;
    if (v.rfind("HOME=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0) continue;
    env.push_back(std::move(v));
  }
  env.push_back("HOME=" + dir_ + "/home");
  env.push_back("XDG_RUNTIME_DIR=" + dir_);
  std::vector<char*> argv, envp;
  // These pointers reach into the strings of args and env, so neither may change before the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Comes after the open, so that standard error follows standard output into the log.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "pulseaudio", &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  pid_ = pid;
  // A successful spawn does not mean the socket is ready, so pactl is asked until it succeeds.
  bool up = waitFor([&] { return run("pactl -s " + server_ + " info >/dev/null 2>&1") == 0; }, timeoutSec, 50);
  if (up) run("pactl -s " + server_ + " set-default-sink private_sink >/dev/null 2>&1");
  return up;
}

void PrivatePulse::kill() {
  // Also keeps -1 from reaching ::kill, where it would signal every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string PrivatePulse::pactl(const std::string& args) const {
  return runOutput("pactl -s " + server_ + " " + args + " 2>/dev/null");
}

}  // namespace quor::test
