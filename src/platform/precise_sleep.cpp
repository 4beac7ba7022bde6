/*
 * Turns a length in seconds into a monotonic deadline and sleeps until then, resuming after
 * signals.
 */
#include "platform/precise_sleep.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace quor {

void preciseSleep(double seconds) {
  // Written as a negation so that NaN returns here too.
  if (!(seconds > 0)) return;
  if (seconds > 10) seconds = 10;  // a pacing sleep is never that long; guard against garbage
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const double whole = std::floor(seconds);
  deadline.tv_sec += static_cast<time_t>(whole);
  deadline.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
  // Carries into seconds: 0.9 s plus 0.3 s gives 1 s and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace quor
