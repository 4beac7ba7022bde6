// Sections:
//   [SECTION] Coding     random bytes and codes, the phone link
//   [SECTION] Frames     sealing and opening
//   [SECTION] Client     configure, status
//   [SECTION] Worker     one poll after another
#include "remote/Relay.h"

#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "http/Http.h"
#include "http/Json.h"
#include "remote/HttpServer.h"
#include "remote/RemoteControl.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>

namespace quor {

namespace {

// The static keeps the outcome, so initialisation runs once even when the main thread and the
// worker arrive together; after a failure, later calls throw again.
void ensureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium");
}

// Steady clock: setting the system time neither stalls nor rushes the resend and pause intervals
// in run.
double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// [SECTION] Coding

std::vector<uint8_t> randomBytes(size_t n) {
  ensureSodium();
  std::vector<uint8_t> out(n);
  if (n > 0) randombytes_buf(out.data(), n);
  return out;
}

std::string randomCode(size_t n) {
  static constexpr std::string_view kAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
  std::string out;
  // Rejected bytes leave gaps, so further rounds of n bytes are drawn until the code is full. Byte
  // 247 gives 247 % 31 = 30, the last character, while 248 to 255 are thrown away. n = 0 returns
  // an empty code without drawing.
  while (out.size() < n) {
    for (uint8_t b : randomBytes(n)) {
      // 248 = 8 x 31: the bytes above would favour the first characters.
      if (b < 248 && out.size() < n) out += kAlphabet[b % kAlphabet.size()];
    }
  }
  return out;
}

std::string relayPhoneUrl(const RelayConfig& config) {
  const size_t slash = config.url.rfind('/');
  // Cuts after the last slash and keeps it: an endpoint ending in "/party/relay.php" yields
  // "/party/". A url without a slash is used whole.
  std::string out = slash == std::string::npos ? config.url : config.url.substr(0, slash + 1);
  out += "#r=" + config.room + "&t=" + config.phoneToken + "&k=" + base64UrlEncode(config.key.data(), config.key.size());
  return out;
}

// [SECTION] Frames

std::vector<uint8_t> sealBox(const std::array<uint8_t, 32>& key, std::string_view ad, std::string_view plaintext) {
  constexpr size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  constexpr size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
  static_assert(kNonce == 24 && kTag == 16,
                "a frame is a 24-byte nonce, a 16-byte tag and the ciphertext (Relay.h), as the phones read it: "
                "a libsodium with other sizes would break the frame format");
  // Nonce at 0, tag at 24, ciphertext from 40 on: five bytes of plaintext make a frame of 45. The
  // randomBytes call below also initialises libsodium, which the encryption needs.
  std::vector<uint8_t> frame(kNonce + kTag + plaintext.size());
  const std::vector<uint8_t> nonce = randomBytes(kNonce);
  std::copy(nonce.begin(), nonce.end(), frame.begin());
  unsigned long long tagLen = 0;
  // The frame carries the tag before the ciphertext (libsodium's combined
  // form would append it), hence the detached call.
  crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
      frame.data() + kNonce + kTag, frame.data() + kNonce, &tagLen,
      reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(),
      reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr, frame.data(), key.data());
  return frame;
}

std::optional<std::string> openBox(const std::array<uint8_t, 32>& key, std::string_view ad,
                                   const std::vector<uint8_t>& frame) {
  constexpr size_t kHead = 40;
  // A shorter frame would make the size subtraction below wrap around. Exactly 40 bytes is a
  // sealed empty text and still has to authenticate.
  if (frame.size() < kHead) return std::nullopt;
  ensureSodium();
  std::string plain(frame.size() - kHead, '\0');
  // Reads the layout sealBox writes. The additional data must match the sealing side byte for
  // byte, otherwise the call fails and the buffer is discarded.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
          reinterpret_cast<unsigned char*>(plain.data()), nullptr, frame.data() + kHead, frame.size() - kHead,
          frame.data() + 24, reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), frame.data(),
          key.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

// [SECTION] Client

RelayClient::RelayClient(RemoteControl& remote) : remote_(remote) {}

RelayClient::~RelayClient() { configure(false, RelayConfig{}); }

void RelayClient::configure(bool enabled, const RelayConfig& config) {
  // While the relay stays off, a changed config is ignored; it is compared again once the relay is
  // switched on.
  if (enabled == enabled_ && (!enabled || config == config_)) return;
  if (worker_.joinable()) {
    {
      // Setting the flag under the wait's mutex closes the gap between the worker's check of stop_
      // and its falling asleep, in which the notification would be lost.
      std::lock_guard lock(wakeMutex_);
      stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  enabled_ = enabled;
  config_ = config;
  // Comes after the join, since the old worker could otherwise still store its own count over this
  // zero. The same order protects the status set below.
  remote_.relayPhones = 0;
  if (!enabled) {
    setStatus(RelayStatus::Off, {});
    return;
  }
  stop_ = false;
  setStatus(RelayStatus::Connecting, {});
  // The worker gets its own copy, so it never reads config_, which belongs to the thread that
  // calls configure.
  worker_ = std::thread([this, copy = config] { run(copy); });
}

RelayStatus RelayClient::status() {
  std::lock_guard lock(statusMutex_);
  return status_;
}

std::string RelayClient::statusText() {
  std::lock_guard lock(statusMutex_);
  return statusText_;
}

void RelayClient::setStatus(RelayStatus status, std::string text) {
  std::lock_guard lock(statusMutex_);
  status_ = status;
  statusText_ = std::move(text);
}

// [SECTION] Worker

namespace {

struct PendingReply {
  std::string id;
  std::string frame;  // base64url
};

// The reply a phone gets: status, content type up to ";", a line feed, the body.
std::string replyText(const net::HttpServer::Response& r) {
  // An HTML answer becomes "200 text/html", a line feed and the body; the charset parameter is cut
  // off.
  std::string text = std::to_string(r.status) + " " + r.contentType.substr(0, r.contentType.find(';')) + "\n";
  text += r.body;
  // An oversized answer is replaced whole, as a truncated one would be useless. At the limit,
  // 1,400,000 bytes plus the 40 of the frame grow to about 1.87 million base64 characters.
  if (text.size() > 1400000) text = "404 text/plain\n";
  return text;
}

}  // namespace

size_t RelayClient::NonceHash::operator()(const std::array<uint8_t, 24>& n) const {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(n.data()), n.size()));
}

void RelayClient::run(RelayConfig config) {
  std::string lastState;
  // Far enough in the past that the first poll carries the state and the first pauses count as
  // idle.
  double stateSentAt = -1e9;
  double lastActivity = -1e9;
  std::deque<PendingReply> pending;
  size_t pendingBytes = 0;

  while (!stop_) {
    std::string body = "{";
    const std::string state = remote_.stateJson();
    const double now = monotonicSeconds();
    // The comparison covers the whole JSON text, so a moving position is enough to send it again.
    // An unchanged state is repeated after 10 seconds.
    if (state != lastState || now - stateSentAt > 10.0) {
      body += "\"state\":\"" + base64UrlEncode(sealBox(config.key, config.room + "|state", state)) + "\",";
      lastState = state;
      stateSentAt = now;
    }
    body += "\"replies\":[";
    size_t taken = 0;
    bool first = true;
    while (!pending.empty()) {
      const PendingReply& r = pending.front();
      // The first reply goes out whatever its size: one of 1.87 million characters exceeds the
      // limit alone and would otherwise block the queue for good. Later ones must keep the sum
      // below 1,500,000.
      if (!first && taken + r.frame.size() >= 1500000) break;
      if (!first) body += ',';
      // Ids go through the escaper: one with a quote must not break this
      // body and every later one.
      body += "{\"id\":";
      appendJsonString(body, r.id);
      body += ",\"data\":\"" + r.frame + "\"}";
      taken += r.frame.size();
      pendingBytes -= r.frame.size();
      pending.pop_front();
      first = false;
    }
    body += "]}";

    http::Request request;
    request.url = config.url + "?a=app";
    request.method = "POST";
    request.body = std::move(body);
    request.headers = {{"Content-Type", "application/json"},
                       {"X-Room", config.room},
                       {"X-App-Token", config.appToken},
                       {"X-Phone-Token", config.phoneToken}};
    request.connectTimeout = 10;
    request.receiveTimeout = 20;
    // A relay that trickles its answer would hold the poll for ever.
    request.totalTimeout = kPollDeadlineSeconds;
    int32_t status = 0;
    std::string answer;
    // Passing stop_ lets configure break off a poll in flight instead of waiting for its deadline.
    // The answer is limited to 4 MiB.
    const std::string error = http::send(request, status, answer, 4u << 20, stop_);
    if (stop_) break;

    std::string failure = error;
    if (failure.empty() && status != 200) failure = "HTTP " + std::to_string(status);
    int phones = 0;
    bool answered = false;
    if (failure.empty()) {
      auto json = json::parse(answer);
      // A phone count no room can hold (it is added to the LAN phones) makes
      // the answer as unreadable as one that is no JSON.
      if (json && json->getNumber("phones", 0.0) > kMaxRelayPhones) json.reset();
      if (json) {
        // The member call needs this->, because the local status holds the HTTP code. Comparing
        // with the previous state logs the change and not each poll.
        if (this->status() != RelayStatus::Connected) logInfo("Fernsteuerung übers Internet: verbunden");
        setStatus(RelayStatus::Connected, {});
        phones = std::max(0, json->getInt("phones", 0));
        const JsonValue* requests = json->find("requests");
        if (requests && requests->type == JsonValue::Type::Array) {
          for (const JsonValue& item : requests->items) {
            const std::string id(item.getString("id"));
            if (id.empty()) continue;
            const auto frame = base64Decode(item.getString("data"));
            if (!frame) continue;
            // The id is part of the additional data, so a frame delivered under another id does
            // not open. The reply is bound to the same id with "|rep|".
            const auto plain = openBox(config.key, config.room + "|req|" + id, *frame);
            if (!plain) continue;
            // The relay could otherwise make us run a phone's command again
            // by sending its frame twice.
            std::array<uint8_t, 24> nonce{};
            std::copy(frame->begin(), frame->begin() + 24, nonce.begin());
            // Checked before the insert: at the limit even a new request is refused, since running
            // it without remembering its nonce would allow a repeat.
            if (seenNonces_.size() >= kRememberedRequests) {
              if (!guardFullLogged_) logWarn("Fernsteuerung übers Internet: Anfragen-Grenze dieses Laufs erreicht");
              guardFullLogged_ = true;
              continue;
            }
            if (!seenNonces_.insert(nonce).second) continue;
            // Valid requests in a flood must not grow memory without bound:
            // beyond the cap they are dropped like undecodable ones, and the
            // phone's own time-out handles both.
            if (pendingBytes >= kMaxPendingFrameBytes) continue;
            net::HttpServer::Request phoneRequest;
            if (!net::parseHttpRequest(*plain, phoneRequest)) continue;
            // Opening the frame already proved knowledge of the relay key, so the pairing key is
            // filled in here, replacing whatever the phone sent as "k".
            phoneRequest.query["k"] = remote_.pairingKey();
            // connectedPhones skips clients with this prefix, because relay phones are already
            // counted through relayPhones.
            phoneRequest.client = "relay:" + std::string(item.getString("phone", "?"));
            net::HttpServer::Response response;
            // An exception leaving the thread function would end the whole program; the phone gets
            // a 400 instead.
            try {
              response = remote_.handleRequest(phoneRequest);
            } catch (...) {
              response = net::HttpServer::Response{};
              response.status = 400;
              response.body = "{}";
            }
            std::string sealed = base64UrlEncode(sealBox(config.key, config.room + "|rep|" + id, replyText(response)));
            answered = true;
            // The sealed size is known only now, after the request has run. A reply that does not
            // fit is dropped, but the command it answers keeps its effect.
            if (pendingBytes + sealed.size() > kMaxPendingFrameBytes) continue;
            pendingBytes += sealed.size();
            pending.push_back({id, std::move(sealed)});
          }
        }
      }
      // A 200 that is no JSON is dropped without a word.
    } else {
      if (this->status() != RelayStatus::Error) logWarn("Fernsteuerung übers Internet: {}", failure);
      setStatus(RelayStatus::Error, failure);
      // Makes the next poll carry the state again, as the failed one may not have delivered it.
      stateSentAt = -1e9;
    }

    remote_.relayPhones = phones;
    const double after = monotonicSeconds();
    if (phones > 0 || answered) lastActivity = after;
    // Replies that are waiting go out at once, without a pause.
    if (!pending.empty()) continue;
    // 10 s after an error, 0.7 s within a minute of the last phone activity, otherwise 2 s.
    const double pause = this->status() == RelayStatus::Error ? 10.0 : after - lastActivity < 60.0 ? 0.7 : 2.0;
    std::unique_lock lock(wakeMutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(pause), [this] { return stop_.load(); });
  }
}

}  // namespace quor
