/*
 * Tries two ways, in order, to put the calling thread under real-time scheduling: a request to
 * RealtimeKit over the system bus, then a direct SCHED_RR call. The first success ends the attempt
 * and is recorded in the result. If both fail, their reasons are joined into one text and the
 * thread's scheduling stays as it was. The CPU time cap is set before the bus request; as a
 * process-wide limit it also applies when the second way succeeds.
 */
#include "platform/rt_priority.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace quor {

namespace {

// RealtimeKit only serves processes that cap their real-time CPU time, so a
// runaway real-time thread cannot freeze the machine. 200 ms without
// blocking is far beyond what a sound callback takes.
constexpr rlim_t kRtTimeLimitUs = 200'000;

void capRealtimeCpuTime() {
  rlimit lim{};
  if (getrlimit(RLIMIT_RTTIME, &lim) != 0) return;
  // A hard limit already at or below the cap is kept, since an unprivileged process cannot raise
  // it again.
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max <= kRtTimeLimitUs) return;
  lim.rlim_cur = lim.rlim_max = kRtTimeLimitUs;
  setrlimit(RLIMIT_RTTIME, &lim);
}

}  // namespace

bool realtimeKitGrant(long tid, int priority, std::string& error) {
  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r < 0) {
    error = std::string("kein Systembus (") + std::strerror(-r) + ")";
    return false;
  }
  capRealtimeCpuTime();
  sd_bus_error err = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = sd_bus_call_method(bus, "org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                         "org.freedesktop.RealtimeKit1", "MakeThreadRealtime", &err, &reply, "tu",
                         static_cast<uint64_t>(tid), static_cast<uint32_t>(priority));
  if (r < 0) error = err.message ? err.message : std::strerror(-r);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&err);
  sd_bus_flush_close_unref(bus);
  return r >= 0;
}

RealtimeResult raiseThreadToRealtime(int priority) {
  RealtimeResult out;
  priority = std::clamp(priority, 1, 99);
  const long tid = syscall(SYS_gettid);
  std::string kitError;
  if (realtimeKitGrant(tid, priority, kitError)) {
    out.way = RealtimeWay::RealtimeKit;
    return out;
  }
  sched_param param{};
  param.sched_priority = priority;
  if (sched_setscheduler(static_cast<pid_t>(tid), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) {
    out.way = RealtimeWay::SchedRr;
    return out;
  }
  // errno is saved first because building the string may allocate and overwrite it.
  const int rrError = errno;
  out.detail = "RealtimeKit: " + kitError + "; SCHED_RR: " + std::strerror(rrError);
  return out;
}

}  // namespace quor
