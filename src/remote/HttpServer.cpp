// Sections:
//   [SECTION] Parsing      request line, percent decoding, query, Content-Length
//   [SECTION] Sockets      readiness, sending
//   [SECTION] Server       start, stop, serve loop, one connection
//   [SECTION] Addresses    the PC's private IPv4 addresses
#include "remote/HttpServer.h"

#include "app/base/Log.h"
#include "app/base/TextUtil.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>

namespace quor::net {

// [SECTION] Parsing

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    default: return "Error";
  }
}

std::string percentDecode(std::string_view text) { return quor::percentDecode(text, true); }

std::map<std::string, std::string> parseQuery(std::string_view text) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      std::string key = percentDecode(piece.substr(0, eq));
      std::string value = eq == std::string_view::npos ? std::string() : percentDecode(piece.substr(eq + 1));
      out[std::move(key)] = std::move(value);
    }
    start = end + 1;
  }
  return out;
}

bool parseHttpRequest(std::string_view raw, HttpServer::Request& out) {
  if (raw.size() < 2) return false;
  const size_t lineEnd = raw.find("\r\n");
  if (lineEnd == std::string_view::npos) return false;
  const std::string_view line = raw.substr(0, lineEnd);
  const size_t blank1 = line.find(' ');
  if (blank1 == std::string_view::npos) return false;
  const size_t blank2 = line.find(' ', blank1 + 1);
  if (blank2 == std::string_view::npos) return false;
  out.method = std::string(line.substr(0, blank1));
  const std::string_view target = line.substr(blank1 + 1, blank2 - blank1 - 1);
  const size_t q = target.find('?');
  out.path = percentDecode(target.substr(0, q));
  out.query = q == std::string_view::npos ? std::map<std::string, std::string>() : parseQuery(target.substr(q + 1));
  if (raw.size() < 4) return false;
  const size_t headEnd = raw.find("\r\n\r\n");
  if (headEnd == std::string_view::npos) return false;
  out.body = std::string(raw.substr(headEnd + 4));
  return !out.method.empty() && !out.path.empty() && out.path[0] == '/';
}

uint32_t declaredContentLength(std::string_view head) {
  std::string lower(head);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::string_view kName = "content-length:";
  if (lower.size() < kName.size()) return 0;
  const size_t at = lower.find(kName);
  if (at == std::string::npos) return 0;
  size_t i = at + kName.size();
  while (i < lower.size() && lower[i] == ' ') ++i;
  // Saturating: a phone (or anyone on the network) may declare any number;
  // a wrapped value must not turn a huge length into a small one.
  uint64_t value = 0;
  bool digits = false;
  for (; i < lower.size() && lower[i] >= '0' && lower[i] <= '9'; ++i) {
    digits = true;
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(lower[i] - '0'), UINT32_MAX);
  }
  return digits ? static_cast<uint32_t>(value) : 0;
}

// [SECTION] Sockets

bool waitReadable(int socket, int ms) {
  pollfd p{socket, POLLIN, 0};
  const int r = ::poll(&p, 1, ms);
  return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

namespace {

// The time an answer may take: the deadline, which an answer that keeps
// flowing at the lowest rate a phone on the local network takes a large
// cover with outlasts. A client that reads a byte now and then would
// otherwise keep every single send call alive for ever.
struct SendBudget {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  uint64_t sent = 0;

  std::chrono::milliseconds left() const {
    using namespace std::chrono;
    const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start);
    const auto earned = milliseconds(sent * 1000 / HttpServer::kSendFloorBytesPerSecond);
    return std::max(milliseconds(HttpServer::kSendDeadlineMs), earned) - elapsed;
  }
};

// Sends until everything is out, the peer fails or the budget is spent.
bool sendAll(int fd, std::string_view bytes, SendBudget& budget, const std::atomic<bool>& stop, bool more = false) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      budget.sent += static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (stop.load()) return false;
    const auto left = budget.left();
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
  }
  return true;
}

std::string dotted(uint32_t hostOrder) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = htonl(hostOrder);
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

}  // namespace

// [SECTION] Server

HttpServer::~HttpServer() {
  stop();
  handler_ = nullptr;
}

bool HttpServer::start(uint16_t port, Handler handler) {
  stop();
  for (uint32_t p = port; p < static_cast<uint32_t>(port) + 10 && p <= 65535; ++p) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Switching the remote off and on again must find its port even while
    // the last connections linger in TIME_WAIT; a second live listener on the
    // port still makes the bind fail.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(p));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
      ::close(fd);
      continue;
    }
    listenSocket_ = fd;
    port_ = static_cast<uint16_t>(p);
    handler_ = std::move(handler);
    stopRequested_ = false;
    running_ = true;
    thread_ = std::thread([this] { serveLoop(); });
    logInfo("Fernbedienung: lauscht auf Port {}", p);
    return true;
  }
  logWarn("Fernbedienung: kein freier Port ab {}", port);
  return false;
}

void HttpServer::stop() {
  if (!running_) return;
  stopRequested_ = true;
  if (thread_.joinable()) thread_.join();
  if (listenSocket_ >= 0) ::close(listenSocket_);
  listenSocket_ = -1;
  running_ = false;
}

void HttpServer::serveLoop() {
  while (!stopRequested_) {
    if (!waitReadable(listenSocket_, 200)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listenSocket_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const std::string client = peer.sin_family == AF_INET ? dotted(ntohl(peer.sin_addr.s_addr)) : std::string();
    try {
      serveOne(fd, client);
    } catch (...) {
      // Nothing a client sends may end the serve thread.
    }
    ::close(fd);
  }
}

void HttpServer::serveOne(int fd, const std::string& client) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadDeadlineMs);
  std::string buffer;
  bool complete = false;
  // A request that announces more than the limit is refused before any of
  // it runs: its command must not take effect on the bytes that came.
  bool tooLarge = false;
  char chunk[4096];
  while (buffer.size() < kMaxRequestBytes) {
    if (std::chrono::steady_clock::now() >= deadline || stopRequested_) break;
    // Most requests are already there when the connection is accepted: try
    // without waiting first.
    ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!waitReadable(fd, 100)) continue;
      n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    }
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    const size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      const uint64_t declared = declaredContentLength(std::string_view(buffer).substr(0, headEnd));
      const uint64_t need = headEnd + 4 + declared;
      if (need > kMaxRequestBytes) {
        tooLarge = true;
        break;
      }
      if (buffer.size() >= need) {
        complete = true;
        break;
      }
    }
  }

  Response answer;
  Request request;
  bool handled = false;
  if (complete && parseHttpRequest(buffer, request)) {
    request.client = client;
    handled = true;
    try {
      answer = handler_(request);
    } catch (...) {
      answer = Response{};
      answer.status = 400;
      answer.body = "{}";
    }
  }
  if (!handled) {
    answer = Response{};
    answer.status = tooLarge || buffer.size() >= kMaxRequestBytes ? 413 : 400;
    answer.body = "{}";
  }

  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(reasonPhrase(answer.status)) +
                     "\r\nContent-Type: " + answer.contentType +
                     "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                     "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  // The head waits for the body (MSG_MORE): one segment for small answers.
  // A client that stops reading must not hold the server longer than one
  // that stops sending; past the deadline the connection is simply closed.
  const bool withBody = !(handled && request.method == "HEAD") && !answer.body.empty();
  // The bytes the system takes ahead of the client count as sent: a small
  // buffer keeps that head start, and so a slow reader's credit, small.
  const int sendBuffer = 262144;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  SendBudget budget;
  if (sendAll(fd, head, budget, stopRequested_, withBody) && withBody) sendAll(fd, answer.body, budget, stopRequested_);
}

// [SECTION] Addresses

namespace {

bool isPrivate(uint32_t a) {
  return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) || (a >> 16) == ((192u << 8) | 168u);
}

int rankOf(uint32_t a) {
  if ((a >> 16) == ((192u << 8) | 168u)) return 0;
  if ((a >> 24) == 10) return 1;
  return 2;
}

}  // namespace

std::vector<std::string> privateIpv4Addresses(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<uint32_t> picked;
  for (const InterfaceAddress& i : interfaces) {
    if (i.up && !i.loopback && isPrivate(i.address)) picked.push_back(i.address);
  }
  std::stable_sort(picked.begin(), picked.end(), [](uint32_t a, uint32_t b) { return rankOf(a) < rankOf(b); });
  picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  std::vector<std::string> out;
  out.reserve(picked.size());
  for (uint32_t a : picked) out.push_back(dotted(a));
  return out;
}

std::vector<std::string> localIpv4Addresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::vector<InterfaceAddress> interfaces;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    InterfaceAddress a;
    a.name = i->ifa_name ? i->ifa_name : "";
    a.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    a.up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
    a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    interfaces.push_back(std::move(a));
  }
  ::freeifaddrs(list);
  return privateIpv4Addresses(interfaces);
}

}  // namespace quor::net
