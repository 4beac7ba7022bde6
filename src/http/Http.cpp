// [SECTION] Library set-up and texts
// [SECTION] Response head
// [SECTION] Transfer state and curl callbacks
// [SECTION] Request set-up
// [SECTION] perform
// [SECTION] fetch and send
#include "http/Http.h"

#include <chrono>
#include <exception>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "app/base/Version.h"
#include "platform/curl_library.h"

namespace quor::http {

// [SECTION] Library set-up and texts

const char* const kUserAgent = "Quorvant/" QUOR_VERSION " ( https://quorvant.app )";

namespace {

using Clock = std::chrono::steady_clock;

// The body arrives in chunks of this size at most.
constexpr long kChunkBytes = 16384;
// How long one wait inside a transfer may last before the cancel flag and the
// idle limit are looked at again.
constexpr int kPollMs = 50;
constexpr long kMaxRedirects = 10;

// A failure message: the base text and curl's error number.
std::string errorText(const char* base, int curlCode) {
  return formatText("{} (curl-Fehler {})", base, curlCode);
}

}  // namespace

// [SECTION] Response head

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The value of the first header line named `name` (any letter case), as
// UTF-8 (bytes that are not UTF-8 are read as ISO-8859-1) without control
// characters; empty when absent.
std::string queryHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (!equalsNoCase(trimBlanks(std::string_view(line).substr(0, colon)), name)) continue;
    return withoutControlChars(sanitizeUtf8(trimBlanks(std::string_view(line).substr(colon + 1))));
  }
  return {};
}

// A decimal string-to-long conversion into 32 bits: leading blanks, an
// optional sign, then digits up to the first other character; saturates.
int32_t decimalPrefix(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{INT32_MAX} + 1) break;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

ResponseInfo makeResponseInfo(const CurlLibrary& curl, CURL* easy, const std::vector<std::string>& lines) {
  ResponseInfo info;
  long code = 0;
  if (curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code > 0 && code < 1000)
    info.status = static_cast<int32_t>(code);
  info.contentType = asciiLower(queryHeader(lines, "Content-Type"));
  info.icyName = queryHeader(lines, "icy-name");
  info.icyMetaint = decimalPrefix(queryHeader(lines, "icy-metaint"));
  return info;
}

// [SECTION] Transfer state and curl callbacks

struct Transfer {
  Transfer(const CurlLibrary& library, const HeadCallback& head, const DataCallback& data,
           const std::atomic<bool>& flag, CURL* handle)
      : curl(library), onHead(head), onData(data), cancel(flag), easy(handle) {}

  const CurlLibrary& curl;
  const HeadCallback& onHead;
  const DataCallback& onData;
  const std::atomic<bool>& cancel;
  CURL* easy;

  std::vector<std::string> headLines;  // header lines of the answer being read
  bool sawLocation = false;            // that answer names a redirect target
  bool headDelivered = false;
  bool stopped = false;    // a callback returned false
  bool cancelled = false;  // the cancel flag ended the transfer
  bool connected = false;  // a connection stands and the request went out
  bool threw = false;      // a callback raised an exception
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastUploaded = 0;

  void touch() { lastActivity = Clock::now(); }

  // false when the head callback ended the request.
  bool deliverHead() {
    headDelivered = true;
    if (onHead && !onHead(makeResponseInfo(curl, easy, headLines))) {
      stopped = true;
      return false;
    }
    return true;
  }
};

// The curl callbacks below must not let an exception unwind through libcurl:
// one from a caller's callback (or an allocation) ends the transfer as a
// failure instead.
size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->touch();
  if (t->headDelivered) return n;  // trailers of a chunked body
  std::string_view line(data, n);
  std::string_view bare = trimBlanks(line);
  if (line.size() >= 5 && (equalsNoCase(line.substr(0, 5), "HTTP/") || equalsNoCase(line.substr(0, 4), "ICY "))) {
    // A status line: a new answer starts (after an interim or redirect one).
    t->headLines.clear();
    t->sawLocation = false;
    return n;
  }
  if (!bare.empty()) {
    size_t colon = bare.find(':');
    if (colon != std::string_view::npos && equalsNoCase(trimBlanks(bare.substr(0, colon)), "location") &&
        !trimBlanks(bare.substr(colon + 1)).empty())
      t->sawLocation = true;
    t->headLines.emplace_back(bare);
    return n;
  }
  // The blank line ends a head. Interim answers and redirects that curl
  // follows are not the answer the caller asked about.
  long code = 0;
  t->curl.easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
  if (code >= 100 && code < 200) return n;
  if (code >= 300 && code < 400 && t->sawLocation) return n;
  return t->deliverHead() ? n : 0;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->touch();
  if (!t->headDelivered && !t->deliverHead()) return 0;
  if (t->onData && !t->onData(data, n)) {
    t->stopped = true;
    return 0;
  }
  if (t->cancel.load()) {
    t->cancelled = true;
    return 0;
  }
  return n;
}

// What curl calls: the step itself, with any exception turned into a failed
// transfer.
template <size_t (*step)(char*, size_t, size_t, void*)>
size_t guarded(char* data, size_t size, size_t count, void* user) {
  try {
    return step(data, size, count, user);
  } catch (const std::exception& e) {
    logError("HTTP: Ausnahme beim Lesen der Antwort: {}", e.what());
  } catch (...) {
    logError("HTTP: Ausnahme beim Lesen der Antwort");
  }
  static_cast<Transfer*>(user)->threw = true;
  return 0;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancel.load()) {
    t->cancelled = true;
    return 1;
  }
  if (uploaded != t->lastUploaded) {
    t->lastUploaded = uploaded;
    t->touch();
  }
  return 0;
}

int onConnected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->connected = true;
  t->touch();
  return CURL_PREREQFUNC_OK;
}

// [SECTION] Request set-up

struct EasyDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* h) const { curl->easy_cleanup(h); }
};
struct MultiDeleter {
  const CurlLibrary* curl;
  void operator()(CURLM* h) const { curl->multi_cleanup(h); }
};
struct SlistDeleter {
  const CurlLibrary* curl;
  void operator()(curl_slist* l) const { curl->slist_free_all(l); }
};
struct UrlDeleter {
  const CurlLibrary* curl;
  void operator()(CURLU* u) const { curl->url_cleanup(u); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// The normalised URL when it is an absolute http or https address with a
// host; empty otherwise. Blanks and bytes outside ASCII (station addresses
// copied from web pages have them) are percent-encoded, as a browser does;
// what is encoded already stays as it is.
std::string checkedUrl(const CurlLibrary& curl, const std::string& url) {
  if (url.find('\0') != std::string::npos) return {};
  std::unique_ptr<CURLU, UrlDeleter> u(curl.url(), UrlDeleter{&curl});
  if (!u || curl.url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE) != CURLUE_OK)
    return {};
  char* scheme = nullptr;
  char* host = nullptr;
  char* full = nullptr;
  std::string result;
  if (curl.url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl.url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0' &&
      (std::string_view(scheme) == "http" || std::string_view(scheme) == "https") &&
      curl.url_get(u.get(), CURLUPART_URL, &full, 0) == CURLUE_OK)
    result = full;
  curl.free(scheme);
  curl.free(host);
  curl.free(full);
  return result;
}

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isTokenChar(c)) return false;
  return true;
}

// A header value must not end the line early: a line break inside it would
// let the value add headers of its own.
bool isHeaderValue(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The list's deleter knows the library that grows it too.
bool appendLine(SlistPtr& list, const std::string& line) {
  curl_slist* grown = list.get_deleter().curl->slist_append(list.get(), line.c_str());
  if (!grown) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

// The request headers in list order, then the suppression of what curl would
// add on its own: the body and the header list go out as the caller gave them.
bool buildHeaders(const Request& r, SlistPtr& list) {
  bool hasAccept = false, hasContentType = false, hasExpect = false;
  for (const auto& [name, value] : r.headers) {
    if (!isToken(name) || !isHeaderValue(value)) return false;
    hasAccept |= equalsNoCase(name, "Accept");
    hasContentType |= equalsNoCase(name, "Content-Type");
    hasExpect |= equalsNoCase(name, "Expect");
    // curl reads "Name:" as "drop this header"; "Name;" sends it empty.
    if (!appendLine(list, value.empty() ? name + ";" : name + ": " + value)) return false;
  }
  if (!hasAccept && !appendLine(list, "Accept:")) return false;
  if (!r.body.empty() && !hasContentType && !appendLine(list, "Content-Type:")) return false;
  if (!hasExpect && !appendLine(list, "Expect:")) return false;
  return true;
}

}  // namespace

// [SECTION] perform

std::string perform(const Request& request, const HeadCallback& onHead, const DataCallback& onData,
                    const std::atomic<bool>& cancel) {
  const CurlLoad& loaded = curlLibrary();
  if (!loaded.library) return loaded.error;
  const CurlLibrary& curl = *loaded.library;
  const std::string url = checkedUrl(curl, request.url);
  if (url.empty()) return "Ungültige URL";
  // The lists are declared first so that they outlive the handles using them.
  SlistPtr headers(nullptr, SlistDeleter{&curl});
  SlistPtr icyAliases(nullptr, SlistDeleter{&curl});
  std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init(), EasyDeleter{&curl});
  std::unique_ptr<CURLM, MultiDeleter> multi(curl.multi_init(), MultiDeleter{&curl});
  if (!easy || !multi) return errorText("Keine Internetverbindung", CURLE_FAILED_INIT);

  Transfer t(curl, onHead, onData, cancel, easy.get());

  const std::string method = request.method.empty() ? std::string("GET") : request.method;
  if (!isToken(method) || !buildHeaders(request, headers))
    return errorText("Anfrage fehlgeschlagen", CURLE_BAD_FUNCTION_ARGUMENT);
  // SHOUTcast servers answer "ICY 200 OK" in place of an HTTP status line.
  if (!appendLine(icyAliases, "ICY 200")) return errorText("Anfrage fehlgeschlagen", CURLE_OUT_OF_MEMORY);

  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl.easy_setopt(easy.get(), option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeout > 0 ? request.connectTimeout : 0));
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_HTTP200ALIASES, icyAliases.get());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_BUFFERSIZE, kChunkBytes);
  set(CURLOPT_HEADERFUNCTION, &guarded<onHeaderLine>);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
  set(CURLOPT_WRITEFUNCTION, &guarded<onBody>);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &onProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&t));
  set(CURLOPT_PREREQFUNCTION, &onConnected);
  set(CURLOPT_PREREQDATA, static_cast<void*>(&t));
  if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile && *caFile) set(CURLOPT_CAINFO, caFile);
  if (request.stallBytesPerSecond > 0 && request.stallSeconds > 0) {
    set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.stallBytesPerSecond));
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stallSeconds));
  }
  if (method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (!request.body.empty()) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    set(CURLOPT_POSTFIELDS, request.body.data());
    if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "POST") {
    set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    set(CURLOPT_POSTFIELDS, "");
  } else if (method != "GET") {
    set(CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (rc != CURLE_OK) return errorText("Anfrage fehlgeschlagen", rc);

  if (CURLMcode mc = curl.multi_add_handle(multi.get(), easy.get()); mc != CURLM_OK)
    return errorText("Anfrage fehlgeschlagen", CURLE_FAILED_INIT);

  // Drive the transfer in short waits so that the cancel flag and the idle
  // limit take effect promptly, whatever curl is waiting for.
  CURLcode result = CURLE_OK;
  bool timedOut = false;
  const auto idleLimit = std::chrono::seconds(request.receiveTimeout);
  const auto deadline = Clock::now() + std::chrono::seconds(request.totalTimeout);
  const auto headDeadline = Clock::now() + std::chrono::seconds(request.headTimeout);
  for (;;) {
    int running = 0;
    CURLMcode mc = curl.multi_perform(multi.get(), &running);
    bool done = false;
    int left = 0;
    while (CURLMsg* msg = curl.multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy.get()) {
        result = msg->data.result;
        done = true;
      }
    }
    if (mc != CURLM_OK) {
      result = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
      break;
    }
    if (done || running == 0) break;
    if (cancel.load()) {
      t.cancelled = true;
      break;
    }
    if (t.connected && request.receiveTimeout > 0 && Clock::now() - t.lastActivity > idleLimit) {
      timedOut = true;
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    if (request.totalTimeout > 0 && Clock::now() > deadline) {
      timedOut = t.connected;
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    if (request.headTimeout > 0 && !t.headDelivered && Clock::now() > headDeadline) {
      timedOut = t.connected;
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    curl.multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
  }
  curl.multi_remove_handle(multi.get(), easy.get());

  if (t.threw) return errorText(t.headDelivered ? "Verbindung abgebrochen" : "Verbindung fehlgeschlagen", result);
  if (t.stopped || t.cancelled || cancel.load()) return {};
  if (result == CURLE_OK) {
    // An answer without a body: the head arrives here.
    if (!t.headDelivered) t.deliverHead();
    return {};
  }
  const int code = static_cast<int>(result);
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return errorText("Server nicht erreichbar", code);
    default: break;
  }
  if (result == CURLE_OPERATION_TIMEDOUT && !t.connected && !timedOut)
    return errorText("Server nicht erreichbar", code);
  if (t.headDelivered) return errorText("Verbindung abgebrochen", code);
  return errorText("Verbindung fehlgeschlagen", code);
}

// [SECTION] fetch and send

namespace {

// Appends chunks while the body stays within the cap.
struct CappedBody {
  std::string& body;
  uint64_t maxBytes;
  bool tooLarge = false;

  bool append(const char* data, size_t size) {
    if (size > maxBytes - body.size()) {
      tooLarge = true;
      return false;
    }
    body.append(data, size);
    return true;
  }
};

}  // namespace

std::string fetch(const std::string& url, std::string& body, uint64_t maxBytes, const std::atomic<bool>& cancel,
                  int32_t totalSeconds) {
  body.clear();
  Request r;
  r.url = url;
  r.totalTimeout = totalSeconds;
  r.headers.emplace_back("Accept", "application/json, audio/x-mpegurl, audio/x-scpls, */*");
  CappedBody sink{body, maxBytes};
  std::string err = perform(
      r, [](const ResponseInfo& info) { return info.status >= 200 && info.status <= 299; },
      [&](const char* data, size_t size) { return sink.append(data, size); }, cancel);
  return sink.tooLarge ? std::string("Antwort zu groß") : err;
}

std::string send(const Request& request, int32_t& status, std::string& body, uint64_t maxBytes,
                 const std::atomic<bool>& cancel) {
  status = 0;
  body.clear();
  CappedBody sink{body, maxBytes};
  std::string err = perform(
      request,
      [&](const ResponseInfo& info) {
        status = info.status;
        return true;
      },
      [&](const char* data, size_t size) { return sink.append(data, size); }, cancel);
  return sink.tooLarge ? std::string("Antwort zu groß") : err;
}

}  // namespace quor::http
