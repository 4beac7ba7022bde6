// Sleep timer, alarm clock and the resulting output gain, as plain logic.
// The application object feeds it the run time, the calendar time and the
// settings it reads once per frame and carries out the effects it reports
// (pausing, ringing, the wake timer, the device gain). Clocks are passed in,
// so the whole step can be driven by a test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quor {

struct Settings;

// The autosave test: true when `live` differs from `saved` in anything but
// the usage time, or when the usage time grew by more than 300 s (so usage
// alone is written at most every five minutes).
bool autosaveWanted(const Settings& live, const Settings& saved);

// The first local time after `now` (Unix seconds, exclusive) at the alarm's
// clock time (`minutes` after local midnight) on a day whose bit is set in
// `days` (bit 0 Monday ... bit 6 Sunday), looking at most a week ahead.
// Empty when the alarm is off or no day is chosen.
std::optional<int64_t> nextAlarmTime(bool enabled, int32_t minutes, int32_t days, int64_t now);

// The text that says which alarm settings an arming was made for, e.g. "1,420,31".
std::string alarmKey(bool enabled, int32_t minutes, int32_t days);

// The settings the timer step reads; `volume` and `muted` it may change.
struct TimerSettings {
  float volume = 1;
  bool muted = false;
  bool alarmEnabled = false;
  int32_t alarmMinutes = 420;
  int32_t alarmDays = 31;
  float alarmVolume = 0.6f;
  int32_t alarmRampMinutes = 3;
  bool alarmSunrise = true;
};

struct TimerState {
  double sleepEnd = -1;  // run time when the sleep timer runs out; -1 off
  float sleepFade = 1;
  bool dark = false;  // picture stays black after the sleep timer until input
  float brightness = 1;
  std::optional<int64_t> nextRing;  // armed alarm, Unix seconds
  std::string alarmKey;
  double ringStart = -1;  // run time the ringing alarm's ramp started; -1 none
  std::optional<int64_t> snoozeAt;
  float lastOutputGain = -1;
};

struct TimerInput {
  double t = 0;        // run time, seconds
  int64_t now = 0;     // calendar time, Unix seconds
  bool userActive = false;
  bool fresh = false;  // no alarm is armed in a throw-away run
};

struct TimerEffects {
  bool sleepExpired = false;      // the caller pauses what is playing
  bool ring = false;              // the caller wakes the window and starts the alarm sound
  std::optional<int64_t> wakeAt;  // arm the wake timer for this ring time
  bool cancelWake = false;
  bool gainChanged = false;       // `gain` is new for the output device
  float gain = 0;
};

// One frame of the sleep timer, alarm and gain.
TimerEffects stepTimers(TimerState& state, TimerSettings& settings, const TimerInput& in);

// Starts the sleep timer for `minutes` (0 switches it off).
void setSleepMinutes(TimerState& state, double t, int32_t minutes);
// Ends a ringing alarm; with `snooze` it rings again 540 s after `now`.
void endAlarm(TimerState& state, bool snooze, int64_t now);

// The value the audio device multiplies its output with for a gain.
float deviceGain(float gain);

}  // namespace quor
