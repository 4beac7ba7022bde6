// Sleep timer, alarm clock and output gain.
//
// [SECTION] Autosave
// [SECTION] Alarm time
// [SECTION] Timer step
#include "app/base/Timers.h"

#include "app/base/Log.h"
#include "app/base/Settings.h"

#include <algorithm>
#include <ctime>

namespace quor {

// [SECTION] Autosave

bool autosaveWanted(const Settings& live, const Settings& saved) {
  Settings copy = live;
  copy.usage_seconds = saved.usage_seconds;
  return !(copy == saved) || live.usage_seconds - saved.usage_seconds > 300;
}

// [SECTION] Alarm time

std::optional<int64_t> nextAlarmTime(bool enabled, int32_t minutes, int32_t days, int64_t now) {
  if (!enabled || (days & 0x7F) == 0) return std::nullopt;
  const time_t nowT = static_cast<time_t>(now);
  std::tm today{};
  if (!localtime_r(&nowT, &today)) return std::nullopt;
  for (int i = 0; i <= 7; ++i) {
    std::tm c{};
    c.tm_year = today.tm_year;
    c.tm_mon = today.tm_mon;
    c.tm_mday = today.tm_mday + i;
    c.tm_hour = minutes / 60;
    c.tm_min = minutes % 60;
    c.tm_sec = 0;
    c.tm_isdst = -1;  // let the calendar decide daylight saving on that day
    const time_t when = std::mktime(&c);
    if (when == static_cast<time_t>(-1)) continue;
    if (static_cast<int64_t>(when) <= now) continue;
    // mktime normalised the fields, so tm_wday is the candidate's weekday.
    const int bit = (c.tm_wday + 6) % 7;
    if (days & (1 << bit)) return static_cast<int64_t>(when);
  }
  return std::nullopt;
}

std::string alarmKey(bool enabled, int32_t minutes, int32_t days) {
  return std::to_string(enabled ? 1 : 0) + "," + std::to_string(minutes) + "," + std::to_string(days);
}

// [SECTION] Timer step

namespace {

void ring(TimerState& s, TimerSettings& settings, double t, TimerEffects& fx) {
  s.sleepEnd = -1;
  s.dark = false;
  settings.muted = false;
  s.ringStart = t;
  fx.ring = true;
}

}  // namespace

TimerEffects stepTimers(TimerState& s, TimerSettings& settings, const TimerInput& in) {
  TimerEffects fx;
  const double t = in.t;

  // Sleep timer: the last minute fades out quadratically.
  if (s.sleepEnd >= 0) {
    const double remaining = s.sleepEnd - t;
    const float f = std::clamp(static_cast<float>(remaining / 60.0), 0.0f, 1.0f);
    s.sleepFade = remaining >= 60 ? 1.0f : f * f;
    if (t >= s.sleepEnd) {
      s.sleepEnd = -1;
      s.dark = true;
      s.sleepFade = 1;
      fx.sleepExpired = true;
      logInfo("Schlaf-Timer abgelaufen");
    }
  } else {
    s.sleepFade = 1;
  }

  float picture = s.sleepFade;
  if (s.dark) {
    if (in.userActive) s.dark = false;
    else picture = 0;
  }

  // Arming: a change of the alarm settings, or an armed time that lies long
  // past (the machine slept through it), arms anew.
  const std::string key = alarmKey(settings.alarmEnabled, settings.alarmMinutes, settings.alarmDays);
  const int64_t now = in.now;
  if (key != s.alarmKey || (s.nextRing && *s.nextRing + 1800 < now)) {
    s.alarmKey = key;
    s.nextRing = in.fresh ? std::nullopt
                          : nextAlarmTime(settings.alarmEnabled, settings.alarmMinutes, settings.alarmDays, now);
    if (s.nextRing) fx.wakeAt = s.nextRing;
    else fx.cancelWake = true;
  }

  if (s.nextRing && now >= *s.nextRing && now < *s.nextRing + 1800) {
    ring(s, settings, t, fx);
    s.nextRing = nextAlarmTime(settings.alarmEnabled, settings.alarmMinutes, settings.alarmDays, now + 60);
    if (s.nextRing) {
      fx.wakeAt = s.nextRing;
      fx.cancelWake = false;
    }
  }

  if (s.snoozeAt && now >= *s.snoozeAt) {
    s.snoozeAt.reset();
    ring(s, settings, t, fx);
  }

  float gain = settings.muted ? 0.0f : s.sleepFade * settings.volume;

  // The ringing alarm ramps its own volume up, muted or not.
  if (s.ringStart >= 0) {
    const double r = settings.alarmRampMinutes < 1
                         ? 1.0
                         : std::clamp((t - s.ringStart) / (settings.alarmRampMinutes * 60.0), 0.0, 1.0);
    const float rf = static_cast<float>(r);
    gain = (0.92f * rf + 0.08f) * settings.alarmVolume;
    if (settings.alarmSunrise) picture = std::min(0.88f * rf * rf + 0.12f, picture);
    if (t - s.ringStart > 1800) s.ringStart = -1;
    if (r >= 1 && !settings.muted) settings.volume = settings.alarmVolume;
  }

  s.brightness = picture;

  if (gain != s.lastOutputGain) {
    fx.gainChanged = true;
    fx.gain = gain;
    s.lastOutputGain = gain;
  }
  return fx;
}

void setSleepMinutes(TimerState& s, double t, int32_t minutes) {
  if (minutes == 0) s.sleepEnd = -1;
  else if (minutes > 0) s.sleepEnd = t + minutes * 60.0;
}

void endAlarm(TimerState& s, bool snooze, int64_t now) {
  s.ringStart = -1;
  s.snoozeAt.reset();
  if (snooze) s.snoozeAt = now + 540;
}

float deviceGain(float gain) {
  const float g = std::clamp(gain, 0.0f, 1.0f);
  return std::max(0.0f, g * g);
}

}  // namespace quor
