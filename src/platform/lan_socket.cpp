/*
 * Turns a host name or dotted address into an endpoint and uses it in two ways: a sender that
 * keeps one datagram socket open, and a one-shot TCP request and answer. Both convert the endpoint
 * with the same helper just before the system call. The TCP path runs connect, send and receive in
 * turn against one deadline. Failures come back as an empty optional, false or an empty string,
 * without a reason.
 */
#include "platform/lan_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quor::lan {

namespace {

// The port is swapped to network order here and nowhere else, so an endpoint must hold it in host
// order. The address bytes are already in network order and are copied as they are.
sockaddr_in toSockaddr(const Ipv4Endpoint& e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(e.port);
  std::memcpy(&sa.sin_addr, e.ip.data(), 4);
  return sa;
}

// Closes on every path out of a function.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool netInit() {
  // POSIX sockets need no start-up; kept so callers read like on every platform.
  static const bool ok = true;
  return ok;
}

std::optional<Ipv4Endpoint> parseDottedIpv4(std::string_view host, std::uint16_t port) {
  if (host.empty() || host.size() > 15) return std::nullopt;
  const std::string text(host);
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  Ipv4Endpoint e;
  std::memcpy(e.ip.data(), &a, 4);
  e.port = port;
  return e;
}

std::optional<Ipv4Endpoint> resolveIpv4(const std::string& host, std::uint16_t port, bool stream) {
  if (host.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) return std::nullopt;
  std::optional<Ipv4Endpoint> out;
  for (addrinfo* p = list; p; p = p->ai_next) {
    if (p->ai_family != AF_INET || p->ai_addrlen < sizeof(sockaddr_in)) continue;
    const auto* sa = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
    Ipv4Endpoint e;
    std::memcpy(e.ip.data(), &sa->sin_addr, 4);
    // Taken from the argument, since sin_port in the result is in network order.
    e.port = port;
    out = e;
    break;
  }
  freeaddrinfo(list);
  return out;
}

bool UdpSender::open(const std::string& host, std::uint16_t port) {
  // Closing first means that a failed lookup leaves no socket to the previous address.
  close();
  if (!netInit() || host.empty()) return false;
  const auto to = resolveIpv4(host, port, false);
  if (!to) return false;
  return open(*to);
}

bool UdpSender::open(const Ipv4Endpoint& to) {
  close();
  if (!netInit()) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  fd_ = fd;
  to_ = to;
  return true;
}

void UdpSender::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void UdpSender::send(std::span<const std::uint8_t> bytes) const {
  if (fd_ < 0) return;
  const sockaddr_in sa = toSockaddr(to_);
  // Fire and forget: a full buffer or an unreachable peer drops the datagram.
  (void)::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

bool waitReady(int socket, Clock::time_point deadline, bool forWrite) {
  for (;;) {
    // Rounded up, so that a timed-out wait has really reached the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left is worked out anew on each pass, so a signal does not lengthen the wait. With
    // 0.3 ms left poll gets 1 ms; past the deadline it gets 0 and just looks once.
    pollfd p{};
    p.fd = socket;
    p.events = forWrite ? POLLOUT : POLLIN;
    const int r = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 1 << 30)));
    if (r < 0 && errno == EINTR) continue;
    // An error or hang-up counts as ready, so the caller's next socket call picks it up instead of
    // waiting out the deadline.
    return r > 0 && (p.revents & (p.events | POLLERR | POLLHUP)) != 0;
  }
}

std::string tcpExchange(const std::string& host, std::uint16_t port, std::string_view text,
                        Clock::time_point deadline, std::size_t maxBytes) {
  std::string got;
  if (!netInit()) return got;
  const auto to = resolveIpv4(host, port, true);
  if (!to) return got;
  FdGuard s{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (s.fd < 0) return got;

  const sockaddr_in sa = toSockaddr(*to);
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    // A non-blocking connect normally reports EINPROGRESS; any other error is final.
    if (errno != EINPROGRESS) return got;
    if (!waitReady(s.fd, deadline, true)) return got;
    // A refused connection also reports writable here: the error tells.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return got;
  }
  // Blocking from here; the send may take no longer than the time left.
  const int flags = ::fcntl(s.fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(s.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return got;
  // At least 1000 µs, because a zero SO_SNDTIMEO means no limit at all. With 2.5 s left, tv_sec
  // becomes 2 and tv_usec 500000.
  const auto leftUs = std::max<long long>(
      1000, std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count());
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(leftUs / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(leftUs % 1000000);
  ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(s.fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    // Nothing has been received yet, so this returns an empty string.
    if (n <= 0) return got;
    sent += static_cast<std::size_t>(n);
  }

  char buf[4096];
  // The limit is checked before each read, not within it, so the result can exceed maxBytes by up
  // to 4095 bytes. With maxBytes 5000, two full reads give 8192. A timeout or error here still
  // returns what has arrived.
  while (got.size() < maxBytes && waitReady(s.fd, deadline, false)) {
    const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

}  // namespace quor::lan
