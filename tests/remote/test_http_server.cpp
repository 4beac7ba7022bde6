// The LAN server on 127.0.0.1: request parsing, the reading rules (split
// packets, silence, size caps, declared lengths), what goes out, port
// fallback, and clients that misbehave.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RemoteTestUtil.h"
#include "remote/HttpServer.h"

using quor::net::HttpServer;
using namespace quor::test;

namespace {

// [SECTION] Parsing

TEST(HttpParse, PercentDecodingAndQueries) {
  EXPECT_EQ(quor::net::percentDecode("a%2Bb"), "a+b");
  EXPECT_EQ(quor::net::percentDecode("1+2"), "1 2");
  EXPECT_EQ(quor::net::percentDecode("%zz"), "%zz");
  EXPECT_EQ(quor::net::percentDecode("x%4"), "x%4");
  EXPECT_EQ(quor::net::percentDecode("%4a%4A"), "JJ");
  EXPECT_EQ(quor::net::percentDecode("%00"), std::string(1, '\0'));

  const auto q = quor::net::parseQuery("a=1&&b=2&");
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q.at("a"), "1");
  EXPECT_EQ(q.at("b"), "2");
  EXPECT_EQ(quor::net::parseQuery("a=1&a=2").at("a"), "2");
  const auto odd = quor::net::parseQuery("flag&=v&k=x=y");
  EXPECT_EQ(odd.at("flag"), "");
  EXPECT_EQ(odd.at(""), "v");
  EXPECT_EQ(odd.at("k"), "x=y");
}

TEST(HttpParse, RequestLines) {
  HttpServer::Request r;
  ASSERT_TRUE(quor::net::parseHttpRequest("GET /api/state?k=a%2Bb&x=1+2 HTTP/1.1\r\nHost: x\r\n\r\nBODY", r));
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/api/state");
  EXPECT_EQ(r.query.at("k"), "a+b");
  EXPECT_EQ(r.query.at("x"), "1 2");
  EXPECT_EQ(r.body, "BODY");

  struct Case {
    const char* raw;
    bool ok;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", true},
      {"get /x HTTP/1.1\r\n\r\n", true},           // the method is kept as sent
      {"GET /\r\n\r\n", false},                    // no second blank
      {"GET http://h/ HTTP/1.1\r\n\r\n", false},   // absolute form
      {" / HTTP/1.1\r\n\r\n", false},              // empty method
      {"GET / HTTP/1.1\n\n", false},               // LF only
      {"GET / HTTP/1.1\r\nHost: x\r\n", false},    // no blank line
      {"G", false},
      {"", false},
  };
  for (const Case& c : cases) {
    HttpServer::Request q;
    EXPECT_EQ(quor::net::parseHttpRequest(c.raw, q), c.ok) << c.raw;
  }
}

TEST(HttpParse, DeclaredLengthSaturates) {
  struct Case {
    const char* head;
    uint32_t length;
  };
  const Case cases[] = {
      {"POST / HTTP/1.1\r\nContent-Length: 12", 12},
      {"POST / HTTP/1.1\r\ncontent-length:   7", 7},
      {"POST / HTTP/1.1\r\nContent-Length: 4294967296", UINT32_MAX},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999", UINT32_MAX},
      {"POST / HTTP/1.1\r\nContent-Length: -1", 0},
      {"POST / HTTP/1.1\r\nContent-Length: abc", 0},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 9", 3},  // the first one counts
      {"POST / HTTP/1.1", 0},
      {"Content-Length:", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(quor::net::declaredContentLength(c.head), c.length) << c.head;
}

TEST(HttpParse, PrivateAddressesRankedAndFiltered) {
  using quor::net::InterfaceAddress;
  const auto ip = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return (a << 24) | (b << 16) | (c << 8) | d; };
  const std::vector<InterfaceAddress> list = {
      {"lo", ip(127, 0, 0, 1), true, true},       {"a", ip(10, 0, 0, 5), true, false},
      {"b", ip(192, 168, 1, 20), true, false},    {"c", ip(172, 20, 1, 2), true, false},
      {"d", ip(169, 254, 1, 1), true, false},     {"e", ip(8, 8, 8, 8), true, false},
      {"down", ip(192, 168, 9, 9), false, false}, {"f", ip(172, 32, 0, 1), true, false},
      {"g", ip(172, 15, 0, 1), true, false},      {"b2", ip(192, 168, 1, 20), true, false},
  };
  const std::vector<std::string> expected = {"192.168.1.20", "10.0.0.5", "172.20.1.2"};
  EXPECT_EQ(quor::net::privateIpv4Addresses(list), expected);
}

// [SECTION] Live server

// Echoes the parsed request as text so the tests can see what arrived.
HttpServer::Response echo(const HttpServer::Request& r) {
  HttpServer::Response out;
  if (r.path == "/throw") throw std::runtime_error("boom");
  if (r.path == "/big") {
    out.contentType = "application/octet-stream";
    out.body.assign(16u << 20, 'c');  // far more than the socket buffers of both ends hold
    return out;
  }
  if (r.path == "/limit") {
    out.status = 429;
    out.body = "{}";
    return out;
  }
  out.contentType = "text/plain";
  out.body = r.method + "|" + r.path + "|" + std::to_string(r.body.size()) + "|" + r.client;
  for (const auto& [k, v] : r.query) out.body += "|" + k + "=" + v;
  out.headers = {{"X-One", "1"}, {"Cache-Control", "max-age=5"}};
  return out;
}

class LiveServer : public ::testing::Test {
 protected:
  void SetUp() override {
    base = freePortRange(10);
    ASSERT_NE(base, 0);
    ASSERT_TRUE(server.start(base, echo));
    port = server.port();
  }
  HttpServer server;
  uint16_t base = 0, port = 0;
};

TEST_F(LiveServer, AnswersWithFixedHeadAndExtraHeadersInOrder) {
  const std::string a = roundTrip(port, "GET /p?k=a%2Bb&x=1+2 HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(a.substr(0, a.find("\r\n\r\n") + 4),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(bodyOf(a).size()) +
                "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                "X-One: 1\r\nCache-Control: max-age=5\r\n\r\n");
  EXPECT_EQ(bodyOf(a), "GET|/p|0|127.0.0.1|k=a+b|x=1 2");

  const std::string head = roundTrip(port, "HEAD /p HTTP/1.1\r\n\r\n");
  EXPECT_EQ(statusOf(head), 200);
  EXPECT_EQ(bodyOf(head), "");
  EXPECT_NE(head.find("Content-Length: " + std::to_string(std::string("HEAD|/p|0|127.0.0.1").size())),
            std::string::npos);

  EXPECT_EQ(roundTrip(port, "GET /limit HTTP/1.1\r\n\r\n").substr(0, 22), "HTTP/1.1 429 Error\r\nCo");
  const std::string thrown = roundTrip(port, "GET /throw HTTP/1.1\r\n\r\n");
  EXPECT_EQ(statusOf(thrown), 400);
  EXPECT_EQ(bodyOf(thrown), "{}");
  EXPECT_NE(thrown.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
}

TEST_F(LiveServer, CurlGetHeadAndQuery) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(runCapture("curl -s '" + url + "/x?k=a%2Bb&x=1+2'"), "GET|/x|0|127.0.0.1|k=a+b|x=1 2");
  const std::string head = runCapture("curl -s -I '" + url + "/x'");
  EXPECT_EQ(statusOf(head), 200);
  EXPECT_NE(head.find("Connection: close"), std::string::npos);
  EXPECT_EQ(runCapture("curl -s -X POST --data-binary 'abc' '" + url + "/c'"), "POST|/c|3|127.0.0.1");
}

TEST_F(LiveServer, AssemblesSplitPacketsUpToTheDeclaredBody) {
  const int fd = connectLoopback(port);
  ASSERT_GE(fd, 0);
  sendRaw(fd, "POST /s HTTP/1.1\r\nConte");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  sendRaw(fd, "nt-Length: 10\r\n\r\n0123");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  sendRaw(fd, "456789EXTRA");  // bytes beyond the length that came in the same read stay
  const std::string a = readAll(fd);
  ::close(fd);
  EXPECT_EQ(bodyOf(a), "POST|/s|15|127.0.0.1");
}

TEST_F(LiveServer, BadRequestsAnswer400Or413) {
  struct Case {
    std::string request;
    int status;
  };
  const std::string bigHead = "GET / HTTP/1.1\r\nX-Pad: " + std::string(70 * 1024, 'a') + "\r\n\r\n";
  const std::string tlsHello("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11);
  const Case cases[] = {
      {"GET /\r\n\r\n", 400},
      {"GET http://example.org/ HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.1\n\n", 400},
      {"\x01\x02garbage\r\n\r\n", 400},
      {tlsHello, 400},
      {bigHead, 413},
      // A declared body over the limit is refused as soon as the head is
      // there, whether or not the body follows.
      {"POST / HTTP/1.1\r\nContent-Length: 4294967296\r\n\r\nabc", 413},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 413},
      {"POST / HTTP/1.1\r\nContent-Length: 104857600\r\n\r\n" + std::string(70 * 1024, 'b'), 413},
      {"POST / HTTP/1.1\r\nContent-Length: 65500\r\n\r\n" + std::string(65500, 'b'), 413},
      // A declared body that never comes: the read ends when the client
      // closes its side, and the request is incomplete.
      {"POST / HTTP/1.1\r\nContent-Length: 20\r\n\r\nabc", 400},
  };
  for (const Case& c : cases) {
    const std::string a = roundTrip(port, c.request, true);
    EXPECT_EQ(statusOf(a), c.status) << c.request.substr(0, 40);
    EXPECT_EQ(bodyOf(a), "{}");
  }
  // Lengths that are no number count as no body.
  for (const char* len : {"-1", "abc"}) {
    const std::string a = roundTrip(port, std::string("POST /n HTTP/1.1\r\nContent-Length: ") + len + "\r\n\r\n");
    EXPECT_EQ(bodyOf(a), "POST|/n|0|127.0.0.1") << len;
  }
}

TEST_F(LiveServer, SilentClientGets400AfterTheDeadlineAndTheNextIsServed) {
  const int silent = connectLoopback(port);
  ASSERT_GE(silent, 0);
  std::string second;
  std::thread next([&] { second = roundTrip(port, "GET /after HTTP/1.1\r\n\r\n"); });
  const std::string a = readAll(silent, 8000);
  ::close(silent);
  next.join();
  EXPECT_EQ(statusOf(a), 400);
  EXPECT_EQ(bodyOf(a), "{}");
  EXPECT_EQ(bodyOf(second), "GET|/after|0|127.0.0.1");
}

// One client that trickles its request or takes its answer a little at a
// time holds the single serve thread for a few seconds only; the phone that
// asks next is answered while that client is still connected.
TEST_F(LiveServer, ASlowClientDoesNotHoldTheServer) {
  struct Case {
    const char* name;
    std::string request;
    bool sendSlowly;
  };
  const Case cases[] = {
      {"sends a byte a second", "GET /state HTTP/1.1\r\n\r\n", true},
      {"reads a kilobyte a second", "GET /big HTTP/1.1\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    const int slow = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(slow, 0);
    const int small = 2048;
    ::setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(slow, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    std::atomic<bool> phoneDone{false};
    std::thread trickle([&] {
      // Keeps at it for far longer than the phone may wait.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      size_t sent = 0;
      char buf[1024];
      while (!phoneDone.load() && std::chrono::steady_clock::now() < end) {
        if (c.sendSlowly && sent < c.request.size()) sendRaw(slow, std::string_view(c.request).substr(sent++, 1));
        if (!c.sendSlowly && sent == 0) sent = sendRaw(slow, c.request) ? c.request.size() : 0;
        pollfd p{slow, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && ::recv(slow, buf, sizeof buf, 0) == 0) break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
    // Let the slow client be the one the server serves first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int phone = connectLoopback(port);
    ASSERT_GE(phone, 0);
    sendRaw(phone, "GET /phone HTTP/1.1\r\n\r\n");
    const std::string answer = readAll(phone, 30000);
    ::close(phone);
    phoneDone = true;
    trickle.join();
    ::close(slow);
    EXPECT_EQ(bodyOf(answer), "GET|/phone|0|127.0.0.1") << c.name;
  }
}

// A large answer to a client that keeps reading (here at most about 3 MB a
// second, as a phone on a weak wireless network) is not cut, though it
// takes far longer than the deadline.
TEST_F(LiveServer, ALargeAnswerToAReadingClientArrivesWhole) {
  const std::string a = [&] {
    const int fd = connectLoopback(port);
    sendRaw(fd, "GET /big HTTP/1.1\r\n\r\n");
    std::string out;
    std::vector<char> buf(65536);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
      const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      out.append(buf.data(), static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return out;
  }();
  EXPECT_EQ(statusOf(a), 200);
  EXPECT_EQ(bodyOf(a).size(), 16u << 20);
}

TEST_F(LiveServer, EarlyCloseAndResetLeaveTheServerRunning) {
  for (int i = 0; i < 3; ++i) {
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    sendRaw(fd, "GET /a HTTP/1.1\r\n");
    ::close(fd);
  }
  for (int i = 0; i < 3; ++i) {
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    sendRaw(fd, "GET /a HTTP/1.1\r\n\r\n");
    linger l{1, 0};  // close with RST, before the answer is read
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
  }
  EXPECT_EQ(bodyOf(roundTrip(port, "GET /alive HTTP/1.1\r\n\r\n")), "GET|/alive|0|127.0.0.1");
  EXPECT_TRUE(server.running());
}

TEST(HttpServerPorts, FallsBackPastABusyPortAndReusesItsOwnAfterRestart) {
  const uint16_t base = freePortRange(11);
  ASSERT_NE(base, 0);
  // Another program on the first port: Python's own HTTP server.
  const pid_t py = ::fork();
  if (py == 0) {
    ::execl("/usr/bin/python3", "python3", "-m", "http.server", std::to_string(base).c_str(), "--bind", "0.0.0.0",
            "--directory", "/nonexistent-quorvant", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    const int fd = connectLoopback(base);
    if (fd >= 0) {
      up = true;
      ::close(fd);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_TRUE(up);
  {
    HttpServer s;
    ASSERT_TRUE(s.start(base, echo));
    EXPECT_EQ(s.port(), base + 1);
    // A connection leaves the port in TIME_WAIT; switching off and on keeps it.
    EXPECT_EQ(statusOf(roundTrip(s.port(), "GET / HTTP/1.1\r\n\r\n")), 200);
    s.stop();
    EXPECT_FALSE(s.running());
    ASSERT_TRUE(s.start(base, echo));
    EXPECT_EQ(s.port(), base + 1);
  }
  ::kill(py, SIGTERM);
  ::waitpid(py, nullptr, 0);

  // Ten busy ports: no server, and start says so.
  std::vector<HttpServer> holders(10);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(holders[static_cast<size_t>(i)].start(base + 1 + i, echo));
  HttpServer late;
  const uint16_t first = holders[0].port();
  EXPECT_FALSE(late.start(first, echo));
  EXPECT_FALSE(late.running());
}

}  // namespace
