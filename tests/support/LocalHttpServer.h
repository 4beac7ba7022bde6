// A small real HTTP/1.1 server on 127.0.0.1 for tests of anything that talks
// HTTP. Each connection runs the test's handler on its own thread; the handler
// writes the answer itself, so it can answer normally, slowly, wrongly, in
// pieces, or never. LocalTlsFront puts TLS with a certificate made in the test
// run (openssl) in front of such a server.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quor::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequestSeen {
  std::string method;
  std::string target;  // path and query as sent
  std::string version;
  HeaderList headers;  // in arrival order, names as sent
  std::string body;    // by Content-Length

  // The first header of that name (any letter case); empty when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

class LocalHttpServer;

// One accepted connection, handed to the handler.
class HttpConnection {
 public:
  // Raw bytes; false when the client is gone or the server stops.
  bool write(std::string_view bytes);
  // A whole answer: status line, the headers, Content-Length, the body.
  bool respond(int status, std::string_view body, const HeaderList& headers = {});
  // Sleeps up to `ms`, returning early (false) when the server stops.
  bool pause(int ms);
  // Blocks until the client closes the connection (true) or the server
  // stops (false); what the client sends meanwhile is dropped.
  bool waitForClose();
  // No further request is read on this connection after the handler.
  void close() { closeAfter_ = true; }

 private:
  friend class LocalHttpServer;
  HttpConnection(LocalHttpServer& server, int fd) : server_(server), fd_(fd) {}
  LocalHttpServer& server_;
  int fd_;
  bool closeAfter_ = false;
};

class LocalHttpServer {
 public:
  using Handler = std::function<void(const HttpRequestSeen&, HttpConnection&)>;

  // Listens on 127.0.0.1 at a port the system picks. ok() tells whether it does.
  explicit LocalHttpServer(Handler handler);
  ~LocalHttpServer();  // stops every connection and joins the threads
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  bool ok() const { return listenFd_ >= 0; }
  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" + path.
  std::string url(std::string_view path = "/") const;

  std::vector<HttpRequestSeen> requests() const;
  // Waits until at least n requests arrived; false when that takes more than
  // about ten seconds (a safety bound, not a measurement).
  bool waitForRequests(size_t n) const;
  // Waits until every connection so far has been closed by its client.
  bool waitForAllClosed() const;

 private:
  friend class HttpConnection;
  void acceptLoop();
  void serve(int fd);
  bool readRequest(int fd, std::string& buffer, HttpRequestSeen& out);

  Handler handler_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<HttpRequestSeen> requests_;
  std::vector<int> openFds_;
  std::list<std::thread> connections_;
  std::thread acceptThread_;
};

struct TestCertificates {
  std::filesystem::path caFile;    // the test CA, to trust in the client
  std::filesystem::path certFile;  // server certificate for 127.0.0.1 and localhost
  std::filesystem::path keyFile;
  std::filesystem::path dir;  // the folder holding them
  std::string error;  // empty when all three were made
};

// Makes a fresh CA and a server certificate signed by it, in a new private
// folder (under QUOR_TEST_ROOT when set).
TestCertificates makeTestCertificates();

// TLS in front of a plain LocalHttpServer: a small Python (/usr/bin/python3)
// relay that terminates TLS with the given certificate and forwards the bytes.
class LocalTlsFront {
 public:
  LocalTlsFront(uint16_t backendPort, const TestCertificates& certs);
  ~LocalTlsFront();
  LocalTlsFront(const LocalTlsFront&) = delete;
  LocalTlsFront& operator=(const LocalTlsFront&) = delete;

  bool ok() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  // "https://127.0.0.1:PORT" + path.
  std::string url(std::string_view path = "/") const;

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace quor::test
