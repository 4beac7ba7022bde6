// The timer step of the frame loop: media controller tick, phone remote,
// sleep timer, alarm clock and output gain.
#include "app/App.h"

#include "app/base/Log.h"
#include "platform/wake_timer.h"
#include "radio/Station.h"
#include "remote/RemoteBridge.h"
#include "app/base/Translation.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <ctime>

namespace quor {

namespace {

// Nothing of the program's own is loaded while another player reports a
// title and plays: the sleep timer pauses that one.
bool otherPlayerPlaying(const MediaController& m) {
  const bool ownLoaded = m.player.current.kind != PlaybackKind::None || !m.queue.entries.empty() ||
                         m.currentStation.has_value();
  return !ownLoaded && m.mediaSession && (!m.sessionInfo.title.empty() || !m.sessionInfo.artist.empty()) &&
         m.sessionInfo.playing;
}

}  // namespace

void App::updateTimers(double t, bool userActive) {
  if (media) {
    media->applySettings(settings);
    media->update();
  }
  updateRemote(t);

  TimerSettings ts{settings.volume,        settings.muted,         settings.alarm_enabled,
                   settings.alarm_minutes, settings.alarm_days,    settings.alarm_volume,
                   settings.alarm_ramp_minutes, settings.alarm_sunrise};
  TimerInput in{t, static_cast<int64_t>(std::time(nullptr)), userActive, options.fresh};
  const TimerEffects fx = stepTimers(timers, ts, in);
  settings.volume = ts.volume;
  settings.muted = ts.muted;

  if (fx.sleepExpired && media && (media->player.state == PlayerState::Playing || otherPlayerPlaying(*media)))
    media->togglePlay();
  if (fx.ring) ringAlarm(t);
  if (fx.wakeAt) setWakeTimer(*fx.wakeAt);
  else if (fx.cancelWake) cancelWakeTimer();
  // The device thread reads the gain from one atomic; the mixer keeps it
  // while no device is open, so a device that opens later starts right.
  if (fx.gainChanged && media) media->player.setMasterVolume(deviceGain(fx.gain));
}

void App::ringAlarm(double) {
  logInfo("Wecker klingelt");
  raiseWindow();
  // The timer step has already ended the sleep timer, lifted the dark
  // picture, un-muted and started the ramp.
  if (settings.alarm_sunrise) settings.mode = 3;
  if (!media) return;
  if (settings.alarm_station_url.empty()) {
    if (media->player.state != PlayerState::Playing) media->togglePlay();
    return;
  }
  Station station;
  station.url = settings.alarm_station_url;
  station.name = settings.alarm_station_name;
  // A favourite with the same address brings its name and other fields; the last one wins.
  for (const Station& f : media->stations.favorites) {
    if (f.url == station.url) station = f;
  }
  media->playStation(station);
}

void App::updateRemote(double t) {
  if (!remote || !media) return;
  RemoteBridge bridge{settings, *media, *remote, relay.get(), options.fresh, uiIsGerman(),
                      [this] { return relayConfig(); },
                      [this](const WishAnnouncement& w) {
                        ui.pushWishNotice(w.guestName, w.title, w.artist, w.path, w.position);
                      },
                      &lastRemotePublish};
  updateRemoteBridge(bridge, t);
}

}  // namespace quor
