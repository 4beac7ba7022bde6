#include "sound_peers.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace quor::test {

int run(const std::string& command) {
  int rc = std::system(command.c_str());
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

bool waitFor(const std::function<bool()>& pred, double timeoutSec, int stepMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSec);
  while (true) {
    if (pred()) return true;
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
      double t = (i - 1) + (d != 0 ? -x[i - 1] / d : 0.5);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  if (count < 2 || last <= first) return 0;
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
  server_ = "unix:" + dir_ + "/native";
}

PrivatePulse::~PrivatePulse() { kill(); }

bool PrivatePulse::start(double timeoutSec) {
  if (pid_ > 0) return true;
  std::filesystem::create_directories(dir_ + "/home");
  std::string socketArg = "module-native-protocol-unix socket=" + dir_ + "/native auth-anonymous=1";
  std::string logPath = dir_ + "/log";
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::setenv("HOME", (dir_ + "/home").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    FILE* log = std::fopen(logPath.c_str(), "a");
    if (log) {
      ::dup2(fileno(log), 1);
      ::dup2(fileno(log), 2);
    }
    ::execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
             "--disallow-exit=yes", "--realtime=no", "--high-priority=no", "--enable-memfd=no",
             "--log-target=stderr", "--log-level=error", "-n", "-L", socketArg.c_str(), "-L",
             "module-null-sink sink_name=private_sink rate=48000 channels=2", "-L", "module-always-sink",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_ = pid;
  bool up = waitFor([&] { return run("pactl -s " + server_ + " info >/dev/null 2>&1") == 0; }, timeoutSec, 50);
  if (up) run("pactl -s " + server_ + " set-default-sink private_sink >/dev/null 2>&1");
  return up;
}

void PrivatePulse::kill() {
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
