// The one HTTP client of the program (libcurl underneath). Every call is
// synchronous and blocking: callers run it on their own worker threads, and
// any number of threads may call at the same time. Errors come back as German
// message texts; an empty text means success, a stop by a callback, or a
// cancelled request (the caller knows about the cancellation from its flag).
//
// Only http and https are spoken, also across redirects. HTTPS peers are
// checked against the system's CA store; SSL_CERT_FILE, when set, names the CA
// bundle file to use instead (as OpenSSL's own tools read it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quor::http {

// The user agent of every request.
extern const char* const kUserAgent;

struct Request {
  std::string url;             // absolute, http or https, query included
  std::string method = "GET";  // the request verb
  std::string body;            // sent unchanged; none when empty
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  int32_t connectTimeout = 10;  // seconds to establish the connection
  // Seconds the answer may stay silent (an idle limit, not a limit on the
  // whole transfer: a stream that keeps sending is never cut off).
  int32_t receiveTimeout = 15;
  // Seconds the whole request may take, answer included; 0 = no limit (a
  // stream). A server that trickles its answer is cut off here.
  int32_t totalTimeout = 0;
  // Seconds until the whole head of the answer must have arrived, connection
  // included; 0 = no limit. A server that trickles its head is cut off here.
  int32_t headTimeout = 0;
  // A body slower than stallBytesPerSecond for stallSeconds in a row is cut
  // off as a time-out; 0 = no such limit. For streams, which have no end.
  int32_t stallBytesPerSecond = 0;
  int32_t stallSeconds = 0;
};

// The head of the answer, handed to the head callback.
struct ResponseInfo {
  int32_t status = 0;       // 0 when the server sent none that could be read
  std::string contentType;  // Content-Type, ASCII letters lower-cased; empty when absent
  std::string icyName;      // "icy-name"; empty when absent
  int32_t icyMetaint = 0;   // "icy-metaint" as a decimal number; 0 when absent or no number
};

// true reads the body; false ends the request at once, without an error.
using HeadCallback = std::function<bool(const ResponseInfo&)>;
// Gets each chunk of the body once; true asks for more, false ends the
// request at once, without an error.
using DataCallback = std::function<bool(const char* data, size_t size)>;

// The general request. Both callbacks run on the calling thread, inside the
// call. Setting `cancel` ends the request within a fraction of a second with
// an empty result.
std::string perform(const Request& request, const HeadCallback& onHead, const DataCallback& onData,
                    const std::atomic<bool>& cancel);

// A GET whose body lands in `body` for a 2xx answer (any other status gives
// an empty result and an empty body). A body longer than maxBytes gives
// "Antwort zu groß"; what arrived before the overflowing chunk stays.
// totalSeconds above 0 limits the whole request (Request::totalTimeout).
std::string fetch(const std::string& url, std::string& body, uint64_t maxBytes,
                  const std::atomic<bool>& cancel, int32_t totalSeconds = 0);

// Any request; `status` gets the status code of whatever answer arrives and
// `body` its body (of every status), capped like fetch.
std::string send(const Request& request, int32_t& status, std::string& body, uint64_t maxBytes,
                 const std::atomic<bool>& cancel);

}  // namespace quor::http
