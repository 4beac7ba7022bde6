// The HTTP client against real servers on 127.0.0.1: what goes out, what the
// head callback sees, redirects, caps, idle limits, broken bodies, stops and
// cancellation, SHOUTcast answers and TLS.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "app/base/Version.h"
#include "http/Http.h"
#include "http/RequestSpacing.h"

namespace http = quor::http;
using quor::test::HeaderList;
using quor::test::HttpConnection;
using quor::test::HttpRequestSeen;
using quor::test::LocalHttpServer;

namespace {

// Default for requests that are not to be cancelled. It has static lifetime because run and
// perform take the flag by reference.
const std::atomic<bool> kNoCancel{false};

// An empty error stands for success as well as for a quiet stop, so tests also look at the
// counters: heads shows how many answers reached the head callback, chunks how often the body
// callback ran.
struct Outcome {
  std::string error;
  int heads = 0;
  http::ResponseInfo head;
  std::string body;
  int chunks = 0;
};

// Runs perform and records what the callbacks saw. `onChunk` may stop the
// transfer (false) or act on the cancel flag.
Outcome run(const http::Request& r, const std::atomic<bool>& cancel = kNoCancel,
            const std::function<bool(Outcome&)>& onChunk = {}, bool readBody = true) {
  Outcome o;
  o.error = http::perform(
      r,
      [&](const http::ResponseInfo& info) {
        ++o.heads;
        o.head = info;
        return readBody;
      },
      [&](const char* data, size_t size) {
        // Data and counter are updated before onChunk is asked, so the hook sees the current
        // piece, and a piece that makes it stop or throw is still counted.
        o.body.append(data, size);
        ++o.chunks;
        return onChunk ? onChunk(o) : true;
      },
      cancel);
  return o;
}

// The method stays at the default of Request, which arrives at the server as GET. The time-out is
// in seconds.
http::Request get(const std::string& url, int receiveTimeout = 15) {
  http::Request r;
  r.url = url;
  r.receiveTimeout = receiveTimeout;
  return r;
}

// Frames data as one HTTP/1.1 chunk: length in hex, CRLF, data, CRLF. "first" is sent with size 5,
// 1000 bytes with size 3e8. Empty data would produce the zero chunk that ends the body, so callers
// pass at least one byte.
std::string chunk(std::string_view data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

// Head without a body. With chunked encoding the client can tell a finished body, closed by a zero
// chunk, from one that was cut off.
const char* const kChunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nTransfer-Encoding: chunked\r\n\r\n";

// Searching backwards from position 0 can match at the start alone, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Requests to one service from several threads get turns at least the
// spacing apart; a cancelled wait gives its turn up at once.
TEST(RequestSpacing, TurnsKeepTheirDistanceAndCancelEndsTheWait) {
  using Clock = std::chrono::steady_clock;
  quor::http::RequestSpacing spacing{std::chrono::milliseconds(200)};
  const std::atomic<bool> never{false};
  std::mutex m;
  std::vector<Clock::time_point> turns;
  std::vector<std::thread> threads;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      ASSERT_TRUE(spacing.waitTurn(never));
      std::lock_guard lock(m);
      // The time is taken after the wait and under the lock, so scheduling can make a turn look
      // later but not earlier. That is why the check below has a lower bound and no upper one.
      turns.push_back(Clock::now());
    });
  for (std::thread& t : threads) t.join();
  // The threads append in whatever order they get the lock, so the k-th entry is the k-th turn
  // only after sorting.
  std::sort(turns.begin(), turns.end());
  // Each turn comes no earlier than its slot, so the k-th is k spacings in.
  for (size_t k = 0; k < turns.size(); ++k) EXPECT_GE(turns[k] - start, std::chrono::milliseconds(200) * k) << k;
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(spacing.waitTurn(cancel));
}

TEST(HttpClient, SendsTheRequestAsGiven) {
  LocalHttpServer server([](const HttpRequestSeen&, HttpConnection& c) { c.respond(200, "ok"); });
  ASSERT_TRUE(server.ok());

  http::Request post;
  post.url = server.url("/a?b=1");
  post.method = "POST";
  post.body = "{\"k\":1}";
  // The header with an empty value is a special case: libcurl takes a plain "Name:" line as an
  // order to remove that header, so sending it empty needs another form.
  post.headers = {{"X-First", "1"}, {"Content-Type", "application/json"}, {"X-Second", "2"}, {"X-Empty", ""}};
  http::Request put;
  put.url = server.url("/bin");
  put.method = "PUT";
  // The explicit length is needed because the text starts with a zero byte: six bytes, namely 0,
  // 1, 255 and "raw". Without it the string would be empty.
  put.body = std::string("\0\x01\xFFraw", 6);
  http::Request del = get(server.url("/item/7"));
  del.method = "DELETE";
  http::Request plain = get(server.url(""));  // no path at all

  // The requests run one after another, so the server's list has the same order and can be checked
  // by index.
  for (const http::Request* r : {&post, &put, &del, &plain}) EXPECT_EQ(run(*r).error, "") << r->method;
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);

  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/a?b=1");
  EXPECT_EQ(seen[0].body, post.body);
  EXPECT_EQ(seen[0].header("User-Agent"), http::kUserAgent);
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_TRUE(seen[0].hasHeader("X-Empty"));
  // libcurl can add "Expect: 100-continue" to uploads by itself, which would make the client wait
  // for an interim answer before sending the body.
  EXPECT_FALSE(seen[0].hasHeader("Expect"));
  std::vector<std::string> custom;
  for (const auto& [name, value] : seen[0].headers)
    if (startsWith(name, "X-")) custom.push_back(name);
  EXPECT_EQ(custom, (std::vector<std::string>{"X-First", "X-Second", "X-Empty"}));

  // The body goes out unchanged and without a content type the caller did not give.
  EXPECT_EQ(seen[1].method, "PUT");
  EXPECT_EQ(seen[1].body, put.body);
  EXPECT_FALSE(seen[1].hasHeader("Content-Type"));

  EXPECT_EQ(seen[2].method, "DELETE");
  EXPECT_EQ(seen[2].target, "/item/7");

  // No header list, no body: nothing but what HTTP itself needs.
  EXPECT_EQ(seen[3].method, "GET");
  EXPECT_EQ(seen[3].target, "/");
  EXPECT_FALSE(seen[3].hasHeader("Accept"));
  EXPECT_FALSE(seen[3].hasHeader("Content-Length"));
  EXPECT_EQ(std::string(http::kUserAgent).rfind("Quorvant/" QUOR_VERSION " ( https://", 0), 0u);
}

TEST(HttpClient, EncodesBlanksAndNonAsciiInAddresses) {
  LocalHttpServer server([](const HttpRequestSeen&, HttpConnection& c) { c.respond(200, "ok"); });
  EXPECT_EQ(run(get(server.url("/Sender Liste/M\xC3\xBCnchen.m3u?x=%20y"))).error, "");
  ASSERT_EQ(server.requests().size(), 1u);
  // The blank becomes %20 and the two UTF-8 bytes of the umlaut become %c3%bc. The %20 already in
  // the query stays as it is and does not turn into %2520.
  EXPECT_EQ(server.requests()[0].target, "/Sender%20Liste/M%c3%bcnchen.m3u?x=%20y");
}

TEST(HttpClient, ReadsTheResponseHead) {
  struct Case {
    HeaderList headers;
    int status;
    http::ResponseInfo expected;
  };
  // The rows cover the conversions: content types become lower case, and a name that is not valid
  // UTF-8 is read as Latin-1, so the byte C4 becomes C3 84. A metaint is read up to the first
  // non-digit, so " 8192xyz" gives 8192, "abc" gives 0, and a value too large for 32 bits stops at
  // 2147483647.
  const std::vector<Case> cases = {
      {{{"Content-Type", "Audio/MPEG"}, {"icy-metaint", "16000"}, {"icy-name", "Radio \xC3\x84"}},
       200,
       {200, "audio/mpeg", "Radio \xC3\x84", 16000}},
      {{}, 200, {200, "", "", 0}},
      {{{"ICY-METAINT", "abc"}, {"Icy-Name", "Radio \xC4"}}, 201, {201, "", "Radio \xC3\x84", 0}},
      {{{"icy-metaint", " 8192xyz"}, {"Content-Type", "Text/HTML; Charset=UTF-8"}},
       404,
       {404, "text/html; charset=utf-8", "", 8192}},
      {{{"icy-metaint", "99999999999"}}, 500, {500, "", "", 2147483647}},
  };
  size_t index = 0;
  LocalHttpServer server([&](const HttpRequestSeen& req, HttpConnection& c) {
    // The path carries the row number, so "/3" answers with row 3. The handler reads the table by
    // reference, which works because the table is declared before the server and so outlives it.
    const Case& k = cases[std::stoul(req.target.substr(1))];
    c.respond(k.status, "body", k.headers);
  });
  for (const Case& k : cases) {
    Outcome o = run(get(server.url("/" + std::to_string(index++))));
    EXPECT_EQ(o.error, "");
    ASSERT_EQ(o.heads, 1);
    EXPECT_EQ(o.head.status, k.expected.status);
    EXPECT_EQ(o.head.contentType, k.expected.contentType);
    EXPECT_EQ(o.head.icyName, k.expected.icyName);
    EXPECT_EQ(o.head.icyMetaint, k.expected.icyMetaint);
    EXPECT_EQ(o.body, "body");
  }
}

TEST(HttpClient, ReadsShoutcastIcyAnswers) {
  LocalHttpServer server([](const HttpRequestSeen&, HttpConnection& c) {
    // The status line says ICY where HTTP/1.x would stand, and no length is given. The close after
    // the data is therefore the regular end of this body and must not be reported as a break.
    c.write(
        "ICY 200 OK\r\nicy-name: Test FM\r\nicy-metaint: 8192\r\ncontent-type: audio/mpeg\r\nicy-br: 128\r\n\r\n");
    c.write(std::string(20000, 'm'));
    c.close();
  });
  Outcome o = run(get(server.url("/stream")));
  EXPECT_EQ(o.error, "");
  ASSERT_EQ(o.heads, 1);
  EXPECT_EQ(o.head.status, 200);
  EXPECT_EQ(o.head.icyName, "Test FM");
  EXPECT_EQ(o.head.icyMetaint, 8192);
  EXPECT_EQ(o.head.contentType, "audio/mpeg");
  EXPECT_EQ(o.body, std::string(20000, 'm'));
}

TEST(HttpClient, FollowsRedirectsBetweenHttpAddresses) {
  LocalHttpServer other([](const HttpRequestSeen&, HttpConnection& c) { c.respond(200, "done elsewhere"); });
  LocalHttpServer server([&](const HttpRequestSeen& req, HttpConnection& c) {
    // The chain crosses servers: /start leads to /next here, and /next to /final on the other
    // server. The fallback branch echoes method and target, which reveals how a redirected request
    // arrived.
    if (req.target == "/start") c.respond(302, "moved", {{"Location", "/next"}});
    else if (req.target == "/next") c.respond(301, "", {{"Location", other.url("/final")}});
    else if (req.target == "/form") c.respond(303, "", {{"Location", "/result"}});
    else c.respond(200, req.method + " " + req.target);
  });
  std::string body;
  EXPECT_EQ(http::fetch(server.url("/start"), body, 1000, kNoCancel), "");
  EXPECT_EQ(body, "done elsewhere");

  // The head callback sees only the final answer.
  Outcome o = run(get(server.url("/start")));
  EXPECT_EQ(o.heads, 1);
  EXPECT_EQ(o.head.status, 200);

  http::Request post = get(server.url("/form"));
  post.method = "POST";
  post.body = "a=1";
  int32_t status = 0;
  EXPECT_EQ(http::send(post, status, body, 1000, kNoCancel), "");
  EXPECT_EQ(status, 200);
  // A 303 asks for the result with GET, so the POST must not be repeated at the new address.
  EXPECT_EQ(body, "GET /result");
}

TEST(HttpClient, RefusesRedirectsToOtherSchemes) {
  const std::vector<std::string> targets = {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/",
                                            "dict://127.0.0.1/d"};
  LocalHttpServer server([&](const HttpRequestSeen& req, HttpConnection& c) {
    c.respond(302, "", {{"Location", targets[std::stoul(req.target.substr(1))]}});
  });
  for (size_t i = 0; i < targets.size(); ++i) {
    Outcome o = run(get(server.url("/" + std::to_string(i))));
    EXPECT_TRUE(startsWith(o.error, "Verbindung fehlgeschlagen (curl-Fehler ")) << targets[i] << ": " << o.error;
    // The 302 itself arrived, yet the head callback is not called for it, so a caller cannot
    // mistake the refused redirect for an answer.
    EXPECT_EQ(o.heads, 0) << targets[i];
    EXPECT_EQ(o.body, "") << targets[i];
  }
}

TEST(HttpClient, FetchAndSendKeepTheSizeCap) {
  const std::string big(100000, 'x');
  LocalHttpServer server([&](const HttpRequestSeen& req, HttpConnection& c) {
    if (req.target == "/missing") c.respond(404, "not here");
    else c.respond(200, big);
  });
  std::string body;
  // The cap is inclusive: a body of exactly 100000 bytes passes, while the same body with a cap of
  // 99999 fails below.
  EXPECT_EQ(http::fetch(server.url("/big"), body, big.size(), kNoCancel), "");
  EXPECT_EQ(body, big);
  EXPECT_EQ(server.requests().back().header("Accept"), "application/json, audio/x-mpegurl, audio/x-scpls, */*");

  EXPECT_EQ(http::fetch(server.url("/big"), body, big.size() - 1, kNoCancel), "Antwort zu groß");
  EXPECT_LT(body.size(), big.size());
  EXPECT_EQ(body, big.substr(0, body.size()));  // the chunks before the one that overflowed

  // fetch reads 2xx bodies only; send reads every body and hands back the status.
  EXPECT_EQ(http::fetch(server.url("/missing"), body, 1000, kNoCancel), "");
  // The string still held part of the large body from the call before, so this also shows that
  // fetch does not leave old content in place.
  EXPECT_EQ(body, "");
  int32_t status = 0;
  EXPECT_EQ(http::send(get(server.url("/missing")), status, body, 1000, kNoCancel), "");
  EXPECT_EQ(status, 404);
  EXPECT_EQ(body, "not here");
  EXPECT_EQ(http::send(get(server.url("/big")), status, body, 10, kNoCancel), "Antwort zu groß");
  // The status is known from the head, before the body runs over the cap, and is handed back
  // despite the error.
  EXPECT_EQ(status, 200);
}

TEST(HttpClient, AStreamThatKeepsSendingOutlastsTheReceiveTimeout) {
  // Sixteen pieces 150 ms apart: longer in all than the two-second idle
  // limit, never silent for anywhere near as long.
  LocalHttpServer server([](const HttpRequestSeen&, HttpConnection& c) {
    c.write(kChunkedHead);
    for (int i = 0; i < 16; ++i) {
      // Both calls report when the client has gone, and the handler then stops instead of sending
      // the remaining pieces.
      if (!c.pause(150) || !c.write(chunk(std::string(1000, static_cast<char>('a' + i))))) return;
    }
    c.write("0\r\n\r\n");
  });
  // 16 x 150 ms is 2.4 s, beyond the limit of 2 s. A limit on the total time would fail here; one
  // on silence does not. The last piece is 'a' + 15, which is 'p'.
  Outcome o = run(get(server.url("/live"), 2));
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.body.size(), 16000u);
  EXPECT_EQ(o.body.back(), 'p');
}

TEST(HttpClient, SilenceLongerThanTheReceiveTimeoutEndsTheRequest) {
  LocalHttpServer server([](const HttpRequestSeen& req, HttpConnection& c) {
    if (req.target == "/stall") {
      c.write(kChunkedHead);
      c.write(chunk("first"));
    }
    c.waitForClose();  // and never another byte
  });
  Outcome silent = run(get(server.url("/never"), 1));
  // libcurl's code 28 is a time-out in both cases. The wording depends on progress:
  // "fehlgeschlagen" before a head has arrived, "abgebrochen" once the body has begun.
  EXPECT_EQ(silent.error, "Verbindung fehlgeschlagen (curl-Fehler 28)");
  EXPECT_EQ(silent.heads, 0);

  Outcome stalled = run(get(server.url("/stall"), 1));
  EXPECT_EQ(stalled.error, "Verbindung abgebrochen (curl-Fehler 28)");
  EXPECT_EQ(stalled.head.status, 200);
  EXPECT_EQ(stalled.body, "first");
}

TEST(HttpClient, TruncatedBodiesAreReportedWithWhatArrived) {
  LocalHttpServer server([](const HttpRequestSeen& req, HttpConnection& c) {
    if (req.target == "/chunked") {
      c.write(kChunkedHead);
      c.write(chunk("part one"));  // no closing chunk
    } else {
      // Ten bytes of the announced 1000. Like the missing zero chunk in the other branch, this
      // ends as libcurl's code 18, a partial transfer.
      c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly ten b");
    }
    c.close();
  });
  for (const char* path : {"/chunked", "/length"}) {
    Outcome o = run(get(server.url(path)));
    EXPECT_EQ(o.error, "Verbindung abgebrochen (curl-Fehler 18)") << path;
    EXPECT_EQ(o.heads, 1);
    EXPECT_FALSE(o.body.empty());
  }
  std::string body;
  EXPECT_EQ(http::fetch(server.url("/chunked"), body, 1000, kNoCancel), "Verbindung abgebrochen (curl-Fehler 18)");
  // The error does not empty the result: what arrived before the break stays in the string, so
  // callers must look at the error and not at the body.
  EXPECT_EQ(body, "part one");
}

TEST(HttpClient, ReportsAddressesThatDoNotWork) {
  for (const char* url : {"", "not a url", "ftp://127.0.0.1/x", "file:///etc/passwd", "http://", "127.0.0.1/x",
                          "gopher://127.0.0.1:70/"}) {
    EXPECT_EQ(run(get(url)).error, "Ungültige URL") << url;
  }
  // Read as a C string, this address would end at the zero byte and look like a valid request for
  // /a. The whole string has to be examined to refuse it.
  std::string nul = "http://127.0.0.1/a";
  nul += '\0';
  EXPECT_EQ(run(get(nul + "b")).error, "Ungültige URL");

  uint16_t freePort;
  {
    // The server lives only inside this block. It supplies a port number that was just in use and
    // on which nothing listens by the time of the request.
    LocalHttpServer gone([](const HttpRequestSeen&, HttpConnection&) {});
    freePort = gone.port();
  }
  Outcome refused = run(get("http://127.0.0.1:" + std::to_string(freePort) + "/"));
  EXPECT_EQ(refused.error, "Server nicht erreichbar (curl-Fehler 7)");
  EXPECT_EQ(refused.heads, 0);
}

TEST(HttpClient, AConnectionThatIsNeverAcceptedHitsTheConnectTimeout) {
  // A listener with a full accept queue drops further handshakes, so the
  // client's connect waits like one towards a host that does not answer.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  // The port is left at 0, so the system picks a free one. getsockname writes it back into addr,
  // which the filler and the request then use.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // With a backlog of 0, Linux still queues one finished connection. The filler takes that place
  // and is not accepted, so the queue stays full for the client.
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  http::Request r = get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", 30);
  // Far below the 30 s receive time-out, so the test shows which of the two limits ended the wait.
  r.connectTimeout = 1;
  Outcome o = run(r);
  EXPECT_EQ(o.error, "Server nicht erreichbar (curl-Fehler 28)");
  ::close(filler);
  ::close(listener);
}

TEST(HttpClient, RefusesHeadersAndMethodsThatWouldSplitTheRequest) {
  LocalHttpServer server([](const HttpRequestSeen&, HttpConnection& c) { c.respond(200, "ok"); });
  http::Request badValue = get(server.url());
  badValue.headers = {{"X-Token", "a\r\nX-Injected: 1"}};
  http::Request badName = get(server.url());
  badName.headers = {{"X-A: b\r\nX-Injected", "1"}};
  http::Request badMethod = get(server.url());
  // Put unchecked into the request line, this text would form a complete request of its own
  // followed by a second one.
  badMethod.method = "GET /other HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET";
  for (const http::Request* r : {&badValue, &badName, &badMethod})
    EXPECT_EQ(run(*r).error, "Anfrage fehlgeschlagen (curl-Fehler 43)");
  // The refusal comes before anything is sent: the server has not seen even a shortened or
  // cleaned-up request.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, CallbacksThatReturnFalseEndTheRequestQuietly) {
  LocalHttpServer server([](const HttpRequestSeen&, HttpConnection& c) {
    c.write(kChunkedHead);
    // Up to 50 pieces of 4000 bytes. A failed write ends the loop early, which is the normal case
    // here since the client leaves after the head or the first piece.
    for (int i = 0; i < 50 && c.write(chunk(std::string(4000, 'c'))); ++i) {
    }
    c.write("0\r\n\r\n");
  });
  Outcome noBody = run(get(server.url()), kNoCancel, {}, /*readBody=*/false);
  EXPECT_EQ(noBody.error, "");
  EXPECT_EQ(noBody.heads, 1);
  EXPECT_EQ(noBody.chunks, 0);

  Outcome one = run(get(server.url()), kNoCancel, [](Outcome&) { return false; });
  EXPECT_EQ(one.error, "");
  EXPECT_EQ(one.chunks, 1);

  // An exception does not unwind through libcurl: it ends the request as a failure.
  Outcome threw = run(get(server.url()), kNoCancel, [](Outcome&) -> bool { throw std::runtime_error("voll"); });
  // Code 23 is libcurl's write error. Unlike a callback that returns false, one that throws must
  // not look like a wanted stop, so the error is not empty.
  EXPECT_EQ(threw.error, "Verbindung abgebrochen (curl-Fehler 23)");
  EXPECT_EQ(threw.chunks, 1);
}

TEST(HttpClient, CancelEndsARunningRequest) {
  LocalHttpServer server([](const HttpRequestSeen& req, HttpConnection& c) {
    if (req.target == "/endless") {
      c.write(kChunkedHead);
      while (c.write(chunk(std::string(2000, 'e'))) && c.pause(5)) {
      }
    } else {
      c.waitForClose();
    }
  });

  // Set while the body streams: ends after the current chunk.
  std::atomic<bool> cancel{false};
  Outcome streaming = run(get(server.url("/endless")), cancel, [&](Outcome& o) {
    // The hook goes on returning true, so the flag alone can end the transfer. A count of exactly
    // 3 then proves that it is checked before the next piece is delivered.
    if (o.chunks == 3) cancel = true;
    return true;
  });
  EXPECT_EQ(streaming.error, "");
  EXPECT_EQ(streaming.chunks, 3);

  // Set from another thread while the server keeps quiet: the request ends
  // with an empty result long before its receive time-out would.
  std::atomic<bool> cancel2{false};
  std::thread canceller([&] {
    // The streaming request above was the first, so the second is the quiet one. Waiting for it
    // makes sure that the flag is set while the client waits for an answer and not before it has
    // connected.
    server.waitForRequests(2);
    cancel2 = true;
  });
  Outcome waiting = run(get(server.url("/quiet"), 60), cancel2);
  canceller.join();
  EXPECT_EQ(waiting.error, "");
  EXPECT_EQ(waiting.heads, 0);
  EXPECT_TRUE(server.waitForAllClosed());  // the client let go of both connections
}

TEST(HttpClient, ServesManyThreadsAtOnce) {
  LocalHttpServer server([](const HttpRequestSeen& req, HttpConnection& c) { c.respond(200, "echo " + req.target); });
  constexpr int kThreads = 8, kEach = 5;
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, because the loop changes t while the threads are
    // already running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string path = "/" + std::to_string(t) + "/" + std::to_string(i), body;
        // Each path is used once and comes back in the body, so an answer handed to the wrong
        // thread would not count. All 8 x 5 = 40 must match.
        if (http::fetch(server.url(path), body, 100, kNoCancel).empty() && body == "echo " + path) ++right;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(right.load(), kThreads * kEach);
}

TEST(HttpClient, SpeaksTlsToTrustedPeersOnly) {
  const auto certs = quor::test::makeTestCertificates();
  ASSERT_EQ(certs.error, "");
  LocalHttpServer backend([](const HttpRequestSeen& req, HttpConnection& c) {
    c.respond(200, "secure " + req.target, {{"Content-Type", "Application/JSON"}});
  });
  // The TLS side stands in front of a plain HTTP server and passes requests to its port, so the
  // bodies checked below come from the backend.
  quor::test::LocalTlsFront front(backend.port(), certs);
  ASSERT_TRUE(front.ok());
  LocalHttpServer plain([&](const HttpRequestSeen&, HttpConnection& c) {
    c.respond(302, "", {{"Location", front.url("/upgraded")}});
  });

  // The system store does not know the test CA: the peer is refused.
  quor::test::ScopedEnv systemStore("SSL_CERT_FILE", nullptr);
  Outcome untrusted = run(get(front.url("/x")));
  EXPECT_EQ(untrusted.error, "Verbindung fehlgeschlagen (curl-Fehler 60)");
  EXPECT_EQ(untrusted.heads, 0);

  ::setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
  // The same process was refused a moment ago. The new CA file must therefore take effect for the
  // next request, without a trust store kept from the first.
  Outcome trusted = run(get(front.url("/x?y=1")));
  EXPECT_EQ(trusted.error, "");
  EXPECT_EQ(trusted.head.contentType, "application/json");
  EXPECT_EQ(trusted.body, "secure /x?y=1");

  std::string body;
  // Starts on plain HTTP and is redirected to the TLS address, so the move from http to https is
  // allowed and the certificate is accepted there too.
  EXPECT_EQ(http::fetch(plain.url("/start"), body, 1000, kNoCancel), "");
  EXPECT_EQ(body, "secure /upgraded");
  std::filesystem::remove_all(certs.dir);
}
