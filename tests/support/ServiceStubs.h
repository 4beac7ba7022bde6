// The web service stand-ins of tests/tools (lrclib_stub.py for the lyrics
// service, itunes_stub.py for the cover search) as test objects: started on
// 127.0.0.1 with canned records, pointed to by their environment variable
// for their lifetime, stopped by their process id.
#pragma once

#include "AudioFixtures.h"
#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "http/Json.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quor::test {

struct StubRequest {
  double time = 0.0;
  std::string path;
  std::string query;  // raw, as sent
  JsonValue params;   // decoded
  std::string agent;
};

// Owns the stub process, its scratch folder and the environment variable. Construction does not
// report a failed start by itself, so a test checks ok() before it uses the server.
class StubServer {
 public:
  // records: a JSON array text; extra: further command-line options.
  StubServer(const char* script, const char* envName, const std::string& records,
             const std::vector<std::string>& extra = {}) {
    dir_ = makeScratchDir("stub");
    // This return and the one after pipe2 leave port_ at 0, which ok() reports as failure, and
    // leave the environment variable as it was.
    if (dir_.empty()) return;
    std::ofstream(dir_ / "db.json") << records;
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(QUOR_SOURCE_DIR) + "/tests/tools/" + script,
                                     "--db", (dir_ / "db.json").string(), "--log", (dir_ / "log.jsonl").string(),
                                     "--lifetime", "240"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = spawnTool(argv, fds[1]);
    ::close(fds[1]);
    // The first line on the pipe is the port number, read byte by byte up to the newline. Each
    // byte may take up to 10000 ms. The parent's write end is closed already, so a script that
    // exits early ends the loop instead of running into the timeout.
    std::string line;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    port_ = std::atoi(line.c_str());
    // Set only once the port is known, because base() builds the address from it.
    if (port_ > 0) env_ = std::make_unique<ScopedEnv>(envName, base());
  }
  ~StubServer() {
    // Puts the variable back before the process stops, so it does not point to a server that is
    // gone.
    env_.reset();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      // Waiting reaps the child and makes sure it has ended before the folder with its log is
      // removed.
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  StubServer(const StubServer&) = delete;
  StubServer& operator=(const StubServer&) = delete;

  bool ok() const { return port_ > 0; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Waits (bounded, about ten seconds) until n requests were logged.
  bool waitForRequests(size_t n) const {
    // 1000 rounds with a 10 ms sleep make ten seconds, plus the time to read the log again in each
    // round.
    for (int i = 0; i < 1000; ++i) {
      if (requests().size() >= n) return true;
      ::usleep(10000);
    }
    return false;
  }

  std::vector<StubRequest> requests() const {
    std::vector<StubRequest> out;
    // Reads the log from the start on each call. A log that does not exist yet gives an empty
    // list.
    std::ifstream in(dir_ / "log.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      const std::optional<JsonValue> v = json::parse(line);
      // A line that does not parse, such as one still being written, is left out; a later call can
      // pick it up when complete.
      if (!v) continue;
      StubRequest r;
      r.time = v->getNumber("time");
      r.path = v->getString("path");
      r.query = v->getString("query");
      if (const JsonValue* params = v->find("params")) r.params = *params;
      r.agent = v->getString("agent");
      out.push_back(std::move(r));
    }
    return out;
  }

 private:
  std::filesystem::path dir_;
  int pid_ = -1;
  int port_ = 0;
  std::unique_ptr<ScopedEnv> env_;
};

// Uses another variable than ItunesStub, so a test can keep both alive together.
class LrclibStub : public StubServer {
 public:
  explicit LrclibStub(const std::string& records, const std::vector<std::string>& extra = {})
      : StubServer("lrclib_stub.py", "QUORVANT_LRCLIB_API", records, extra) {}
};

class ItunesStub : public StubServer {
 public:
  explicit ItunesStub(const std::string& records, const std::vector<std::string>& extra = {})
      : StubServer("itunes_stub.py", "QUORVANT_ITUNES_API", records, extra) {}
};

// One record in the service's shape; null lyrics when the text is empty.
inline std::string stubRecord(const std::string& artist, const std::string& title, const std::string& album,
                              double duration, const std::string& synced, const std::string& plain = {},
                              bool instrumental = false) {
  // Builds a JSON string literal. Line breaks become a backslash and an n, so lyrics of several
  // lines stay valid JSON.
  auto quote = [](const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    }
    return out + "\"";
  };
  std::ostringstream o;
  o << "{\"trackName\":" << quote(title) << ",\"artistName\":" << quote(artist) << ",\"albumName\":" << quote(album)
    << ",\"duration\":" << duration << ",\"instrumental\":" << (instrumental ? "true" : "false")
    << ",\"plainLyrics\":" << (plain.empty() ? "null" : quote(plain))
    << ",\"syncedLyrics\":" << (synced.empty() ? "null" : quote(synced)) << "}";
  return o.str();
}

}  // namespace quor::test
