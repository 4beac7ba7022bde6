#include "platform/rt_priority.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "ScopedEnv.h"

using namespace quor;

namespace {

// Drops every capability of the calling thread (capabilities are per thread).
bool dropThreadCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

// Where neither RealtimeKit nor the kernel grants real-time scheduling, the
// thread keeps its normal policy and the reason is there for the log.
TEST(RealtimePriority, RefusedEverywhereLeavesTheThreadAsItWas) {
  test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorvant-test-bus");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_RTPRIO, &none) != 0 || !dropThreadCapabilities()) _exit(10);
    RealtimeResult r = raiseThreadToRealtime(5);
    if (r.way != RealtimeWay::None) _exit(11);
    if (r.detail.find("SCHED_RR") == std::string::npos) _exit(12);
    if (sched_getscheduler(0) != SCHED_OTHER) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RealtimePriority, GrantedByTheKernelOnlyForTheCallingThread) {
  test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorvant-test-bus");
  RealtimeResult r;
  int policy = -1;
  std::thread t([&] {
    r = raiseThreadToRealtime(500);  // clamped to a valid priority
    policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  });
  t.join();
  if (r.way == RealtimeWay::None) GTEST_SKIP() << "not permitted here: " << r.detail;
  EXPECT_EQ(r.way, RealtimeWay::SchedRr);
  EXPECT_EQ(policy, SCHED_RR);
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);  // the test's own thread is untouched
}
