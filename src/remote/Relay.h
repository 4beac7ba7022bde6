// The internet relay of the phone remote: its configuration, the client that
// polls the relay, and the base64url coding of the sealing key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

class RemoteControl;

struct RelayConfig {
  std::string url;
  std::string room;
  std::string appToken;
  std::string phoneToken;
  std::array<uint8_t, 32> key{};  // all zero when unusable
  bool operator==(const RelayConfig&) const = default;
};

class RelayClient {
 public:
  explicit RelayClient(RemoteControl& remote);
  ~RelayClient();  // turns the relay off and joins its worker
  RelayClient(const RelayClient&) = delete;
  RelayClient& operator=(const RelayClient&) = delete;

 private:
  RemoteControl& remote_;
};

// The phone link the interface shows as a QR code.
std::string relayPhoneUrl(const RelayConfig& config);

// Either base64 alphabet, padding optional; none on a foreign character or a
// length of 1 mod 4.
std::optional<std::vector<uint8_t>> base64UrlDecode(std::string_view text);

}  // namespace quor
