// Helpers for tests against real sound and desktop-bus peers: running the
// command-line tools, waiting for a condition, measuring a recorded tone,
// and a private PulseAudio server that a test may kill and restart.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quor::test {

// Runs a fixed test command line through /bin/sh; returns its exit status.
int run(const std::string& command);
// Same, returning standard output with the trailing newline removed.
std::string runOutput(const std::string& command);

// The folder live-peer tests write into: $QUOR_TEST_ROOT, else /tmp.
std::filesystem::path testRoot();
// How many lines of a text file (a log, say) contain needle.
int countLinesWith(const std::filesystem::path& file, const std::string& needle);

// Polls pred every stepMs until it holds or timeoutSec passed.
bool waitFor(const std::function<bool()>& pred, double timeoutSec, int stepMs = 20);

// Frequency from the zero crossings of a signal, 0 when it has fewer than
// two; rms and peak over the whole span.
double zeroCrossingFrequency(const float* x, size_t n, double rate);
double rmsOf(const float* x, size_t n);
double peakOf(const float* x, size_t n);

// A PulseAudio server of the test's own in dir, with a null sink
// "private_sink" as default. server() is the PULSE_SERVER value.
class PrivatePulse {
 public:
  explicit PrivatePulse(std::string dir);
  ~PrivatePulse();
  bool start(double timeoutSec = 10);  // returns when pactl answers
  void kill();                         // SIGKILL, waits for the process to end
  bool running() const { return pid_ > 0; }
  const std::string& server() const { return server_; }
  std::string pactl(const std::string& args) const;  // "pactl -s SERVER args"

 private:
  std::string dir_;
  std::string server_;
  pid_t pid_ = -1;
};

}  // namespace quor::test
