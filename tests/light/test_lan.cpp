// The LAN requests and datagrams: answer parsing on its own, then real
// requests against Python peers on 127.0.0.1:80 inside a private network
// namespace, and datagrams to a local listener.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScratchDir.h"
#include "light/Lan.h"
#include "light_peers.h"

namespace quor {
namespace {

using namespace std::chrono;

// Status 0 stands for an answer that cannot be read as HTTP at all. Once the status line is read,
// a damaged body still leaves the status and the chunks completed before the damage.
TEST(LanAnswer, StatusBodyAndChunks) {
  struct Case {
    const char* name;
    std::string raw;
    int status;
    std::string body;
  };
  // Chunk sizes are hexadecimal: "a" announces the 10 bytes of "pedia in c", so with "Wiki" the
  // body has 14. In the cut-off case "10" means 16 bytes but only 5 follow, and that chunk adds
  // nothing. Eighteen f digits do not fit in 64 bits; sixteen do, as 2^64 - 1, where adding the
  // size to an offset would wrap round.
  const Case cases[] = {
      {"plain", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", 200, "hi"},
      {"no blank line", "HTTP/1.1 404 Not Found\r\nX: y", 404, ""},
      {"bare status line", "HTTP/1.1 200", 0, ""},
      {"not http", "SSH-2.0-OpenSSH_9.2 and more", 0, ""},
      {"chunks 4, a, 0", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\na\r\npedia in c\r\n0\r\n\r\n",
       200, "Wikipedia in c"},
      {"chunk cut off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n10\r\nshort", 200, "Wiki"},
      {"chunk size of 18 digits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\nabc\r\n",
       200, ""},
      {"chunk size of 16 digits", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\nffffffffffffffff\r\nab",
       200, "abcd"},
      {"chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\n0\r\n\r\n", 200, "abc"},
  };
  for (const Case& c : cases) {
    const lan::Response r = lan::parseResponse(c.raw);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
  }
}

// An empty body leaves out both content headers. With a body, Content-Length counts its bytes:
// {"a":1} has 7.
TEST(LanRequest, TextHasOnlyTheNamedHeaders) {
  EXPECT_EQ(lan::requestText("10.0.0.5", "GET", "/json/info", ""),
            "GET /json/info HTTP/1.1\r\nHost: 10.0.0.5\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(lan::requestText("h", "POST", "/api", "{\"a\":1}"),
            "POST /api HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Type: application/json\r\n"
            "Content-Length: 7\r\n\r\n{\"a\":1}");
  // A space, tab, line break or DEL inside a token could end it early or start a new header line,
  // so one such byte rejects the whole string. The empty string is rejected too.
  for (const char* bad : {"", "/a b", "/a\r\nX: y", "/\x7f", "/\t", "a\nb"}) EXPECT_FALSE(lan::isRequestToken(bad)) << bad;
  EXPECT_TRUE(lan::isRequestToken("/api/user-1/lights/3/state"));
}

TEST(LanDatagram, ListenerReceivesTheExactBytes) {
  const int rx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(rx, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in sa is still zero, so the kernel picks a free one; getsockname then reads it back.
  // A fixed port could collide with another process.
  ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  socklen_t len = sizeof sa;
  getsockname(rx, reinterpret_cast<sockaddr*>(&sa), &len);
  const uint16_t port = ntohs(sa.sin_port);

  // The two senders cover both ways to open: from a host string, and from an address parsed
  // beforehand, which accepts dotted numbers only.
  lan::UdpSender byName, byAddress;
  ASSERT_TRUE(byName.open("127.0.0.1", port));
  const auto addr = lan::parseDottedIpv4("127.0.0.1", port);
  ASSERT_TRUE(addr);
  ASSERT_TRUE(byAddress.open(*addr));
  EXPECT_FALSE(lan::parseDottedIpv4("wled.local", port));
  // A failed open also closes what was open before: byName had a working socket until here. Both
  // sides of the || must be false, and the sender has to be opened again before it can send.
  EXPECT_FALSE(byName.open("", port) || byName.isOpen());
  ASSERT_TRUE(byName.open("127.0.0.1", port));

  const std::vector<uint8_t> a = {2, 2, 255, 0, 7}, b(1471, 0x5a);
  byName.send(a);
  byAddress.send(b);
  // The buffer is larger than either datagram, so recv returns the full length sent; a smaller one
  // would cut the 1471 bytes. Each recv takes one datagram, in the order of the two sends above.
  std::vector<uint8_t> got(2000);
  ASSERT_EQ(recv(rx, got.data(), got.size(), 0), static_cast<ssize_t>(a.size()));
  EXPECT_TRUE(std::equal(a.begin(), a.end(), got.begin()));
  ASSERT_EQ(recv(rx, got.data(), got.size(), 0), static_cast<ssize_t>(b.size()));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), got.begin()));
  byName.close();
  byName.send(a);  // closed: nothing, no crash
  close(rx);
}

// [Private network]

TEST(LanNamespace, PeerTestsPassInAPrivateNetwork) {
  // The filter matches the fixture's tests but not this one, so the inner run does not start a
  // further run.
  test::expectPassInLanNamespace("LanPeer.*");
}

// Outside the namespace SetUp skips before dir_ is set, and TearDown, which runs even then, finds
// it empty and removes nothing. Inside, each test gets its own directory and thus its own log.
class LanPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::insideLanNamespace()) GTEST_SKIP() << "runs inside LanNamespace";
    dir_ = test::makeScratchDir("lan-peer");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string log() const { return (dir_ / "log").string(); }
  // Takes each log line as one connection. A log that does not exist yet counts as 0, because
  // getline fails at once.
  int connections() const {
    std::ifstream in(log());
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  std::string firstRequest() const {
    std::ifstream in(log());
    std::string line;
    std::getline(in, line);
    return line;
  }
  std::filesystem::path dir_;
};

// Returns what the command wrote to standard output, of any length. A command that cannot be
// started gives an empty string, and the exit status is not looked at.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST_F(LanPeer, ChunkedAnswerMatchesCurl) {
  // lan::request takes no port, so the peer has to sit on 80. The PyPeer constructor returns only
  // after the "ready" line or a failure, so the request cannot come before the peer listens.
  test::PyPeer peer({"lan_peer.py", "chunked", "80", log()});
  ASSERT_TRUE(peer.ready());
  const lan::Response r = lan::request("127.0.0.1", "GET", "/json/info", "", 2000);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "Wikipedia in c");
  EXPECT_EQ(r.body.size(), 14u);
  // curl serves as a second decoder, and with --raw it shows that the peer really sent chunks.
  // --noproxy keeps proxy settings in the environment from diverting it. Both calls come after
  // lan::request, so the first log line is still ours.
  EXPECT_EQ(run("curl -s --noproxy '*' http://127.0.0.1/"), r.body);
  EXPECT_EQ(run("curl -s --raw --noproxy '*' http://127.0.0.1/"), "4\r\nWiki\r\na\r\npedia in c\r\n0\r\n\r\n");
  // What went out: the request line, Host, Connection and the blank line.
  EXPECT_EQ(firstRequest(), "\"GET /json/info HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\nConnection: close\\r\\n\\r\\n\"");
}

TEST_F(LanPeer, OddAnswers) {
  struct Case {
    const char* mode;
    int status;
    std::string body;
  };
  const Case cases[] = {{"noblank", 204, ""}, {"status12", 0, ""}, {"hugechunk", 200, ""}};
  for (const Case& c : cases) {
    // Declared inside the loop so that the destructor ends and reaps this peer before the next one
    // needs port 80.
    test::PyPeer peer({"lan_peer.py", c.mode, "80", log()});
    ASSERT_TRUE(peer.ready()) << c.mode;
    const lan::Response r = lan::request("127.0.0.1", "PUT", "/x", "{}", 2000);
    EXPECT_EQ(r.status, c.status) << c.mode;
    EXPECT_EQ(r.body, c.body) << c.mode;
  }
}

TEST_F(LanPeer, AnswerCutAtOneMebibyte) {
  test::PyPeer peer({"lan_peer.py", "big", "80", log()});
  ASSERT_TRUE(peer.ready());
  const lan::Response r = lan::request("127.0.0.1", "GET", "/big", "", 5000);
  EXPECT_EQ(r.status, 200);
  // The limit counts the header as well as the body, so its 44 bytes are added back. The body may
  // therefore hold 1048532 to 1052627 of the 1200000 bytes announced.
  const size_t head = std::string("HTTP/1.1 200 OK\r\nContent-Length: 1200000\r\n\r\n").size();
  EXPECT_GE(r.body.size() + head, 1048576u);
  EXPECT_LT(r.body.size() + head, 1048576u + 4096u);
  EXPECT_EQ(r.body.find_first_not_of('x'), std::string::npos);
}

TEST_F(LanPeer, SilentRefusedUnresolvableAndForgedRequests) {
  {
    // The inner scope ends this peer before the next request, which needs port 80 without a
    // listener.
    test::PyPeer peer({"lan_peer.py", "silent", "80", log()});
    ASSERT_TRUE(peer.ready());
    const auto t0 = steady_clock::now();
    const lan::Response r = lan::request("127.0.0.1", "GET", "/", "", 400);
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(steady_clock::now() - t0, milliseconds(400)) << "gave up before the deadline";
  }
  // Nothing listens any more: refused at once, long before the deadline.
  auto t0 = steady_clock::now();
  EXPECT_EQ(lan::request("127.0.0.1", "GET", "/", "", 20000).status, 0);
  // Half the 20 s deadline is the dividing line: a request that merely ran out of time would also
  // return status 0, but only after 20 s.
  EXPECT_LT(steady_clock::now() - t0, seconds(10));
  t0 = steady_clock::now();
  EXPECT_EQ(lan::request("no-such-device.invalid", "GET", "/", "", 20000).status, 0);
  EXPECT_LT(steady_clock::now() - t0, seconds(10));

  // A control byte in the path, method or host never reaches the device.
  std::filesystem::remove(log());
  // The silent peer was given the same log path, so the file is removed first and the counts below
  // belong to this peer alone.
  test::PyPeer peer({"lan_peer.py", "ok", "80", log()});
  ASSERT_TRUE(peer.ready());
  EXPECT_EQ(lan::request("127.0.0.1", "GET", "/a\r\nX-Evil: 1", "", 2000).status, 0);
  EXPECT_EQ(lan::request("127.0.0.1", "GET\r\n", "/a", "", 2000).status, 0);
  EXPECT_EQ(lan::request("127.0.0.1 x", "GET", "/a", "", 2000).status, 0);
  // Status 0 alone could also mean a failed exchange; the empty log shows that none of the three
  // got as far as a connection. The valid request that follows proves that this peer does log.
  EXPECT_EQ(connections(), 0);
  const lan::Response ok = lan::request("127.0.0.1", "POST", "/json/state", "{\"on\":true}", 2000);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "ok");
  EXPECT_EQ(connections(), 1);
  // The log holds the request as a quoted string with line breaks and quotes escaped, so the text
  // searched for contains backslashes. {"on":true} is 11 bytes long.
  EXPECT_NE(firstRequest().find("Content-Type: application/json\\r\\nContent-Length: 11\\r\\n\\r\\n{\\\"on\\\":true}"),
            std::string::npos)
      << firstRequest();
}

}  // namespace
}  // namespace quor
