// A replay server for the online lookup tests: a Python process on
// 127.0.0.1 answering hand-written replies per path and logging every
// request with its start and end on the monotonic clock.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "http/Json.h"

extern char** environ;

namespace quor::test {

namespace fs = std::filesystem;

struct Seen {
  double start = 0;
  double end = 0;
  std::string target;
  std::string ua;
};

// A replay server: routes are path -> {status, body, delay}; every request
// is logged with its start and end on the monotonic clock.
class ReplayServer {
 public:
  ReplayServer() {
    dir_ = test::makeScratchDir("replay");
    setRoutes("{}");
    int fds[2];
    if (dir_.empty() || ::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string script = std::string(QUOR_SOURCE_DIR) + "/tests/library_ui/replay_server.py";
    const std::string routes = (dir_ / "routes.json").string(), log = (dir_ / "log.jsonl").string();
    const char* argv[] = {"/usr/bin/python3", script.c_str(), routes.c_str(), log.c_str(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    port_ = std::atoi(line.c_str());
  }
  ~ReplayServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  bool ok() const { return port_ > 0; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void setRoutes(const std::string& json) { std::ofstream(dir_ / "routes.json") << json; }

  // Waits (bounded) until n requests have arrived, answered or not.
  bool waitStarted(size_t n) const {
    for (int i = 0; i < 1500; ++i) {
      std::ifstream in(dir_ / "log.jsonl.started");
      size_t lines = 0;
      for (std::string line; std::getline(in, line);) ++lines;
      if (lines >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The requests logged so far, waiting (bounded) until there are n.
  std::vector<Seen> requests(size_t n = 0) const {
    for (int i = 0; i < 500; ++i) {
      std::vector<Seen> out = read();
      if (out.size() >= n) return out;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return read();
  }

 private:
  std::vector<Seen> read() const {
    std::vector<Seen> out;
    std::ifstream in(dir_ / "log.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      const auto v = json::parse(line);
      if (!v) continue;
      out.push_back({v->getNumber("start"), v->getNumber("end"), std::string(v->getString("target")),
                     std::string(v->getString("ua"))});
    }
    // Each request is logged once its answer has gone out, by the thread that
    // served it: the next request, sent on that answer, may be logged first.
    std::stable_sort(out.begin(), out.end(), [](const Seen& a, const Seen& b) { return a.start < b.start; });
    return out;
  }
  fs::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

inline std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

inline std::string route(const std::string& body, double delay = 0, int status = 200) {
  return "{\"status\":" + std::to_string(status) + ",\"delay\":" + std::to_string(delay) +
         ",\"body\":" + jsonText(body) + "}";
}

}  // namespace quor::test
