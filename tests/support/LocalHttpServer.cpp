// [SECTION] Requests seen
// [SECTION] Connection
// [SECTION] Server: accept, read requests, serve
// [SECTION] Test certificates
// [SECTION] TLS front
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ScratchDir.h"
#include "app/base/TextUtil.h"

extern char** environ;

namespace quor::test {

namespace {

// Longest time a polling loop waits before it looks at stopping_ again.
constexpr int kPollMs = 20;
// Checked before each further read while the blank line is still missing, so the buffer can pass
// it by up to one chunk.
constexpr size_t kMaxHead = 64 * 1024;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Other codes still get a well-formed status line: 503 is sent as "503 Status".
    default: return "Status";
  }
}

}  // namespace

// [SECTION] Requests seen

std::string HttpRequestSeen::header(std::string_view name) const {
  // An absent header and one with an empty value both give an empty string; hasHeader tells them
  // apart.
  for (const auto& [n, v] : headers)
    if (equalsNoCase(n, name)) return v;
  return {};
}

bool HttpRequestSeen::hasHeader(std::string_view name) const {
  for (const auto& h : headers)
    if (equalsNoCase(h.first, name)) return true;
  return false;
}

// [SECTION] Connection

bool HttpConnection::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (server_.stopping_) return false;
    // send may take only part of the data, so the loop goes on with the rest: if 65536 of 100000
    // bytes are taken, 34464 remain. MSG_NOSIGNAL turns a closed peer into an error return instead
    // of SIGPIPE.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool HttpConnection::respond(int status, std::string_view body, const HeaderList& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  for (const auto& [n, v] : headers) head += n + ": " + v + "\r\n";
  // Added on each call, so `headers` should not bring a Content-Length of its own. The connection
  // stays open for a next request unless the handler calls close().
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return write(head) && write(body);
}

bool HttpConnection::pause(int ms) {
  std::unique_lock lock(server_.mutex_);
  // changed_ is also notified for new requests and closed connections; the predicate makes those
  // wake-ups go back to waiting, so only stopping ends the pause early.
  return !server_.changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return server_.stopping_.load(); });
}

bool HttpConnection::waitForClose() {
  char scratch[4096];
  while (!server_.stopping_) {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, kPollMs);
    if (r < 0 && errno != EINTR) return true;
    if (r <= 0) continue;
    // Reading is what reveals the close: recv gives 0 at the end of the stream. Other data is
    // thrown away.
    ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
    if (n <= 0) return true;
  }
  return false;
}

// [SECTION] Server: accept, read requests, serve

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
  // The client under test may write to a socket this server just closed.
  ::signal(SIGPIPE, SIG_IGN);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname below reads the chosen port back.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return;
  }
  // Set only once the socket listens, so ok() stays false after any failure above. The thread
  // starts last because acceptLoop reads listenFd_.
  listenFd_ = fd;
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
  {
    // Setting stopping_ under the mutex keeps waiters on changed_ from missing the wake-up. It
    // also leaves acceptLoop two cases: its socket is already in openFds_ and is shut down here,
    // or it sees stopping_ and closes the socket itself.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // shutdown wakes threads blocked in send or recv; closing the descriptor is left to serve.
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  // The accept thread goes first: after that connections_ cannot grow and can be walked without
  // the mutex. The mutex must not be held while joining, since serve takes it to finish. A handler
  // that does not return blocks the loop below.
  if (acceptThread_.joinable()) acceptThread_.join();
  for (std::thread& t : connections_) t.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

std::string LocalHttpServer::url(std::string_view path) const {
  // The path is appended as it is, so it has to bring its own leading slash.
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequestSeen> LocalHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LocalHttpServer::waitForRequests(size_t n) const {
  std::unique_lock lock(mutex_);
  // Counts all requests since the start, as requests_ only grows. If n have already arrived, it
  // returns at once.
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= n; });
}

bool LocalHttpServer::waitForAllClosed() const {
  std::unique_lock lock(mutex_);
  // Looks at accepted connections only, so with none accepted yet it is true at once. A connection
  // leaves openFds_ when serve ends, which also happens after a handler calls close().
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return openFds_.empty(); });
}

void LocalHttpServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      break;
    }
    // The descriptor is entered before its thread starts, under the mutex that serve needs to
    // remove it, so the removal cannot come first. Finished threads stay in connections_ until the
    // destructor joins them.
    openFds_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

// Reads one request. `buffer` belongs to the connection and keeps bytes that arrived beyond this
// request, so the next call starts with them.
bool LocalHttpServer::readRequest(int fd, std::string& buffer, HttpRequestSeen& out) {
  // Appends what one recv delivers; false when the client closed, the socket failed or the server
  // stops.
  auto fill = [&]() -> bool {
    char chunk[16384];
    while (!stopping_) {
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, kPollMs);
      if (r < 0 && errno != EINTR) return false;
      if (r <= 0) continue;
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
      return true;
    }
    return false;
  };
  size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHead || !fill()) return false;
  }
  // This view points into buffer, so everything needed from it must be copied out before the erase
  // below.
  std::string_view head(buffer.data(), end);
  size_t lineEnd = head.find("\r\n");
  std::string_view first = head.substr(0, lineEnd);
  // The first and last space split the line: in "GET /a?b=1 HTTP/1.1" they are at 3 and 10, so the
  // target is the 6 characters from 4. A line with fewer than two spaces is refused.
  size_t s1 = first.find(' '), s2 = first.rfind(' ');
  if (s1 == std::string_view::npos || s2 == s1) return false;
  out.method = first.substr(0, s1);
  out.target = first.substr(s1 + 1, s2 - s1 - 1);
  out.version = first.substr(s2 + 1);
  while (lineEnd != std::string_view::npos) {
    size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    // The head ends before the blank line, so its last header has no line break after it and runs
    // to the end of the view.
    std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
    // Only the first colon separates, so "Host: localhost:80" keeps "localhost:80" as its value.
    // Lines without a colon are skipped.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    out.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  buffer.erase(0, end + 4);
  // Without a Content-Length the text is empty, strtoull gives 0 and the body is empty.
  size_t length = std::strtoull(out.header("Content-Length").c_str(), nullptr, 10);
  while (buffer.size() < length)
    if (!fill()) return false;
  // With length 4 and "abcdef" in the buffer, the body is "abcd" and "ef" stays for the next
  // request.
  out.body = buffer.substr(0, length);
  buffer.erase(0, length);
  return true;
}

void LocalHttpServer::serve(int fd) {
  std::string buffer;
  HttpConnection conn(*this, fd);
  while (!stopping_ && !conn.closeAfter_) {
    HttpRequestSeen request;
    if (!readRequest(fd, buffer, request)) break;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so waitForRequests can return while the answer is still
      // being written.
      requests_.push_back(request);
    }
    changed_.notify_all();
    handler_(request, conn);
  }
  {
    // Closing and removing happen under one lock. Otherwise the destructor could call shutdown on
    // a number that the system has already given to another descriptor.
    std::lock_guard lock(mutex_);
    ::close(fd);
    std::erase(openFds_, fd);
  }
  changed_.notify_all();
}

// [SECTION] Test certificates

namespace {

// For the shell commands below; holds for paths without a single quote in them.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace

TestCertificates makeTestCertificates() {
  TestCertificates c;
  c.dir = makeScratchDir("quor-certs");
  if (c.dir.empty()) {
    c.error = "no scratch folder";
    return c;
  }
  // The paths are filled in before the files exist, so callers have to look at `error` rather than
  // at these.
  c.caFile = c.dir / "ca.crt";
  c.certFile = c.dir / "server.crt";
  c.keyFile = c.dir / "server.key";
  const auto caKey = c.dir / "ca.key", csr = c.dir / "server.csr", ext = c.dir / "server.ext";
  {
    FILE* f = std::fopen(ext.c_str(), "w");
    if (!f) {
      c.error = "cannot write " + ext.string();
      return c;
    }
    // Clients that connect by address compare it with the IP entry of subjectAltName, and those
    // using localhost with the DNS entry.
    std::fputs("basicConstraints=critical,CA:FALSE\n"
               "keyUsage=critical,digitalSignature,keyEncipherment\n"
               "extendedKeyUsage=serverAuth\n"
               "subjectAltName=IP:127.0.0.1,DNS:localhost\n",
               f);
    std::fclose(f);
  }
  // -nodes leaves the keys unencrypted, so openssl does not stop to ask for a passphrase.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // The order matters: the CA key and certificate, then the server key with its signing request,
  // then the certificate signed from both.
  const std::string commands[] = {
      "openssl req -x509" + ec + " -days 2 -subj '/CN=Quorvant Test CA' -keyout " + quoted(caKey) + " -out " +
          quoted(c.caFile) +
          " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign",
      "openssl req" + ec + " -subj '/CN=127.0.0.1' -keyout " + quoted(c.keyFile) + " -out " + quoted(csr),
      "openssl x509 -req -in " + quoted(csr) + " -CA " + quoted(c.caFile) + " -CAkey " + quoted(caKey) +
          " -CAcreateserial -days 2 -extfile " + quoted(ext) + " -out " + quoted(c.certFile),
  };
  for (const std::string& cmd : commands) {
    // A missing openssl also ends here, because the shell then returns a non-zero status.
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) {
      c.error = "failed: " + cmd;
      return c;
    }
  }
  return c;
}

// [SECTION] TLS front

namespace {

// One thread per client; each relays both ways with non-blocking sockets in
// one select loop (an SSL socket must not be read and written from two
// threads at once). The chosen port goes to standard output.
const char* const kRelayScript = R"PY(
import select, socket, ssl, sys, threading

backend = int(sys.argv[1])
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[2], sys.argv[3])
ctx.set_alpn_protocols(["http/1.1"])
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(64)
print(listener.getsockname()[1], flush=True)

AGAIN = (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError, InterruptedError)

def relay(tls, plain):
    tls.setblocking(False)
    plain.setblocking(False)
    up, down = b"", b""
    client_open = backend_open = True
    while True:
        if not backend_open and not down:
            break
        if not client_open and not up:
            break
        rl = []
        if client_open and len(up) < (1 << 20):
            rl.append(tls)
        if backend_open and len(down) < (1 << 20):
            rl.append(plain)
        wl = ([plain] if up else []) + ([tls] if down else [])
        if tls in rl and tls.pending():
            readable, writable = [tls], []
        else:
            readable, writable, _ = select.select(rl, wl, [], 0.5)
        for s in readable:
            try:
                data = s.recv(65536)
            except AGAIN:
                continue
            except (OSError, ssl.SSLError):
                data = b""
            if s is tls:
                if data:
                    up += data
                else:
                    client_open = False
            elif data:
                down += data
            else:
                backend_open = False
        for s in writable:
            try:
                n = s.send(up if s is plain else down)
            except AGAIN:
                continue
            except (OSError, ssl.SSLError):
                return
            if s is plain:
                up = up[n:]
            else:
                down = down[n:]
    try:
        tls.setblocking(True)
        tls.settimeout(1)
        tls.unwrap()
    except (OSError, ssl.SSLError, ValueError):
        pass

def serve(raw):
    try:
        raw.settimeout(10)
        tls = ctx.wrap_socket(raw, server_side=True)
    except (OSError, ssl.SSLError):
        raw.close()
        return
    try:
        plain = socket.create_connection(("127.0.0.1", backend))
    except OSError:
        tls.close()
        return
    try:
        relay(tls, plain)
    finally:
        plain.close()
        tls.close()

while True:
    client, _ = listener.accept()
    threading.Thread(target=serve, args=(client,), daemon=True).start()
)PY";

}  // namespace

LocalTlsFront::LocalTlsFront(uint16_t backendPort, const TestCertificates& certs) {
  // On this and the other early returns port_ stays 0, so ok() is false.
  if (!certs.error.empty()) return;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends close by themselves when Python starts; the copy on standard output does not
  // inherit that flag and stays open.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // Named variables, because argv holds pointers into them until the spawn call is done.
  std::string port = std::to_string(backendPort), cert = certs.certFile.string(), key = certs.keyFile.string();
  // With -c, sys.argv[0] is "-c" itself, so the script finds the port, certificate and key at 1, 2
  // and 3.
  const char* argv[] = {"/usr/bin/python3", "-c", kRelayScript, port.c_str(), cert.c_str(), key.c_str(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return;
  }
  // Stored before the port is known, so the destructor ends and reaps the relay even when no port
  // arrives.
  pid_ = pid;
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The script prints its port after listen(), so a client can connect once the line is here. The
  // parent's write end is closed by now, so a relay that exits early ends the loop at read instead
  // of using up the ten seconds.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[64];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  // atoi stops at the line break: "43817\n" gives 43817. Empty text gives 0, which the range check
  // rejects.
  int value = std::atoi(line.c_str());
  if (value > 0 && value < 65536) port_ = static_cast<uint16_t>(value);
}

LocalTlsFront::~LocalTlsFront() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // waitpid collects the ended relay, so no zombie process remains.
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string LocalTlsFront::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace quor::test
