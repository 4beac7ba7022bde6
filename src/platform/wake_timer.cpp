#include "platform/wake_timer.h"

#include "app/Log.h"

#include <sys/timerfd.h>

#include <cerrno>
#include <mutex>

namespace quor {

std::optional<int> wakeTimerHandle() {
  static std::once_flag once;
  static int fd = -1;
  std::call_once(once, [] {
    fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd >= 0) {
      logInfo("Weck-Timer: CLOCK_REALTIME_ALARM (weckt den PC)");
      return;
    }
    fd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd >= 0) logInfo("Weck-Timer: CLOCK_REALTIME (ohne Recht zum Aufwecken, klingelt nur im Betrieb)");
    else logWarn("Weck-Timer nicht verfügbar ({})", errno);
  });
  if (fd < 0) return std::nullopt;
  return fd;
}

void setWakeTimer(int64_t ring) {
  const auto fd = wakeTimerHandle();
  if (!fd) return;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(ring - 60);
  if (::timerfd_settime(*fd, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
    logWarn("Weck-Timer nicht gesetzt ({})", errno);
  }
}

void cancelWakeTimer() {
  const auto fd = wakeTimerHandle();
  if (!fd) return;
  itimerspec off{};
  ::timerfd_settime(*fd, 0, &off, nullptr);
}

}  // namespace quor
