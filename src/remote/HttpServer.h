// The small HTTP/1.1 server through which phones on the local network reach
// the remote control: one listening IPv4 socket, one serve thread, one
// connection at a time, one request per connection, always closed after the
// answer. Everything above the bytes belongs to the handler.
//
// Beside it: the raw-request parser (the relay feeds it too), the URL
// decoding helpers and the list of the PC's private IPv4 addresses.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quor::net {

class HttpServer {
 public:
  struct Request {
    std::string method;                        // the first word of the request line, as sent
    std::string path;                          // percent-decoded, up to the first "?"
    std::map<std::string, std::string> query;  // decoded; a later duplicate wins
    std::string body;                          // everything after the blank line, as received
    std::string client;                        // peer IPv4 address, or "relay:" + phone id
  };

  struct Response {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // after the fixed ones
  };

  using Handler = std::function<Response(const Request&)>;

  // A request may bring at most this many bytes, head and body together.
  static constexpr size_t kMaxRequestBytes = 65536;
  // A client holds the server for at most this long while it sends.
  static constexpr int kReadDeadlineMs = 3000;
  // ... and for at most this long while it takes the answer, unless the
  // answer keeps flowing at this rate (a large cover to a phone on a weak
  // wireless network).
  static constexpr int kSendDeadlineMs = 3000;
  static constexpr uint64_t kSendFloorBytesPerSecond = 262144;

  HttpServer() = default;
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the first free port of port .. port + 9 on every IPv4 address and
  // starts the serve thread; the handler is taken only on success.
  bool start(uint16_t port, Handler handler);
  // Ends the serve thread and closes the listener; nothing when stopped.
  void stop();

  bool running() const { return running_.load(); }
  uint16_t port() const { return port_; }

 private:
  void serveLoop();
  void serveOne(int fd, const std::string& client);

  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequested_{false};
  uint16_t port_ = 0;
  int listenSocket_ = -1;
  Handler handler_;
  std::thread thread_;
};

// The reason phrase of the status line.
std::string_view reasonPhrase(int status);

// Fills method, path, query and body from raw request bytes; leaves client.
bool parseHttpRequest(std::string_view raw, HttpServer::Request& out);
// "+" is a blank, "%" and two hex digits a byte; everything else stays.
std::string percentDecode(std::string_view text);
// "a=1&&b=2" gives a and b; a piece without "=" has an empty value.
std::map<std::string, std::string> parseQuery(std::string_view text);

// The declared body length of a request head ("content-length:" searched in
// the lower-cased head): digits after optional blanks, saturating at the
// largest 32-bit value; 0 when absent or not a number.
uint32_t declaredContentLength(std::string_view head);

// True when the socket becomes readable within `ms`.
bool waitReadable(int socket, int ms);

// One IPv4 address of one interface, as the system lists them.
struct InterfaceAddress {
  std::string name;
  uint32_t address = 0;  // host byte order
  bool up = false;       // up and running
  bool loopback = false;
};

// The private addresses among these (10/8, 172.16/12, 192.168/16) of
// interfaces that are up and not loopback, dotted decimal, best first:
// 192.168. before 10. before the rest, interface order within a rank,
// adjacent duplicates removed.
std::vector<std::string> privateIpv4Addresses(const std::vector<InterfaceAddress>& interfaces);
// The same over this PC's interfaces.
std::vector<std::string> localIpv4Addresses();

}  // namespace quor::net
