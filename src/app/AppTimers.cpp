// The timer step of the frame loop: media controller tick, phone remote,
// sleep timer, alarm clock and output gain.
#include "app/App.h"

#include "app/Log.h"
#include "platform/wake_timer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <ctime>

namespace quor {

void App::updateTimers(double t, bool userActive) {
  // The media controller's applySettings and update run here first.
  updateRemote(t);

  TimerSettings ts{settings.volume,        settings.muted,         settings.alarm_enabled,
                   settings.alarm_minutes, settings.alarm_days,    settings.alarm_volume,
                   settings.alarm_ramp_minutes, settings.alarm_sunrise};
  TimerInput in{t, static_cast<int64_t>(std::time(nullptr)), userActive, options.fresh};
  const TimerEffects fx = stepTimers(timers, ts, in);
  settings.volume = ts.volume;
  settings.muted = ts.muted;

  // What was playing is paused here once the media controller is in.
  if (fx.ring) ringAlarm(t);
  if (fx.wakeAt) setWakeTimer(*fx.wakeAt);
  else if (fx.cancelWake) cancelWakeTimer();
  // fx.gain goes to the player's output (deviceGain, one atomic store) once
  // the player is in.
}

void App::ringAlarm(double) {
  logInfo("Wecker klingelt");
  raiseWindow();
  // The timer step has already ended the sleep timer, lifted the dark
  // picture, un-muted and started the ramp.
  if (settings.alarm_sunrise) settings.mode = 3;
  // The alarm station (a favourite with the same address wins) or the
  // player starts here once the media controller is in.
}

void App::updateRemote(double t) {
  if (!remote) return;
  // Phone commands and the status publication run here every 0.3 s.
  if (lastRemotePublish < 0 || t - lastRemotePublish >= 0.3) lastRemotePublish = t;
}

}  // namespace quor
