// Helpers of the remote-control tests: a raw loopback client, running a
// command and capturing its output, a JSON check through jq.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quor::test {

// A connected TCP socket to 127.0.0.1:port, or -1.
inline int connectLoopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool sendRaw(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Everything until the server closes, waiting at most `ms` in total.
inline std::string readAll(int fd, int ms = 10000) {
  std::string out;
  char buf[8192];
  for (int waited = 0; waited < ms;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) {
      waited += 100;
      continue;
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// One whole exchange: send, close the sending side when asked, read.
inline std::string roundTrip(uint16_t port, std::string_view request, bool closeSend = false) {
  const int fd = connectLoopback(port);
  if (fd < 0) return {};
  sendRaw(fd, request);
  if (closeSend) ::shutdown(fd, SHUT_WR);
  std::string answer = readAll(fd);
  ::close(fd);
  return answer;
}

inline int statusOf(std::string_view answer) {
  if (answer.size() < 12 || answer.substr(0, 9) != "HTTP/1.1 ") return -1;
  return std::atoi(std::string(answer.substr(9, 3)).c_str());
}

inline std::string bodyOf(std::string_view answer) {
  const size_t at = answer.find("\r\n\r\n");
  return at == std::string_view::npos ? std::string() : std::string(answer.substr(at + 4));
}

// Standard output of a shell command line (the tests' own fixed commands).
inline std::string runCapture(const std::string& command, int* exitCode = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = ::pclose(p);
  if (exitCode) *exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// True when jq reads the text as exactly one JSON value.
inline bool jqAccepts(const std::string& json, const std::filesystem::path& scratch) {
  const std::filesystem::path file = scratch / "jq-input.json";
  {
    std::ofstream out(file, std::ios::binary);
    out << json;
  }
  int rc = -1;
  runCapture("jq -e 'true' < '" + file.string() + "' >/dev/null 2>&1", &rc);
  return rc == 0;
}

// Python's json module reads the text as strict UTF-8 (jq would replace
// broken bytes without a word).
inline bool pythonJsonAccepts(const std::string& json, const std::filesystem::path& scratch) {
  const std::filesystem::path file = scratch / "python-input.json";
  {
    std::ofstream out(file, std::ios::binary);
    out << json;
  }
  int rc = -1;
  runCapture("/usr/bin/python3 -c 'import json,sys; json.loads(open(sys.argv[1], \"rb\").read().decode(\"utf-8\"))' '" +
                 file.string() + "' >/dev/null 2>&1",
             &rc);
  return rc == 0;
}

// A port with `span` free ports after it, below the system's range of
// ephemeral ports (outgoing connections of other programs take those at any
// moment); nothing is left bound.
inline uint16_t freePortRange(int span) {
  static std::mt19937 rng(static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(::time(nullptr)));
  for (int attempt = 0; attempt < 200; ++attempt) {
    const uint16_t base = static_cast<uint16_t>(20000 + rng() % 12000);
    bool allFree = true;
    for (int i = 0; i < span && allFree; ++i) {
      const int t = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in b{};
      b.sin_family = AF_INET;
      b.sin_addr.s_addr = htonl(INADDR_ANY);
      b.sin_port = htons(static_cast<uint16_t>(base + i));
      allFree = ::bind(t, reinterpret_cast<const sockaddr*>(&b), sizeof b) == 0;
      ::close(t);
    }
    if (allFree) return base;
  }
  return 0;
}

}  // namespace quor::test
