// The timer that wakes the PC for the alarm clock: a timerfd on
// CLOCK_REALTIME_ALARM where the process may use it (it needs the right to
// set wake alarms), else on CLOCK_REALTIME, which only keeps time.
#pragma once

#include <cstdint>
#include <optional>

namespace quor {

// The process-wide wake timer's descriptor, created on first use; none when
// it could not be created. Cancelling may replace the descriptor.
std::optional<int> wakeTimerHandle();

// Whether the timer can wake a sleeping PC (it runs on CLOCK_REALTIME_ALARM);
// creates it on first use like wakeTimerHandle.
bool wakeTimerWakesPc();

// Arms the timer once for 60 s before `ring` (Unix seconds).
void setWakeTimer(int64_t ring);

// Disarms the timer when it exists.
void cancelWakeTimer();

}  // namespace quor
