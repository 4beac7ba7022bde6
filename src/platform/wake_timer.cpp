/*
 * Keeps one timerfd for the whole process, created on first need and guarded by a mutex that each
 * public function holds throughout. Arming and querying create the timer; cancelling only touches
 * one that exists.
 */
#include "platform/wake_timer.h"

#include "app/base/Log.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace quor {

namespace {

struct WakeTimer {
  std::mutex mutex;
  bool created = false;
  int fd = -1;
  clockid_t clock = CLOCK_REALTIME;
};

WakeTimer& timer() {
  static WakeTimer t;
  return t;
}

// Creates the timer on first use; the caller holds the mutex.
int ensureTimer(WakeTimer& t) {
  if (t.created) return t.fd;
  // Set before the attempt, so a failure is remembered: later calls return -1 without trying or
  // logging again.
  t.created = true;
  t.fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
  if (t.fd >= 0) {
    t.clock = CLOCK_REALTIME_ALARM;
    logInfo("Weck-Timer: CLOCK_REALTIME_ALARM (weckt den PC)");
    return t.fd;
  }
  t.fd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  t.clock = CLOCK_REALTIME;
  if (t.fd >= 0) logInfo("Weck-Timer: CLOCK_REALTIME (ohne Recht zum Aufwecken, klingelt nur im Betrieb)");
  else logWarn("Weck-Timer nicht verfügbar ({})", errno);
  return t.fd;
}

}  // namespace

std::optional<int> wakeTimerHandle() {
  WakeTimer& t = timer();
  std::lock_guard lock(t.mutex);
  const int fd = ensureTimer(t);
  if (fd < 0) return std::nullopt;
  return fd;
}

bool wakeTimerWakesPc() {
  WakeTimer& t = timer();
  std::lock_guard lock(t.mutex);
  // ensureTimer must run first, because it sets the clock compared here.
  return ensureTimer(t) >= 0 && t.clock == CLOCK_REALTIME_ALARM;
}

void setWakeTimer(int64_t ring) {
  WakeTimer& t = timer();
  std::lock_guard lock(t.mutex);
  const int fd = ensureTimer(t);
  if (fd < 0) return;
  itimerspec when{};
  // An absolute time: ring 1000000 arms for 999940. If that moment has already passed, the timer
  // expires at once.
  when.it_value.tv_sec = static_cast<time_t>(ring - 60);
  if (::timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
    logWarn("Weck-Timer nicht gesetzt ({})", errno);
  }
}

void cancelWakeTimer() {
  WakeTimer& t = timer();
  std::lock_guard lock(t.mutex);
  if (t.fd < 0) return;
  itimerspec off{};
  ::timerfd_settime(t.fd, 0, &off, nullptr);
  // Some kernels leave an alarm-clock timer armed when it is disarmed; a
  // stale timer would wake the PC for nothing, so it is replaced.
  itimerspec left{};
  if (::timerfd_gettime(t.fd, &left) == 0 && (left.it_value.tv_sec != 0 || left.it_value.tv_nsec != 0)) {
    // The same clock keeps wakeTimerWakesPc's answer true. The old descriptor is closed only once
    // the new one exists, so a failure here leaves the old one in use.
    const int fresh = ::timerfd_create(t.clock, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fresh >= 0) {
      ::close(t.fd);
      t.fd = fresh;
    }
  }
}

}  // namespace quor
