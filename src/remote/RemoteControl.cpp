// Sections:
//   [SECTION] Helpers        clock, key, guest names, tags, numbers, covers
//   [SECTION] Lifecycle      construction, configure, main-thread accessors
//   [SECTION] Requests       key check, recent clients, the routing table, covers
//   [SECTION] Commands       the actions and their rights, wishes, the command queue
//   [SECTION] JSON           state object and the library lists
#include "remote/RemoteControl.h"

#include "library/Library.h"
#include "library/TrackTags.h"
#include "nowplaying/KaraokeIndex.h"
#include "remote/PhonePage.h"
#include "app/base/TextUtil.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace quor {

// [SECTION] Helpers

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sixteen independent draws from 31 characters. Throws when libsodium cannot start, rather than
// handing out a weak key.
std::string makePairingKey() {
  static constexpr std::string_view kAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
  // Uniform over the 31 characters (a plain modulo would favour some); the
  // initialisation is idempotent and may run before any remote exists.
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  std::string key;
  for (int i = 0; i < 16; ++i) key += kAlphabet[randombytes_uniform(static_cast<uint32_t>(kAlphabet.size()))];
  return key;
}

std::string sanitizeGuestName(std::string_view name) {
  // Broken UTF-8 goes first, then what would steer the screen's lines
  // (the cleaning every text from outside gets), then the length.
  std::string valid;
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  const size_t n = name.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    // The lead byte gives the sequence length; 0 marks a stray continuation byte or an impossible
    // lead. The check is one of structure: enough bytes left, and each further one of the form
    // 10xxxxxx.
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    // Skips a single byte, so a valid character right after a broken lead byte is still found.
    if (!ok) {
      ++i;
      continue;
    }
    valid.append(name.substr(i, len));
    i += len;
  }
  const std::string clean = withoutControlChars(valid);
  std::string out;
  int points = 0;
  for (size_t i = 0; i < clean.size(); ++i) {
    const char c = clean[i];
    // Counts characters, not bytes: continuation bytes do not add to the sum, so the cut falls
    // between two characters and 24 umlauts fit as well as 24 letters. Spaces dropped below have
    // already been counted.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++points > 24) break;
    // Drops leading spaces and shortens runs to one. A name of nothing but spaces comes out empty.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// 32-bit FNV-1a of the id as eight hex digits. stateJson sends this tag in place of the id, so a
// phone that knows its own id can recognise its wishes while the others' ids are not listed.
std::string guestTag(std::string_view guestId) {
  uint32_t h = 0x811c9dc5u;
  for (unsigned char c : guestId) {
    h ^= c;
    h *= 0x01000193u;
  }
  // Eight digits and the terminating zero.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", h);
  return text;
}

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Invalid UTF-8 is replaced before escaping, since JSON text has to be valid UTF-8 and tags or
  // file names can hold other bytes.
  const std::string valid = replaceInvalidUtf8(text);
  out += '"';
  for (char ch : valid) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

namespace {

constexpr std::string_view kRawIdPrefix = "raw:";

}  // namespace

// Turns a path into text that survives JSON. A UTF-8 path is its own id; another is written as
// "raw:" plus percent escapes, so that appendJsonString does not replace its bytes: a name "caf"
// followed by byte 0xE9 ends in "caf%E9". The percent sign is escaped as well, which keeps the
// decoding unambiguous.
std::string remoteTrackId(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string& bytes = path.native();
  if (isValidUtf8(bytes)) return bytes;
  std::string id(kRawIdPrefix);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '%' || c < 0x20 || c > 0x7E) {
      id += '%';
      id += kHex[c >> 4];
      id += kHex[c & 15];
    } else {
      id += ch;
    }
  }
  return id;
}

std::filesystem::path pathOfRemoteId(const LibrarySnapshot& snapshot, std::string_view id) {
  std::filesystem::path literal{std::string(id)};
  // A real path may itself begin with "raw:", so a library track of that literal name takes
  // precedence over decoding.
  if (id.substr(0, kRawIdPrefix.size()) != kRawIdPrefix || findTrack(snapshot, literal)) return literal;
  std::string bytes;
  for (size_t i = kRawIdPrefix.size(); i < id.size(); ++i) {
    if (id[i] != '%') {
      bytes += id[i];
      continue;
    }
    // Both digits must lie within the id: a "%" with fewer than two characters behind it gives -1.
    // A malformed escape returns the literal path, which the callers then look up like any other.
    const int hi = i + 2 < id.size() ? hexDigitValue(id[i + 1]) : -1;
    const int lo = hi >= 0 ? hexDigitValue(id[i + 2]) : -1;
    if (lo < 0) return literal;
    const char b = static_cast<char>(hi * 16 + lo);
    if (b == '\0') return literal;  // no path holds one
    bytes += b;
    i += 2;
  }
  // remoteTrackId writes this form only for paths that are not UTF-8.
  if (isValidUtf8(bytes)) return literal;
  return std::filesystem::path(std::move(bytes));
}

namespace {

// Three decimals with a point whatever the locale; a value that is not a
// number never reaches the phone as "nan".
void appendFixed(std::string& out, double v, double fallback) {
  // The caller picks the substitute: -1 for an unknown position, 0 for the other values.
  if (!std::isfinite(v)) v = fallback;
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 3);
  out.append(text, r.ec == std::errc() ? r.ptr : text);
}

void appendInt(std::string& out, long long v) {
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, v);
  out.append(text, r.ptr);
}

void appendKey(std::string& out, std::string_view key) {
  // Needs a text that already contains the opening brace of the object. A comma is added unless
  // the key directly follows that brace, so members can be appended in any order and left out
  // freely.
  if (out.back() != '{') out += ',';
  appendJsonString(out, key);
  out += ':';
}

// Text must arrive as std::string or string_view: a plain const char* would pick the bool overload
// below, because pointer to bool is a built-in conversion and beats the one to string_view.
void appendMember(std::string& out, std::string_view key, std::string_view text) {
  appendKey(out, key);
  appendJsonString(out, text);
}

void appendMember(std::string& out, std::string_view key, bool value) {
  appendKey(out, key);
  out += value ? "true" : "false";
}

const std::string& queryParam(const net::HttpServer::Request& r, const std::string& name) {
  // The static empty string gives a missing parameter something to refer to. Otherwise the
  // reference points into the request and lives as long as it does.
  static const std::string kEmpty;
  const auto it = r.query.find(name);
  return it == r.query.end() ? kEmpty : it->second;
}

bool isAlphanumeric(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

bool findPath(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& p) {
  return std::find(paths.begin(), paths.end(), p) != paths.end();
}

std::string_view imageType(const std::vector<uint8_t>& bytes) {
  // Tells PNG by its first two bytes; everything else is labelled JPEG.
  return bytes.size() > 4 && bytes[0] == 0x89 && bytes[1] == 'P' ? "image/png" : "image/jpeg";
}

net::HttpServer::Response jsonAnswer(int status, std::string body) {
  net::HttpServer::Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

}  // namespace

// [SECTION] Lifecycle

RemoteControl::RemoteControl(Library& library, KaraokeIndex& karaoke)
    : RemoteControl(library, [&karaoke](const std::filesystem::path& p) { return karaoke.hasKaraoke(p); }) {}

RemoteControl::RemoteControl(Library& library, KaraokeCheck hasKaraoke)
    : library_(library), hasKaraoke_(std::move(hasKaraoke)) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
}

// Stops the server first, while the mutex, the status and the other members its handler uses still
// exist.
RemoteControl::~RemoteControl() { server_.stop(); }

void RemoteControl::configure(bool enabled, bool party, uint16_t port, const std::string& key, bool karaokeOnly,
                              bool guestSkip, bool guestVolume, bool guestVisuals) {
  {
    // The rights and the key are applied on each call, so they change without a server restart.
    // The lock ends before the server is stopped, since a request still being handled may be
    // waiting for this mutex.
    std::lock_guard lock(mutex_);
    party_ = party;
    karaokeOnly_ = karaokeOnly;
    guestSkip_ = guestSkip;
    guestVolume_ = guestVolume;
    guestVisuals_ = guestVisuals;
    // An empty key keeps the present one and makes a new one just the first time; otherwise each
    // call before the setting is stored would change the link.
    if (!key.empty()) key_ = key;
    else if (key_.empty()) key_ = makePairingKey();
  }
  // Compares with the last requested values, not with whether the server runs: a start that failed
  // is not tried again until the switch or the port changes.
  if (enabled == lastEnabled_ && port == lastPort_) return;
  lastEnabled_ = enabled;
  lastPort_ = port;
  server_.stop();
  if (enabled) server_.start(port, [this](const net::HttpServer::Request& r) { return handleRequest(r); });
}

std::vector<RemoteCommand> RemoteControl::takeCommands() {
  std::lock_guard lock(mutex_);
  std::vector<RemoteCommand> out;
  // Swapping empties the queue under the lock, so a command is handed out once and the caller runs
  // it without holding the mutex.
  out.swap(commands_);
  return out;
}

void RemoteControl::setWishLimit(int n) {
  std::lock_guard lock(mutex_);
  wishLimit_ = std::max(0, n);
}

std::string RemoteControl::pairingKey() {
  std::lock_guard lock(mutex_);
  return key_;
}

std::vector<std::string> RemoteControl::urls() {
  if (!server_.running()) return {};
  const std::string key = pairingKey();
  std::vector<std::string> out;
  for (const std::string& a : net::localIpv4Addresses()) {
    out.push_back("http://" + a + ":" + std::to_string(server_.port()) + "/?k=" + key);
  }
  return out;
}

std::string RemoteControl::wishedBy(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  const RemoteWish* w = findWish(path);
  // Copies the name while the lock is held; the pointer from findWish can dangle as soon as
  // another thread changes the wishes.
  return w ? w->guestName : std::string();
}

int RemoteControl::connectedPhones() {
  const double now = nowSeconds();
  int count = 0;
  {
    std::lock_guard lock(mutex_);
    for (const RecentClient& c : recentClients_) {
      // A phone counts as connected for 15 seconds after its last request with a valid key.
      if (now - c.lastSeen < 15.0 && c.clientId.rfind("relay:", 0) != 0) ++count;
    }
  }
  return count + std::max(0, relayPhones.load());
}

void RemoteControl::publish(RemoteStatus status) {
  std::lock_guard lock(mutex_);
  status_ = std::move(status);
  // Follows the assignment, because pruning compares with the queue of the new status.
  pruneWishes(nowSeconds());
}

const RemoteWish* RemoteControl::findWish(const std::filesystem::path& path) const {
  // An empty path means that nothing with a path is playing, so it matches no wish. The caller
  // must hold the mutex, here as in countGuestWishes and pruneWishes.
  if (path.empty()) return nullptr;
  for (const RemoteWish& w : wishes_) {
    if (w.path == path) return &w;
  }
  return nullptr;
}

int RemoteControl::countGuestWishes(const std::string& guestId) const {
  int n = 0;
  for (const RemoteWish& w : wishes_) {
    // The track being played no longer counts, so a guest gets a place back as soon as a wish
    // starts.
    if (w.guestId == guestId && w.path != status_.path) ++n;
  }
  return n;
}

void RemoteControl::pruneWishes(double now) {
  std::erase_if(wishes_, [&](const RemoteWish& w) {
    // A new wish is in no published queue until the main thread has run its command and published
    // again; the 8 seconds bridge that gap. After them it lasts as long as its path is in the
    // queue, the current entry included.
    return now - w.time > 8.0 && !findPath(status_.queuedPaths, w.path);
  });
}

TrackFilter RemoteControl::karaokeFilter(bool karaokeOnly) const {
  // An empty filter stands for no restriction. With the restriction on but no karaoke check set,
  // no track passes.
  if (!karaokeOnly) return {};
  return [this](const LibraryTrack& t) { return hasKaraoke_ && hasKaraoke_(t.path); };
}

// [SECTION] Requests

// The one routing table of the LAN server and the relay.
const RemoteControl::Route RemoteControl::kRoutes[] = {
    {{"/", "", false}, &RemoteControl::answerPage},
    {{"/index.html", "", false}, &RemoteControl::answerPage},
    {{"/api/state", "", false}, &RemoteControl::answerState},
    {{"/api/cover", "", false}, &RemoteControl::answerCover},
    {{"/api/artists", "", true}, &RemoteControl::answerArtists},
    {{"/api/albums", "", true}, &RemoteControl::answerAlbums},
    {{"/api/search", "", true}, &RemoteControl::answerSearch},
    {{"/api/art", "", false}, &RemoteControl::answerArt},
    {{"/api/cmd", "POST", false}, &RemoteControl::handleCommand},
};

std::vector<RemoteRoute> RemoteControl::routes() {
  std::vector<RemoteRoute> out;
  for (const Route& r : kRoutes) out.push_back(r.route);
  return out;
}

net::HttpServer::Response RemoteControl::handleRequest(const net::HttpServer::Request& request) {
  std::string key;
  bool party;
  {
    std::lock_guard lock(mutex_);
    key = key_;
    party = party_;
  }

  // Every route, the page included, needs the key: a page on another site or
  // a rebound host name cannot know it, so no Host or Origin check is made.
  const auto k = request.query.find("k");
  // The lengths are compared first, as sodium_memcmp reads the same number of bytes from both. Its
  // running time does not depend on where the keys differ. An empty key refuses all requests.
  const bool keyOk = !key.empty() && k != request.query.end() && k->second.size() == key.size() &&
                     sodium_memcmp(k->second.data(), key.data(), key.size()) == 0;
  if (!keyOk) {
    net::HttpServer::Response r;
    r.status = 403;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "Quorvant: Bitte den QR-Code in Quorvant scannen. / Please scan the QR code in Quorvant.";
    return r;
  }

  {
    std::lock_guard lock(mutex_);
    const double t = nowSeconds();
    // Reached only with the right key, so other callers are not counted as phones.
    auto it = std::find_if(recentClients_.begin(), recentClients_.end(),
                           [&](const RecentClient& c) { return c.clientId == request.client; });
    if (it != recentClients_.end()) {
      it->lastSeen = t;
    } else {
      recentClients_.push_back({request.client, t});
      // Drops the client first seen longest ago, since entries keep their place when lastSeen is
      // renewed.
      if (recentClients_.size() > kMaxRecentClients) recentClients_.erase(recentClients_.begin());
    }
  }

  const auto* route = std::find_if(std::begin(kRoutes), std::end(kRoutes), [&](const Route& r) {
    // The method is part of the match, so a GET on /api/cmd finds no route and gets the 404, not a
    // separate answer about the method.
    return r.route.path == request.path && (r.route.method.empty() || r.route.method == request.method);
  });
  if (route == std::end(kRoutes)) return jsonAnswer(404, "{}");
  // An empty array, because the party routes answer with lists.
  if (route->route.partyOnly && !party) return jsonAnswer(403, "[]");
  return (this->*route->answer)(request, party);
}

net::HttpServer::Response RemoteControl::answerPage(const net::HttpServer::Request&, bool) {
  net::HttpServer::Response r;
  r.contentType = "text/html; charset=utf-8";
  r.body = std::string(phonePage());
  r.headers = {{"Content-Security-Policy",
                "default-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src 'self'"},
               {"Referrer-Policy", "no-referrer"}};
  return r;
}

net::HttpServer::Response RemoteControl::answerState(const net::HttpServer::Request&, bool) {
  return jsonAnswer(200, stateJson());
}

net::HttpServer::Response RemoteControl::answerCover(const net::HttpServer::Request&, bool) {
  std::filesystem::path coverPath;
  std::vector<uint8_t> bytes;
  {
    // Copies under the lock and looks for the cover after it, so a slow disk does not hold up the
    // main thread's publish. Bytes from the session take precedence over the file's cover.
    std::lock_guard lock(mutex_);
    coverPath = status_.coverPath;
    bytes = status_.coverBytes;
  }
  if (bytes.empty() && !coverPath.empty()) bytes = findCover(coverPath);
  if (bytes.empty()) return jsonAnswer(404, "{}");
  net::HttpServer::Response r;
  r.contentType = std::string(imageType(bytes));
  r.body.assign(bytes.begin(), bytes.end());
  r.headers = {{"Cache-Control", "max-age=3600"}};
  return r;
}

net::HttpServer::Response RemoteControl::answerArtists(const net::HttpServer::Request&, bool) {
  return jsonAnswer(200, artistsJson());
}

net::HttpServer::Response RemoteControl::answerAlbums(const net::HttpServer::Request& request, bool) {
  return jsonAnswer(200, albumsJson(queryParam(request, "artist")));
}

net::HttpServer::Response RemoteControl::answerSearch(const net::HttpServer::Request& request, bool) {
  return jsonAnswer(200, searchJson(queryParam(request, "q"), queryParam(request, "artist"),
                                    queryParam(request, "album")));
}

net::HttpServer::Response RemoteControl::answerArt(const net::HttpServer::Request& request, bool) {
  // Only a track of the library, found by exact lookup, is ever read: the
  // id a phone sends names nothing else on disk.
  const auto snap = library_.snapshot();
  const LibraryTrack* track = findTrack(*snap, pathOfRemoteId(*snap, queryParam(request, "f")));
  if (!track) return jsonAnswer(404, "{}");
  const std::vector<uint8_t> bytes = findCover(track->path);
  if (bytes.empty()) return jsonAnswer(404, "{}");
  net::HttpServer::Response r;
  r.contentType = std::string(imageType(bytes));
  r.body.assign(bytes.begin(), bytes.end());
  r.headers = {{"Cache-Control", "max-age=86400"}};
  return r;
}

// [SECTION] Commands

namespace {

// The guests' right a command needs in party mode.
enum class GuestRight { None, Skip, Volume, Visuals };

struct CommandAction {
  std::string_view name;  // "a"
  RemoteCommandType type;
  GuestRight right;
};

// Play and pause needs no right and stays open to guests; seeking and going live fall under
// skipping. Outside party mode the rights are not consulted.
constexpr CommandAction kCommandActions[] = {
    {"play", RemoteCommandType::PlayPause, GuestRight::None},
    {"next", RemoteCommandType::Next, GuestRight::Skip},
    {"prev", RemoteCommandType::Previous, GuestRight::Skip},
    {"vol", RemoteCommandType::Volume, GuestRight::Volume},
    {"modenext", RemoteCommandType::NextMode, GuestRight::Visuals},
    {"modeprev", RemoteCommandType::PreviousMode, GuestRight::Visuals},
    {"seek", RemoteCommandType::Seek, GuestRight::Skip},
    {"live", RemoteCommandType::GoLive, GuestRight::Skip},
    {"enqueue", RemoteCommandType::Enqueue, GuestRight::None},
    {"playnext", RemoteCommandType::PlayNext, GuestRight::None},
};

}  // namespace

std::vector<std::string_view> RemoteControl::commandActions() {
  std::vector<std::string_view> out;
  for (const CommandAction& a : kCommandActions) out.push_back(a.name);
  return out;
}

net::HttpServer::Response RemoteControl::handleCommand(const net::HttpServer::Request& request, bool party) {
  // A missing "a" yields an empty text, which matches no action and ends in the 400 below.
  const std::string& action = queryParam(request, "a");
  const auto* found = std::find_if(std::begin(kCommandActions), std::end(kCommandActions),
                                   [&](const CommandAction& a) { return a.name == action; });

  bool skipOk, volumeOk, visualsOk, karaokeOnly;
  {
    std::lock_guard lock(mutex_);
    // Read together under one lock, so the rights belong to the same configuration. Outside party
    // mode they are all granted.
    skipOk = !party_ || guestSkip_;
    volumeOk = !party_ || guestVolume_;
    visualsOk = !party_ || guestVisuals_;
    karaokeOnly = karaokeOnly_;
  }
  if (found != std::end(kCommandActions) &&
      ((!skipOk && found->right == GuestRight::Skip) || (!volumeOk && found->right == GuestRight::Volume) ||
       (!visualsOk && found->right == GuestRight::Visuals))) {
    return jsonAnswer(403, "{}");
  }

  RemoteCommand command;
  // Whole-text, finite numbers only: "nan" or "1e309" would otherwise reach
  // the volume.
  double value = 0;
  if (!parseDouble(queryParam(request, "v"), value)) value = 0;
  command.value = value;

  if (found == std::end(kCommandActions)) return jsonAnswer(400, "{}");
  command.type = found->type;

  const bool wish = command.type == RemoteCommandType::Enqueue || command.type == RemoteCommandType::PlayNext;
  if (wish) {
    const auto f = request.query.find("f");
    // Wishes exist only in party mode and need a track id.
    if (!party || f == request.query.end()) return jsonAnswer(400, "{}");
    command.path = pathOfRemoteId(*library_.snapshot(), f->second);
    // Asked before the mutex is taken below, so the karaoke lookup does not block the main thread.
    if (karaokeOnly && !(hasKaraoke_ && hasKaraoke_(command.path))) return jsonAnswer(403, "");
    command.guestId = request.client;
    const auto g = request.query.find("g");
    // The id chosen by the phone is used if it has 8 to 32 letters or digits. Otherwise the wish
    // counts for the client name set above, which all guests behind that name then share.
    if (g != request.query.end() && g->second.size() >= 8 && g->second.size() <= 32 && isAlphanumeric(g->second)) {
      command.guestId = g->second;
    }
    const auto n = request.query.find("n");
    if (n != request.query.end()) command.guestName = sanitizeGuestName(n->second);
  }

  // One lock spans the count, the record and the queueing; the LAN server and the relay worker
  // both get here, and two quick taps could otherwise pass the limit together.
  std::lock_guard lock(mutex_);
  // A track already wished keeps its first guest: it is queued again but neither recorded twice
  // nor checked against the limit.
  const bool newWish = wish && !findWish(command.path);
  // With a limit of 3 and three wishes still waiting, the fourth gets 429 and "max":3, and nothing
  // is queued.
  if (newWish && wishLimit_ > 0 && countGuestWishes(command.guestId) >= wishLimit_) {
    std::string body = "{\"error\":\"limit\",\"max\":";
    appendInt(body, wishLimit_);
    body += '}';
    return jsonAnswer(429, std::move(body));
  }
  // A full queue drops the command, as a phone that taps too fast expects;
  // no wish is recorded for it, so it neither shows nor counts against the
  // guest.
  if (commands_.size() >= kMaxCommands) return jsonAnswer(204, "");
  // When the list of wishes is full the track is still queued, just without a guest's name. This
  // must precede the move below, which empties the command.
  if (newWish && wishes_.size() < kMaxWishes)
    wishes_.push_back({command.path, command.guestId, command.guestName, nowSeconds()});
  commands_.push_back(std::move(command));
  return jsonAnswer(204, "");
}

// [SECTION] JSON

std::string RemoteControl::stateJson() {
  // Held until the text is complete, so that status, rights and wishes belong together and the
  // pointers from findWish stay valid.
  std::lock_guard lock(mutex_);
  const RemoteStatus& s = status_;
  std::string out;
  out.reserve(512 + s.queue.size() * 160);
  out += '{';
  appendMember(out, "title", s.title);
  appendMember(out, "artist", s.artist);
  appendMember(out, "album", s.album);
  appendMember(out, "app", s.app);
  appendMember(out, "mode", s.mode);
  appendMember(out, "lyric", s.lyric);
  appendMember(out, "coverKey", s.coverKey);
  appendMember(out, "playing", s.playing);
  appendMember(out, "radio", s.radio);
  appendMember(out, "party", party_);
  // Reported only in party mode, where wishes are possible; the stored setting alone does not show
  // here.
  appendMember(out, "karaoke", party_ && karaokeOnly_);
  appendMember(out, "skip", !party_ || guestSkip_);
  appendMember(out, "volCtl", !party_ || guestVolume_);
  appendMember(out, "visCtl", !party_ || guestVisuals_);
  appendMember(out, "german", s.german);
  appendKey(out, "position");
  appendFixed(out, s.position, -1.0);
  appendKey(out, "duration");
  appendFixed(out, s.duration, 0.0);
  appendKey(out, "radioDelay");
  appendFixed(out, s.radioDelay, 0.0);
  appendKey(out, "volume");
  appendFixed(out, s.volume, 0.0);
  if (party_) {
    appendKey(out, "limit");
    appendInt(out, wishLimit_);
    // Credits the playing track. Guest names and tags are added in party mode only.
    if (const RemoteWish* w = findWish(s.path)) {
      appendMember(out, "by", w->guestName);
      appendMember(out, "w", guestTag(w->guestId));
    }
  }
  appendKey(out, "queue");
  out += '[';
  // Lock order: this mutex, then the library's (inside snapshot()).
  std::shared_ptr<const LibrarySnapshot> snap;
  if (!s.queue.empty()) snap = library_.snapshot();
  for (size_t i = 0; i < s.queue.size(); ++i) {
    const RemoteQueueItem& item = s.queue[i];
    if (i > 0) out += ',';
    out += '{';
    appendMember(out, "title", item.title);
    appendMember(out, "artist", item.artist);
    const LibraryTrack* t = findTrack(*snap, item.path);
    // The id is sent only when there is a cover, and answerArt resolves it back to the track.
    if (t && t->tags.hasCover) appendMember(out, "id", remoteTrackId(t->path));
    if (party_) {
      if (const RemoteWish* w = findWish(item.path)) {
        appendMember(out, "by", w->guestName);
        appendMember(out, "w", guestTag(w->guestId));
      }
    }
    out += '}';
  }
  out += "]}";
  return out;
}

namespace {

// The queued paths must be sorted, since binary_search relies on it; searchJson sorts its copy.
// Note that "by" is the album artist here, while in stateJson it is the guest.
void appendTrackItem(std::string& out, const LibraryTrack& t, const std::vector<std::filesystem::path>& queued) {
  out += '{';
  appendMember(out, "title", t.displayTitle());
  appendMember(out, "artist", t.tags.artist);
  appendMember(out, "album", t.tags.album);
  appendMember(out, "by", t.tags.albumArtist.empty() ? t.tags.artist : t.tags.albumArtist);
  appendMember(out, "id", remoteTrackId(t.path));
  appendKey(out, "dur");
  // Converting a double that does not fit an integer is undefined, hence the check and the clamp.
  // Adding 0.5 rounds to whole seconds: 215.6 becomes 216.
  const double d = std::isfinite(t.tags.duration) ? std::clamp(t.tags.duration, 0.0, 1e12) : 0.0;
  appendInt(out, static_cast<long long>(d + 0.5));
  appendMember(out, "cover", t.tags.hasCover);
  appendMember(out, "queued", std::binary_search(queued.begin(), queued.end(), t.path));
  out += '}';
}

}  // namespace

std::string RemoteControl::searchJson(const std::string& q, const std::string& artist, const std::string& album) {
  bool karaokeOnly;
  std::vector<std::filesystem::path> queued;
  {
    std::lock_guard lock(mutex_);
    karaokeOnly = karaokeOnly_;
    // A copy, so sorting and searching run without the mutex and the published order stays as it
    // is.
    queued = status_.queuedPaths;
  }
  std::sort(queued.begin(), queued.end());
  const TrackFilter filter = karaokeFilter(karaokeOnly);
  const auto snap = library_.snapshot();
  // The most specific parameter wins: an album, narrowed by the artist, then an artist alone, then
  // the free text. "q" is ignored as soon as one of the others is given.
  const std::vector<size_t> hits = !album.empty()    ? tracksOfAlbum(*snap, album, artist, filter)
                                   : !artist.empty() ? tracksOfArtist(*snap, artist, filter)
                                                     : searchLibrary(*snap, q, filter);
  std::string out = "[";
  for (size_t i = 0; i < hits.size(); ++i) {
    if (i > 0) out += ',';
    appendTrackItem(out, (*snap)[hits[i]], queued);
  }
  out += ']';
  return out;
}

std::string RemoteControl::artistsJson() {
  bool karaokeOnly;
  {
    std::lock_guard lock(mutex_);
    karaokeOnly = karaokeOnly_;
  }
  const auto snap = library_.snapshot();
  // The entries hold track indices, which are valid for this snapshot only; the cover below must
  // be looked up in the same one.
  const std::vector<ArtistEntry> entries = listArtists(*snap, karaokeFilter(karaokeOnly));
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ',';
    out += '{';
    appendMember(out, "name", entries[i].name);
    appendKey(out, "count");
    appendInt(out, entries[i].count);
    // Left out when no track of the artist offers a cover, so the phone has nothing to request.
    if (entries[i].coverTrack != kNoCoverTrack) appendMember(out, "cover", remoteTrackId((*snap)[entries[i].coverTrack].path));
    out += '}';
  }
  out += ']';
  return out;
}

std::string RemoteControl::albumsJson(const std::string& artist) {
  bool karaokeOnly;
  {
    std::lock_guard lock(mutex_);
    karaokeOnly = karaokeOnly_;
  }
  const auto snap = library_.snapshot();
  // Without an artist the list covers the whole library and gets the smaller number, 40; for one
  // artist it is 100.
  const std::vector<AlbumEntry> entries =
      listAlbums(*snap, artist.empty() ? 40 : 100, karaokeFilter(karaokeOnly), artist);
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ',';
    out += '{';
    appendMember(out, "name", entries[i].name);
    appendMember(out, "artist", entries[i].artist);
    appendMember(out, "year", entries[i].year);
    appendKey(out, "count");
    appendInt(out, entries[i].count);
    if (entries[i].coverTrack != kNoCoverTrack) appendMember(out, "cover", remoteTrackId((*snap)[entries[i].coverTrack].path));
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace quor
