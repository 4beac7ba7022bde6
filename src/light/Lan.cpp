/*
 * Sends one HTTP request over a TCP connection and parses the bytes that come back. request()
 * checks the three parts of the request line, starts the network, hands the text from requestText
 * to tcpExchange and its answer to parseResponse, which unpacks a chunked body. Nothing is kept
 * between calls; a refused call returns status 0 and an empty body.
 */
#include "light/Lan.h"

#include "app/base/TextUtil.h"

#include <chrono>
#include <cstdint>

namespace quor::lan {

namespace {

constexpr std::size_t kMaxAnswer = 1048576;

// Chunked transfer: a size line in hexadecimal, that many bytes, CR LF, until
// a size of 0. Whatever was joined before a malformed or cut-off chunk stays.
std::string dechunk(const std::string& body) {
  std::string out;
  std::size_t pos = 0;
  // pos never passes body.size(), so the unsigned subtraction cannot wrap.
  while (body.size() - pos > 1) {
    const std::size_t eol = body.find("\r\n", pos);
    if (eol == std::string::npos) break;
    std::uint64_t size = 0;
    int digits = 0;
    for (std::size_t i = pos; i < eol; ++i) {
      const int v = hexDigitValue(body[i]);
      // Stops at the first byte that is not hexadecimal, so a chunk extension is ignored: "1a;x"
      // reads as 1 x 16 + 10 = 26.
      if (v < 0) break;
      // 16 digits fill 64 bits; a longer size cannot be real.
      if (++digits > 16) return out;
      size = size * 16 + static_cast<std::uint64_t>(v);
    }
    if (size == 0) break;
    pos = eol + 2;
    if (body.size() - pos < size) break;
    out.append(body, pos, static_cast<std::size_t>(size));
    const std::size_t left = body.size() - pos;
    // When the closing CR LF is cut off, pos stops at the end of the body.
    pos += size + 2 < left ? static_cast<std::size_t>(size + 2) : left;
  }
  return out;
}

}  // namespace

bool isRequestToken(std::string_view text) {
  if (text.empty()) return false;
  // Unsigned, so UTF-8 bytes from 0x80 up pass instead of comparing as negative.
  for (unsigned char c : text)
    if (c < 0x21 || c == 0x7F) return false;
  return true;
}

std::string requestText(std::string_view host, std::string_view method, std::string_view path,
                        std::string_view body) {
  std::string t;
  t.reserve(96 + host.size() + path.size() + body.size());
  t.append(method).append(" ").append(path).append(" HTTP/1.1\r\nHost: ").append(host);
  t.append("\r\nConnection: close\r\n");
  if (!body.empty())
    t.append("Content-Type: application/json\r\nContent-Length: ").append(std::to_string(body.size())).append("\r\n");
  t.append("\r\n").append(body);
  return t;
}

Response parseResponse(const std::string& raw) {
  Response r;
  if (raw.size() > 12 && raw.compare(0, 5, "HTTP/") == 0) {
    const std::size_t sp = raw.find(' ');
    if (sp != std::string::npos) {
      int status = 0;
      int digits = 0;
      // Nine digits at most keep the int from overflowing.
      for (std::size_t i = sp + 1; i < raw.size() && raw[i] >= '0' && raw[i] <= '9' && digits < 9; ++i, ++digits)
        status = status * 10 + (raw[i] - '0');
      r.status = status;
    }
  }
  const std::size_t headEnd = raw.find("\r\n\r\n");
  if (headEnd != std::string::npos) r.body = raw.substr(headEnd + 4);
  // Without a blank line the whole text counts as the head and the body stays empty.
  const std::string_view head = headEnd != std::string::npos ? std::string_view(raw).substr(0, headEnd) : raw;
  if (head.find("chunked") != std::string_view::npos) r.body = dechunk(r.body);
  return r;
}

Response request(const std::string& host, const std::string& method, const std::string& path,
                 const std::string& body, int timeoutMs) {
  if (!isRequestToken(host) || !isRequestToken(method) || !isRequestToken(path)) return {};
  if (!netInit()) return {};
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::string raw = tcpExchange(host, 80, requestText(host, method, path, body), deadline, kMaxAnswer);
  return parseResponse(raw);
}

}  // namespace quor::lan
