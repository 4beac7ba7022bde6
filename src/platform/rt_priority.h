// Real-time scheduling for the threads that feed and read the sound server:
// with every core busy, a plain thread can miss its 40 ms refill and the
// device underflows. Desktop sessions grant real-time priority through
// RealtimeKit on the system bus; without it the kernel may still allow
// SCHED_RR (RLIMIT_RTPRIO or CAP_SYS_NICE). Where neither is granted the
// thread keeps its normal priority and the sound still plays.
#pragma once

#include <string>

namespace quor {

enum class RealtimeWay { RealtimeKit, SchedRr, None };

struct RealtimeResult {
  RealtimeWay way = RealtimeWay::None;
  std::string detail;  // why neither way was granted, for the log
};

// Raises the calling thread to SCHED_RR at `priority` (1..99, clamped).
// Children started later do not inherit it.
RealtimeResult raiseThreadToRealtime(int priority);

// The RealtimeKit step alone (false when no system bus or no grant).
bool realtimeKitGrant(long tid, int priority, std::string& error);

}  // namespace quor
