// The phone remote control as the application object owns it: the server
// side (RemoteControl) and the internet relay (RelayClient).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

class Library;
class KaraokeIndex;

struct RelayConfig {
  std::string url;
  std::string room;
  std::string appToken;
  std::string phoneToken;
  std::array<uint8_t, 32> key{};  // all zero when unusable
  bool operator==(const RelayConfig&) const = default;
};

class RemoteControl {
 public:
  RemoteControl(Library& library, KaraokeIndex& karaoke);
  ~RemoteControl();  // stops and joins the server thread
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

 private:
  Library& library_;
  KaraokeIndex& karaoke_;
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
