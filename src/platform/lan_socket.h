// Plain IPv4 sockets for devices on the local network (LED strips, light
// bridges): datagrams to a fixed address and one short TCP exchange. Every
// descriptor is close-on-exec and no send can raise SIGPIPE.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor::lan {

using Clock = std::chrono::steady_clock;

struct Ipv4Endpoint {
  std::array<std::uint8_t, 4> ip{};  // in network order, a.b.c.d
  std::uint16_t port = 0;
};

// Starts the socket layer once per process; later calls return the first
// call's result. Any thread.
bool netInit();

// A dotted IPv4 address ("192.168.1.20") without asking any resolver; none
// for anything else.
std::optional<Ipv4Endpoint> parseDottedIpv4(std::string_view host, std::uint16_t port);
// The first IPv4 address of a name or dotted address; blocks for a name.
std::optional<Ipv4Endpoint> resolveIpv4(const std::string& host, std::uint16_t port, bool stream);

// Non-blocking datagrams to one address; belongs to one thread.
class UdpSender {
 public:
  UdpSender() = default;
  ~UdpSender() { close(); }
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  // Resolves the host on the calling thread; false leaves the sender closed.
  bool open(const std::string& host, std::uint16_t port);
  // The same with an address resolved elsewhere.
  bool open(const Ipv4Endpoint& to);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  // One datagram; a datagram that cannot go out now is dropped.
  void send(std::span<const std::uint8_t> bytes) const;
  const Ipv4Endpoint& address() const { return to_; }

 private:
  int fd_ = -1;
  Ipv4Endpoint to_;
};

// Waits for the socket to become writable (forWrite) or readable, at most
// until the deadline; true when it is reported ready.
bool waitReady(int socket, Clock::time_point deadline, bool forWrite);

// Connects to host:port, sends the text and collects the answer until the
// peer closes, the deadline passes or maxBytes or more have arrived. Empty
// when the name does not resolve, the connection fails or the text cannot be
// sent; a refused connection returns at once.
std::string tcpExchange(const std::string& host, std::uint16_t port, std::string_view text,
                        Clock::time_point deadline, std::size_t maxBytes);

}  // namespace quor::lan
