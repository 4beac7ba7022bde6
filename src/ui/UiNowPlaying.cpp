// What plays: the now-playing record, the cover, the title card, the lyrics
// and clock overlays.
//
// Index:
//   [SECTION] Now playing
//   [SECTION] Cover for the frame loop
//   [SECTION] Overlays
#include "ui/Ui.h"

#include "audio/MediaController.h"
#include "nowplaying/LyricsLookup.h"
#include "remote/RemoteControl.h"

#include <imgui.h>

#include <chrono>

namespace quor {

namespace {

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// [SECTION] Now playing

void Ui::updateNowPlaying(UiContext& context) {
  const Settings& s = context.settings;
  const float dt = ImGui::GetIO().DeltaTime;
  MediaController* media = context.media;

  NowPlayingInfo info;
  CoverKey key;
  CoverFetcher fetch;
  if (media) {
    const Player& player = media->player;
    info.playing = player.state == PlayerState::Playing || player.state == PlayerState::Buffering;
    const TrackInfo& track = player.current;
    if (track.kind == PlaybackKind::File) {
      info.title = track.title;
      info.artist = track.artist;
      info.album = track.album;
      info.position = player.position();
      info.duration = player.duration();
      info.path = track.path;
      if (!info.path.empty()) {
        key = "file:" + info.path.string();
        fetch = fetchFileCover(info.path);
      }
    } else if (track.kind == PlaybackKind::Radio) {
      info.radio = true;
      info.album = track.artist;  // the station's name
      splitStreamTitle(track.title, info.artist, info.title);
      if (s.online_covers && !info.artist.empty() && !info.title.empty()) {
        key = "radio:" + info.artist + "\n" + info.title;
        fetch = fetchRadioCover(info.artist, info.title);
      }
    } else {
      const NowPlaying& session = media->sessionInfo;
      if (!session.title.empty() || !session.artist.empty()) {
        info.title = session.title;
        info.artist = session.artist;
        info.album = session.album;
        info.sourceApp = session.appName;
        info.systemSession = true;
        info.playing = session.playing;
        info.position =
            sessionPosition(session.position, session.positionTime, session.playing, session.duration, unixNow());
        info.duration = session.duration;
        if (!session.thumbnail.empty()) {
          key = "sys:" + info.title + "\n" + info.artist + "\n" + std::to_string(session.thumbnail.size());
          fetch = fetchSessionCover(session.thumbnail);
        }
      }
    }
  }

  const bool lyricsWanted = s.lyrics_mode != 0 || s.karaoke;
  auto requestLyrics = [&] {
    media->lyrics.request(lyricsCacheKey(info.artist, info.title), info.artist, info.title,
                          info.radio ? std::string() : info.album, info.duration, info.path);
  };

  const std::string identity = info.title + "\n" + info.artist;
  if (identity != trackIdentity) {
    trackIdentity = identity;
    trackTime = 0;
    if (titleCard.time >= 0) {
      // The current cover is about to become the loader's previous one.
      titleCard.coverState = titleCard.coverState == 1 ? 2 : 0;
      if (titleCard.time < titleCard.duration) {
        titleCard.duration = titleCard.time;
        titleCard.shortFade = true;
      }
    }
    titlePending = !info.title.empty() && s.title_seconds >= 1 ? 0.0f : -1.0f;
    if (media) {
      if (lyricsWanted && !info.title.empty() && !info.artist.empty()) requestLyrics();
      else media->lyrics.reset();
    }
    lyricsLine = -1;
  }

  if (media) {
    // Lyrics switched on during a track start here.
    if (lyricsWanted && media->lyrics.state == 0 && !info.title.empty() && !info.artist.empty()) requestLyrics();
    if (media->lyrics.poll() && !info.path.empty() && !info.radio &&
        (media->lyrics.state == 2 || media->lyrics.state == 3)) {
      const Lyrics& found = media->lyrics.lyrics;
      media->karaokeIndex.learn(info.path, media->lyrics.state == 2 && found.synced && !found.lines.empty());
    }
    // Radio lyrics run from the moment the stream title changed.
    if (info.radio) info.position = trackTime;
  }
  trackTime += dt;

  if (!key.empty()) coverArt.request(key, std::move(fetch));
  else coverArt.reset();
  if (coverArt.poll() && !info.title.empty() && identity != lastCoverIdentity && trackTime < 10.0f) {
    lastCoverIdentity = identity;
    coverChanged = true;
  }

  nowPlaying = std::move(info);

  if (titleCard.time >= 0) titleCard.time += dt;
  if (titlePending >= 0) {
    titlePending += dt;
    const bool coverReady = static_cast<bool>(coverArt.current.texture) || !coverArt.jobOutstanding();
    if (titleCard.time < 0 && (coverReady || titlePending > 0.6f)) {
      titleCard.info = nowPlaying;
      titleCard.coverState = coverArt.current.texture ? 1 : 0;
      coverArt.previous.texture.reset();  // no older card needs it any more
      titleCard.wisher.clear();
      if (s.remote_party && context.remote && !nowPlaying.path.empty())
        titleCard.wisher = context.remote->wishedBy(nowPlaying.path);
      const int lines = (titleCard.coverState != 0) + !titleCardAlbumLine(nowPlaying).empty() +
                        !titleCard.wisher.empty() + !nowPlaying.artist.empty();
      titleCard.time = 0;
      titleCard.duration = static_cast<float>(lines) * 0.09f + 0.55f + static_cast<float>(s.title_seconds);
      titleCard.shortFade = false;
      titlePending = -1;
    }
  }
}

// [SECTION] Cover for the frame loop

CoverInfo Ui::coverInfo() const {
  CoverInfo out;
  if (!coverArt.current.texture) return out;
  out.texture = coverArt.current.texture.get();
  const int h = coverArt.current.height > 0 ? coverArt.current.height : 1;
  out.aspect = static_cast<float>(coverArt.current.width) / static_cast<float>(h);
  out.palette = coverArt.palette;
  return out;
}

// [SECTION] Overlays

void Ui::drawLyricsOverlay(UiContext&) {}

void Ui::drawClockOverlay(UiContext&) {}

void Ui::drawTitleCard(UiContext&) {}

}  // namespace quor
