// Small HTTP/1.1 requests to devices on the local network (WLED, the light
// bridge) over plain TCP port 80, and the datagram sender they share with the
// room light. Separate from the HTTPS client of the internet services.
#pragma once

#include <string>
#include <string_view>

#include "platform/lan_socket.h"

namespace quor::lan {

struct Response {
  int status = 0;    // 0 when no HTTP answer was read
  std::string body;  // de-chunked when the answer was chunked
};

// Blocks its caller (background tasks and the light sender thread only).
// timeoutMs bounds the connect and every wait for data. A method, host or
// path holding a blank or a control byte is refused (status 0, nothing sent),
// so text from a device or the settings can never add a header.
Response request(const std::string& host, const std::string& method, const std::string& path,
                 const std::string& body, int timeoutMs);

// The request text exactly as it goes out.
std::string requestText(std::string_view host, std::string_view method, std::string_view path,
                        std::string_view body);
// Status and body of the raw bytes of an answer.
Response parseResponse(const std::string& raw);
// Whether a method, host or path may go into a request line.
bool isRequestToken(std::string_view text);

}  // namespace quor::lan
