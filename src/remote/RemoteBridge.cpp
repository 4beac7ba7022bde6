// Sections:
//   [SECTION] Frame      settings, key, credentials, commands, publication
//   [SECTION] Commands   the effect of each phone command
//   [SECTION] Status     the now-playing snapshot
#include "remote/RemoteBridge.h"

#include "app/base/Settings.h"
#include "app/base/TextUtil.h"
#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "remote/LibraryQuery.h"
#include "render/ModeCatalogue.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quor {

// [SECTION] Frame

void ensureRelayCredentials(Settings& s) {
  // The room must have exactly 16 characters, whereas longer tokens are accepted as they are.
  // Valid values stay untouched, because replacing one would invalidate links already handed to
  // phones.
  if (s.remote_room.size() != 16) s.remote_room = randomCode(16);
  if (s.remote_app_token.size() < 16) s.remote_app_token = randomCode(24);
  if (s.remote_phone_token.size() < 16) s.remote_phone_token = randomCode(24);
  const auto key = base64Decode(s.remote_key);
  if (!key || key->size() != 32) s.remote_key = base64UrlEncode(randomBytes(32));
}

void updateRemoteBridge(RemoteBridge& b, double frameTime) {
  Settings& s = b.settings;
  const bool enabled = s.remote_enabled && !b.fresh;
  // The port is clamped before the cast, so a setting of 80 becomes 1024 and a value above 65535
  // cannot wrap around. Either karaoke setting is enough to restrict the wishes.
  b.remote.configure(enabled, s.remote_party, static_cast<uint16_t>(std::clamp(s.remote_port, 1024, 65000)),
                     s.remote_token, s.karaoke || s.remote_karaoke_only, s.remote_guest_skip, s.remote_guest_volume,
                     s.remote_guest_mode);
  // Zero, and with it any negative setting, means no limit in handleCommand.
  b.remote.setWishLimit(std::max(0, s.remote_wish_limit));
  // configure has made a key by now if the setting was empty. Storing it keeps the phones' links
  // valid when the settings are loaded again.
  if (s.remote_token.empty()) s.remote_token = b.remote.pairingKey();

  // Without a named relay endpoint there is nothing to poll: the relay stays
  // off and the phones pair over the LAN address.
  const bool relayWanted = enabled && s.remote_internet;
  if (relayWanted) ensureRelayCredentials(s);
  // Must follow ensureRelayCredentials: built earlier, the config would carry the old or empty
  // credentials for this frame and restart the worker in the next.
  const RelayConfig relayConfig = b.relayConfig ? b.relayConfig() : RelayConfig{};
  const bool relayOn = relayWanted && !relayConfig.url.empty();
  if (b.relay && b.relayConfig) b.relay->configure(relayOn, relayConfig);

  // Commands wait while neither the server nor the relay runs.
  if (!b.remote.serverRunning() && !relayOn) return;
  // Runs before the publication below, so a snapshot taken in this frame already shows the effect
  // of the commands.
  for (const RemoteCommand& c : b.remote.takeCommands()) runRemoteCommand(c, b.media, s, b.announce);

  // Without a lastPublish pointer there is no throttle and each frame publishes.
  if (b.lastPublish && frameTime - *b.lastPublish < 0.3) return;
  if (b.lastPublish) *b.lastPublish = frameTime;
  // Wall-clock time, because buildRemoteStatus subtracts the session's positionTime from it; the
  // frame time has another origin.
  const double unixNow =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  b.remote.publish(buildRemoteStatus(b.media, s, b.german, unixNow));
}

// [SECTION] Commands

void runRemoteCommand(const RemoteCommand& c, MediaController& media, Settings& settings,
                      const std::function<void(const WishAnnouncement&)>& announce) {
  Player& player = media.player;
  const bool station = player.current.kind == PlaybackKind::Radio;
  const bool file = player.current.kind == PlaybackKind::File;
  switch (c.type) {
    case RemoteCommandType::PlayPause:
      media.togglePlay();
      break;
    case RemoteCommandType::Next:
      if (station) {
        // The jump of 15 s is made only with more than 18 s of delay, which leaves over 3 s to the
        // live edge: 20 s behind becomes 5 s. Closer than that, the station goes live directly.
        if (player.radioBehindLive() > 18.0) player.radioSeekBy(15.0);
        else player.radioGoLive();
      } else {
        media.next();
      }
      break;
    case RemoteCommandType::Previous:
      if (station) player.radioSeekBy(-15.0);
      else media.previous();
      break;
    case RemoteCommandType::Volume: {
      // A value that is no number leaves the volume alone; everything else
      // lands in 0..1.
      if (!std::isnan(c.value)) settings.volume = static_cast<float>(std::clamp(c.value, 0.0, 1.0));
      // Moving the volume also lifts the mute, otherwise the change would stay inaudible.
      settings.muted = false;
      break;
    }
    case RemoteCommandType::NextMode:
      settings.mode = modeIdAtRow(modeRowOf(settings.mode) + 1);
      break;
    case RemoteCommandType::PreviousMode:
      settings.mode = modeIdAtRow(modeRowOf(settings.mode) - 1);
      break;
    case RemoteCommandType::Seek:
      // Only files can be sought to an absolute position; stations move relative to live through
      // Next and Previous.
      if (file && std::isfinite(c.value)) player.seek(c.value);
      break;
    case RemoteCommandType::GoLive:
      player.radioGoLive();
      break;
    case RemoteCommandType::Enqueue:
    case RemoteCommandType::PlayNext: {
      // Holding the snapshot keeps the track pointer valid through the announcement, even if the
      // library publishes a new one meanwhile. A path the library does not know ends the command
      // here, with no announcement.
      const auto snap = media.library.snapshot();
      const LibraryTrack* track = findTrack(*snap, c.path);
      if (!track) return;
      if (c.type == RemoteCommandType::Enqueue) media.appendToQueue({track->path});
      else media.playNext({track->path});
      int position = 0;
      const PlayQueue& q = media.queue;
      if (q.current) {
        // Searches from the back, so of several copies the farthest one counts, which is the one
        // just appended by Enqueue. With the current entry at index 2 and the track at index 5 the
        // position is 3. The current entry itself is not examined, and without one the position
        // stays 0.
        for (size_t i = q.entries.size(); i > *q.current + 1; --i) {
          if (q.entries[i - 1].path == track->path) {
            position = static_cast<int>(i - 1 - *q.current);
            break;
          }
        }
      }
      if (announce) announce({c.guestName, track->displayTitle(), track->tags.artist, track->path, position});
      break;
    }
  }
}

// [SECTION] Status

namespace {

std::string fileNameOf(const std::filesystem::path& path) {
  const std::string s = path.string();
  const size_t cut = s.find_last_of("/\\");
  return cut == std::string::npos ? s : s.substr(cut + 1);
}

}  // namespace

RemoteStatus buildRemoteStatus(MediaController& media, const Settings& settings, bool german, double unixNow) {
  RemoteStatus s;
  Player& player = media.player;
  s.playing = playsOrBuffers(player.state);
  s.volume = settings.volume;
  s.mode = tr(findModeInfo(settings.mode).name);
  s.german = german;

  // The program's own file comes first, then its station; another player's session is shown only
  // when neither is current.
  const TrackInfo& cur = player.current;
  if (cur.kind == PlaybackKind::File) {
    s.title = cur.title;
    s.artist = cur.artist;
    s.album = cur.album;
    s.position = player.position();
    s.duration = player.duration();
    s.path = cur.path;
    s.coverPath = cur.path;
    // Phones see the key, not the path. The title's length is added to the file name, so a changed
    // title can change the key too.
    s.coverKey = fileNameOf(cur.path) + std::to_string(cur.title.size());
  } else if (cur.kind == PlaybackKind::Radio) {
    s.radio = true;
    s.album = cur.artist;  // the station's name
    // Splits at the first separator: "A - B - C" gives artist "A" and title "B - C". Without one
    // the whole text is the title.
    const size_t dash = cur.title.find(" - ");
    if (dash != std::string::npos) {
      s.artist = cur.title.substr(0, dash);
      s.title = cur.title.substr(dash + 3);
    } else {
      s.title = cur.title;
    }
    s.radioDelay = player.radioBehindLive();
  } else if (!media.sessionInfo.title.empty() || !media.sessionInfo.artist.empty()) {
    const NowPlaying& n = media.sessionInfo;
    s.title = n.title;
    s.artist = n.artist;
    s.album = n.album;
    s.app = n.appName;
    // Replaces the value taken from the program's own player, which says nothing about this
    // session.
    s.playing = n.playing;
    // A negative position means unknown and is passed on as -1; it must not be carried forward,
    // and it also switches the lyrics off below.
    if (n.position < 0) {
      s.position = -1;
    } else {
      double p = n.position;
      // Position 30 reported at time 1000 reads 34.5 at 1004.5. The maximum keeps a clock set back
      // from moving it backwards, and the duration caps it only when one is known.
      if (n.playing) p += std::max(0.0, unixNow - n.positionTime);
      if (n.duration > 0) p = std::min(p, n.duration);
      s.position = p;
    }
    s.duration = n.duration;
    s.coverBytes = n.thumbnail;
    if (!s.coverBytes.empty()) s.coverKey = "sys" + std::to_string(s.coverBytes.size()) + s.title;
  }

  const LyricsManager& lyrics = media.lyrics;
  if (lyrics.state == 2 && lyrics.lyrics.synced && s.position >= 0) {
    // The last line that has started wins, which relies on lines sorted by time. The 0.12 s lead
    // shows a line at 14.0 from position 13.88 on.
    for (const LyricsLine& line : lyrics.lyrics.lines) {
      if (line.time <= s.position + 0.12) s.lyric = line.text;
    }
  }

  const PlayQueue& q = media.queue;
  // The visible list starts behind the current entry and stops at ten.
  if (cur.kind == PlaybackKind::File && q.current) {
    for (size_t i = *q.current + 1; i < q.entries.size() && s.queue.size() < 10; ++i) {
      const QueueEntry& e = q.entries[i];
      s.queue.push_back({e.title.empty() ? e.displayText() : e.title, e.artist, e.path});
    }
  }
  // Starts at the current entry, unlike the list above, so that pruneWishes keeps the wish for the
  // playing track. Without a current entry the whole queue counts.
  for (size_t i = q.current.value_or(0); i < q.entries.size() && s.queuedPaths.size() < 2000; ++i)
    s.queuedPaths.push_back(q.entries[i].path);
  return s;
}

}  // namespace quor
