// [SECTION] Record comparison and display names
// [SECTION] Covers
// [SECTION] Worker

#include "audio/MediaSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

#include "app/base/Log.h"
#include "app/base/TextUtil.h"
#include "http/Http.h"
#include "library/TrackTags.h"
#include "platform/mpris.h"

namespace quor {

// [SECTION] Record comparison and display names

bool NowPlaying::differs(const NowPlaying& a, const NowPlaying& b) {
  if (a.title != b.title || a.artist != b.artist || a.album != b.album || a.appName != b.appName) return true;
  if (a.playing != b.playing || a.thumbnail.size() != b.thumbnail.size()) return true;
  const bool aUnknown = a.position < 0;
  const bool bUnknown = b.position < 0;
  if (aUnknown != bUnknown) return true;
  if (aUnknown) return false;
  // Regular progress publishes nothing; a seek or any other jump does.
  double pa = a.position;
  double pb = b.position + (b.playing ? std::max(a.positionTime - b.positionTime, 0.0) : 0.0);
  if (a.duration > 0) pa = std::min(pa, a.duration);
  if (b.duration > 0) pb = std::min(pb, b.duration);
  return std::fabs(pa - pb) > 1.5;
}

std::string appDisplayName(std::string_view id) {
  std::string s(id);
  if (size_t bang = s.rfind('!'); bang != std::string::npos) s = s.substr(bang + 1);
  if (s.size() > 4 && s.compare(s.size() - 4, 4, ".exe") == 0) s.resize(s.size() - 4);
  if (size_t dot = s.rfind('.'); dot != std::string::npos && dot + 1 < s.size()) s = s.substr(dot + 1);
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

namespace {

// The player's own name, else its bus name without the prefix and without
// the ".instance<pid>" some players add.
std::string playerName(const mpris::PlayerInfo& p) {
  if (!p.identity.empty()) return p.identity;
  std::string tail = p.busName.substr(std::min(p.busName.size(), std::string_view(mpris::kPrefix).size()));
  if (size_t inst = tail.find(".instance"); inst != std::string::npos) tail.resize(inst);
  return appDisplayName(tail);
}

double unixNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// [SECTION] Covers

namespace {

// A cover over the network: a 2xx answer's body, cut at the size limit.
std::vector<uint8_t> fetchCover(const std::string& url, const std::atomic<bool>* cancel) {
  static const std::atomic<bool> never{false};
  std::vector<uint8_t> bytes;
  http::Request req;
  req.url = url;
  req.connectTimeout = 5;
  req.receiveTimeout = 5;
  // A server that trickles bytes keeps the idle limit from ever firing.
  req.totalTimeout = NowPlaying::kCoverDeadlineSeconds;
  bool ok = false;
  std::string err = http::perform(
      req,
      [&](const http::ResponseInfo& info) {
        ok = info.status >= 200 && info.status < 300;
        return ok;
      },
      [&](const char* data, size_t size) {
        size_t room = NowPlaying::kMaxThumbnail - bytes.size();
        bytes.insert(bytes.end(), data, data + std::min(size, room));
        return bytes.size() < NowPlaying::kMaxThumbnail;
      },
      cancel ? *cancel : never);
  if (!err.empty() || !ok || (cancel && cancel->load())) bytes.clear();
  return bytes;
}

}  // namespace

std::vector<uint8_t> readCoverUrl(const std::string& url, const std::atomic<bool>* cancel) {
  std::vector<uint8_t> bytes;
  if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) return fetchCover(url, cancel);
  constexpr std::string_view kFile = "file://";
  if (url.rfind(kFile, 0) != 0) return bytes;
  std::string rest = url.substr(kFile.size());
  if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
  if (rest.empty() || rest[0] != '/') return bytes;
  const std::string path = percentDecode(rest);
  if (path.find('\0') != std::string::npos) return bytes;
  // Non-blocking open: a player naming a pipe must not stall the worker.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    size_t want = std::min<size_t>(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), NowPlaying::kMaxThumbnail);
    bytes.resize(want);
    size_t got = 0;
    while (got < want) {
      ssize_t n = ::read(fd, bytes.data() + got, want - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  // Any program on the session bus may name any file of the user's here,
  // and the cover goes to the screen and to every phone: only a picture
  // is taken, as beside a track.
  if (!isJpegOrPng(bytes)) bytes.clear();
  return bytes;
}

// [SECTION] Worker

std::unique_ptr<MediaSession> MediaSession::create(std::string ownBusName) {
  return std::unique_ptr<MediaSession>(new MediaSession(std::move(ownBusName)));
}

void MediaSession::stop(std::unique_ptr<MediaSession> session) {
  if (!session) return;
  session->cancel_ = true;
  session->worker_.request_stop();
  session->wake.notify_all();
  session.reset();
}

MediaSession::MediaSession(std::string ownBusName) : ownBusName_(std::move(ownBusName)) {
  worker_ = std::jthread([this](std::stop_token st) { poll(st); });
}

MediaSession::~MediaSession() {
  cancel_ = true;
  worker_.request_stop();
  wake.notify_all();
  if (worker_.joinable()) worker_.join();
}

void MediaSession::poll(std::stop_token stop) {
  mpris::Bus bus;
  bool busWorked = false;     // this connection answered once: later errors are worth a warning
  bool noBusLogged = false;   // the missing bus is said once
  std::string followed;       // bus name of the player shown
  std::string thumbKey;
  std::vector<uint8_t> thumbBytes;
  // The cover of thumbKey while it is read, on a thread of its own so that
  // titles, state and commands never wait on a download; reads superseded
  // by a newer cover are parked until they end.
  std::future<std::vector<uint8_t>> thumbRead;
  std::vector<std::future<std::vector<uint8_t>>> parkedReads;
  auto isDone = [](const std::future<std::vector<uint8_t>>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };

  while (!stop.stop_requested()) {
    if (!bus.isOpen()) {
      busWorked = false;
      std::string err = bus.open();
      if (!err.empty() && !noBusLogged) {
        logInfo("System-Medien: kein D-Bus-Sitzungsbus ({})", err);
        noBusLogged = true;
      }
    }
    std::vector<std::string> names;
    std::string err = bus.isOpen() ? bus.listPlayers(ownBusName_, names) : std::string("-");
    if (bus.isOpen() && !err.empty()) {
      if (busWorked) logWarn("System-Medien: {}", err);
      else if (!noBusLogged) {
        logInfo("System-Medien: kein D-Bus-Sitzungsbus ({})", err);
        noBusLogged = true;
      }
      bus.close();
    } else if (bus.isOpen()) {
      busWorked = true;
      noBusLogged = false;
      std::vector<mpris::PlayerInfo> players;
      for (const auto& n : names) {
        mpris::PlayerInfo p;
        if (bus.readPlayer(n, p).empty()) players.push_back(std::move(p));
      }
      // The player shown: a playing one before a paused one before the
      // rest; among equals the one shown so far, else the first by name.
      auto rank = [](const mpris::PlayerInfo& p) { return p.status == "Playing" ? 2 : p.status == "Paused" ? 1 : 0; };
      mpris::PlayerInfo* pick = nullptr;
      for (auto& p : players) {
        if (!pick || rank(p) > rank(*pick) || (rank(p) == rank(*pick) && p.busName == followed)) pick = &p;
      }

      NowPlaying np;
      int32_t cmd = command.exchange(SessionNone);
      if (!pick) {
        followed.clear();
        thumbKey.clear();
        thumbBytes.clear();
        if (thumbRead.valid()) parkedReads.push_back(std::move(thumbRead));
      } else {
        followed = pick->busName;
        if (cmd == SessionPlayPause || cmd == SessionNext || cmd == SessionPrevious) {
          mpris::Command c = cmd == SessionPlayPause ? mpris::Command::PlayPause
                             : cmd == SessionNext    ? mpris::Command::Next
                                                     : mpris::Command::Previous;
          bus.send(pick->busName, c);
          mpris::PlayerInfo fresh;
          if (bus.readPlayer(pick->busName, fresh).empty()) *pick = std::move(fresh);
        }
        // Another program's texts go to the screen and the phones as one
        // line each, cleaned as every text from outside.
        np.title = withoutControlChars(pick->title);
        np.artist = withoutControlChars(pick->artist);
        np.album = withoutControlChars(pick->album);
        np.appName = withoutControlChars(playerName(*pick));
        np.playing = pick->status == "Playing";
        double d = static_cast<double>(pick->lengthUs) / 1e6;
        if (d > 0) {
          np.duration = d;
          if (pick->hasPosition) {
            np.position = std::max(static_cast<double>(pick->positionUs) / 1e6, 0.0);
            np.positionTime = unixNow();
          }
        }
        // The art address is part of the key: players often name the cover
        // only after the title, and that cover must still be read.
        std::string key = np.title + "\n" + np.artist + "\n" + np.album + "\n" + pick->artUrl;
        if (key != thumbKey) {
          thumbKey = std::move(key);
          thumbBytes.clear();
          if (thumbRead.valid()) parkedReads.push_back(std::move(thumbRead));
          thumbRead = std::async(std::launch::async, [this, url = pick->artUrl] {
            std::vector<uint8_t> bytes = readCoverUrl(url, &cancel_);
            coverReady_ = true;
            wake.notify_all();
            return bytes;
          });
        }
        if (thumbRead.valid() && isDone(thumbRead)) thumbBytes = thumbRead.get();
        np.thumbnail = thumbBytes;
      }
      {
        std::lock_guard lock(mutex);
        if (NowPlaying::differs(np, current)) {
          current = std::move(np);
          ++version;
        }
      }
      bus.flush();
    }

    std::erase_if(parkedReads, isDone);

    std::mutex m;
    std::unique_lock lock(m);
    wake.wait_until(lock, stop, std::chrono::steady_clock::now() + std::chrono::seconds(1),
                    [&] { return command.load() != SessionNone || coverReady_.exchange(false); });
  }
  // Reads still running end at once: cancel_ is set before the stop.
}

}  // namespace quor
