// The internet relay of the phone remote. The PC polls a relay endpoint with
// one POST at a time; each poll carries the sealed now-playing state and the
// sealed answers to earlier requests, each answer the phones' sealed
// requests, which go through the same handler as the LAN's. Frames are
// XChaCha20-Poly1305 under a key that only the PC and the phones' link hold,
// bound to the room and their role by the additional data.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace quor {

class RemoteControl;

struct RelayConfig {
  std::string url;  // the relay endpoint, http or https
  std::string room;
  std::string appToken;
  std::string phoneToken;
  std::array<uint8_t, 32> key{};  // all zero when unusable
  bool operator==(const RelayConfig&) const = default;
};

enum class RelayStatus : int { Off = 0, Connecting = 1, Connected = 2, Error = 3 };

class RelayClient {
 public:
  // Requests remembered for the whole run to refuse a replay: each costs its
  // 24-byte nonce plus the set's node, about 56 bytes, so the guard stays
  // under 64 MiB; past that many requests (some twelve days of a phone
  // polling without pause) the relay runs no further request until the next
  // start rather than forget one. And the most sealed reply bytes that may
  // wait for the next polls.
  static constexpr size_t kRememberedRequests = 1u << 20;
  static constexpr size_t kMaxPendingFrameBytes = 32u << 20;
  // The most phones one room is believed to hold.
  static constexpr int kMaxRelayPhones = 10000;
  // The longest one poll may take, answer included.
  static constexpr int32_t kPollDeadlineSeconds = 30;

  explicit RelayClient(RemoteControl& remote);
  ~RelayClient();  // turns the relay off and joins its worker
  RelayClient(const RelayClient&) = delete;
  RelayClient& operator=(const RelayClient&) = delete;

  // Every frame, main thread; unchanged values cost a comparison.
  void configure(bool enabled, const RelayConfig& config);
  RelayStatus status();
  std::string statusText();

 private:
  void run(RelayConfig config);
  void setStatus(RelayStatus status, std::string text);

  RemoteControl& remote_;
  std::thread worker_;
  std::atomic<bool> stop_{false};  // also the cancel flag of the poll in flight
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool enabled_ = false;
  RelayConfig config_;
  // Nonces of every request opened in this run, kept across workers so that
  // switching the relay off and on does not open the door to a replay.
  // Touched only by the worker; configure joins one before the next starts.
  struct NonceHash {
    size_t operator()(const std::array<uint8_t, 24>& n) const;
  };
  std::unordered_set<std::array<uint8_t, 24>, NonceHash> seenNonces_;
  bool guardFullLogged_ = false;
  std::mutex statusMutex_;
  RelayStatus status_ = RelayStatus::Off;
  std::string statusText_;
};

// The phone link for the QR code: the endpoint's folder, then "#r=" room,
// "&t=" phone token, "&k=" key (in the fragment, which no server sees).
std::string relayPhoneUrl(const RelayConfig& config);

// nonce (24) | tag (16) | ciphertext; a new random nonce for every frame.
std::vector<uint8_t> sealBox(const std::array<uint8_t, 32>& key, std::string_view ad, std::string_view plaintext);
// The plaintext, or nothing for a frame that is short or does not authenticate.
std::optional<std::string> openBox(const std::array<uint8_t, 32>& key, std::string_view ad,
                                   const std::vector<uint8_t>& frame);

// Bytes from the system's random source.
std::vector<uint8_t> randomBytes(size_t n);
// n characters of "abcdefghjkmnpqrstuvwxyz23456789", each equally likely.
std::string randomCode(size_t n);

}  // namespace quor
