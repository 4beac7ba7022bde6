// The phone remote control: the state holder behind the LAN server and the
// relay. It checks the pairing key, remembers the phones it saw, serves the
// phone page, the now-playing state, covers and the party guests' library
// lists, and queues the commands and wishes that the main thread later runs.
// It never touches the player itself.
#pragma once

#include "remote/HttpServer.h"
#include "remote/LibraryQuery.h"
#include "remote/Relay.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

class Library;
class KaraokeIndex;

struct RemoteQueueItem {
  std::string title;
  std::string artist;
  std::filesystem::path path;
};

// The now-playing snapshot the main thread publishes every 0.3 s.
struct RemoteStatus {
  std::string title;
  std::string artist;
  std::string album;
  std::string app;  // the other player's name; empty for our own playback
  bool playing = false;
  bool radio = false;
  double position = -1;  // seconds, -1 unknown
  double duration = 0;
  double radioDelay = 0;  // seconds behind live
  float volume = 0.8f;
  std::string mode;   // display name in the interface language
  std::string lyric;  // the synced line being sung
  std::filesystem::path path;  // the playing file, only for our own files
  std::vector<RemoteQueueItem> queue;             // upcoming, at most 10
  std::vector<std::filesystem::path> queuedPaths;  // from the current entry on, at most 2,000
  std::filesystem::path coverPath;
  std::vector<uint8_t> coverBytes;  // another player's thumbnail
  std::string coverKey;             // changes with the cover; empty without one
  bool german = true;
};

enum class RemoteCommandType : int {
  PlayPause = 0,
  Next = 1,
  Previous = 2,
  Volume = 3,
  NextMode = 4,
  PreviousMode = 5,
  Seek = 6,
  GoLive = 7,
  Enqueue = 8,
  PlayNext = 9,
};

struct RemoteCommand {
  RemoteCommandType type = RemoteCommandType::PlayPause;
  double value = 0;            // "v", 0 when absent
  std::filesystem::path path;  // Enqueue and PlayNext
  std::string guestId;
  std::string guestName;
};

struct RemoteWish {
  std::filesystem::path path;
  std::string guestId;
  std::string guestName;
  double time = 0;  // monotonic seconds
};

struct RecentClient {
  std::string clientId;
  double lastSeen = 0;
};

// Whether a track has synchronized lyrics; callable from any thread.
using KaraokeCheck = std::function<bool(const std::filesystem::path&)>;

// One route of the phone API as the LAN server and the relay answer it
// (docs/remote-api.md describes each).
struct RemoteRoute {
  std::string_view path;
  std::string_view method;  // the one method it answers; empty: any
  bool partyOnly = false;   // refused unless party mode is on
};

class RemoteControl {
 public:
  static constexpr size_t kMaxCommands = 64;
  static constexpr size_t kMaxWishes = 500;
  static constexpr size_t kMaxRecentClients = 32;

  RemoteControl(Library& library, KaraokeIndex& karaoke);
  RemoteControl(Library& library, KaraokeCheck hasKaraoke);
  ~RemoteControl();  // stops and joins the server thread
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

  // Every frame, main thread. The server is touched only when enabled or
  // the port changed since the last call that did.
  void configure(bool enabled, bool party, uint16_t port, const std::string& key, bool karaokeOnly,
                 bool guestSkip, bool guestVolume, bool guestVisuals);

  // The handler of the LAN server and the relay; any thread.
  net::HttpServer::Response handleRequest(const net::HttpServer::Request& request);
  // Every route the handler answers, and every action ("a") of "/api/cmd",
  // in the order of the tables it dispatches through.
  static std::vector<RemoteRoute> routes();
  static std::vector<std::string_view> commandActions();

  std::string stateJson();
  std::string searchJson(const std::string& q, const std::string& artist, const std::string& album);
  std::string artistsJson();
  std::string albumsJson(const std::string& artist);

  void publish(RemoteStatus status);
  std::vector<RemoteCommand> takeCommands();
  void setWishLimit(int n);
  std::string pairingKey();
  bool serverRunning() const { return server_.running(); }
  uint16_t serverPort() const { return server_.port(); }
  std::vector<std::string> urls();
  std::string wishedBy(const std::filesystem::path& path);
  int connectedPhones();

  // Written by the relay client.
  std::atomic<int> relayPhones{0};

 private:
  const RemoteWish* findWish(const std::filesystem::path& path) const;
  int countGuestWishes(const std::string& guestId) const;
  void pruneWishes(double now);
  TrackFilter karaokeFilter(bool karaokeOnly) const;

  // One answer per route; `party` as it was when the request came.
  using Answer = net::HttpServer::Response (RemoteControl::*)(const net::HttpServer::Request&, bool party);
  struct Route {
    RemoteRoute route;
    Answer answer;
  };
  static const Route kRoutes[];
  net::HttpServer::Response answerPage(const net::HttpServer::Request& request, bool party);
  net::HttpServer::Response answerState(const net::HttpServer::Request& request, bool party);
  net::HttpServer::Response answerCover(const net::HttpServer::Request& request, bool party);
  net::HttpServer::Response answerArtists(const net::HttpServer::Request& request, bool party);
  net::HttpServer::Response answerAlbums(const net::HttpServer::Request& request, bool party);
  net::HttpServer::Response answerSearch(const net::HttpServer::Request& request, bool party);
  net::HttpServer::Response answerArt(const net::HttpServer::Request& request, bool party);
  net::HttpServer::Response handleCommand(const net::HttpServer::Request& request, bool party);

  Library& library_;
  KaraokeCheck hasKaraoke_;
  net::HttpServer server_;
  bool lastEnabled_ = false;
  uint16_t lastPort_ = 0;

  std::mutex mutex_;  // guards everything below
  std::string key_;
  bool party_ = false;
  bool karaokeOnly_ = false;
  bool guestSkip_ = true, guestVolume_ = true, guestVisuals_ = true;
  RemoteStatus status_;
  std::vector<RemoteCommand> commands_;
  std::vector<RecentClient> recentClients_;
  std::vector<RemoteWish> wishes_;
  int wishLimit_ = 0;
};

// Appends the text as a JSON string: the quote, the backslash and bytes
// below 0x20 escaped, every byte that is not part of well-formed UTF-8 as
// U+FFFD (the answer must stay valid JSON whatever a tag or file name
// holds), every other byte as it is.
void appendJsonString(std::string& out, std::string_view text);

// The phone's name for a library track ("id" in the answers, "f" in the
// requests for artwork and wishes). A path that is valid UTF-8 is its own
// id; any other path (a Latin-1 name from an old archive)
// is "raw:" and its bytes, with '%' and every byte outside printable ASCII
// written as %XX, so that the id is valid UTF-8 and names exactly that file.
std::string remoteTrackId(const std::filesystem::path& path);
// The path behind an id: a library track whose path is the id itself, else
// the bytes of a "raw:" id that hold what only such an id holds (bytes that
// are not UTF-8), else the id's text as a path.
std::filesystem::path pathOfRemoteId(const LibrarySnapshot& snapshot, std::string_view id);

// 16 characters of "abcdefghjkmnpqrstuvwxyz23456789" from the system's
// random source.
std::string makePairingKey();

// At most 24 code points, broken UTF-8 dropped, cleaned as every text from
// outside is (withoutControlChars: controls and layout steering dropped, line
// breaks and tabs as blanks), blanks collapsed and trimmed.
std::string sanitizeGuestName(std::string_view name);

// FNV-1a of the guest id as 8 lower-case hex digits: the phone recognises
// its own wishes by it.
std::string guestTag(std::string_view guestId);

// Monotonic seconds.
double nowSeconds();

}  // namespace quor
