// Frame pacing: sleeps to an absolute deadline on the monotonic clock, so an
// interrupted sleep neither overshoots nor drifts.
#pragma once

namespace quor {

// Nothing for seconds <= 0. Safe on any thread.
void preciseSleep(double seconds);

}  // namespace quor
