/*
 * Each caller reserves a time slot under the mutex, then sleeps outside it until that slot
 * arrives.
 */
#include "http/RequestSpacing.h"

#include <algorithm>
#include <thread>

namespace quor::http {

bool RequestSpacing::waitTurn(const std::atomic<bool>& cancel) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point turn;
  {
    std::lock_guard lock(mutex_);
    turn = std::max(Clock::now(), next_);
    // Booked before the wait, so a cancelled turn still delays later callers by one spacing.
    next_ = turn + spacing_;
  }
  // Short slices, so that a cancelled lookup leaves at once.
  constexpr auto kSlice = std::chrono::milliseconds(20);
  for (;;) {
    if (cancel.load()) return false;
    const auto now = Clock::now();
    if (now >= turn) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(turn - now, kSlice));
  }
}

}  // namespace quor::http
