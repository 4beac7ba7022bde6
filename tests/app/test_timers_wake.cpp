#include "platform/wake_timer.h"

#include <gtest/gtest.h>

#include <sys/timerfd.h>

#include <ctime>

using namespace quor;

TEST(WakeTimer, ArmsAMinuteBeforeTheRingAndCancels) {
  const auto fd = wakeTimerHandle();
  ASSERT_TRUE(fd) << "neither clock gave a timer";
  EXPECT_EQ(wakeTimerHandle(), fd);  // one timer for the process

  const int64_t ring = static_cast<int64_t>(std::time(nullptr)) + 3600;
  setWakeTimer(ring);
  itimerspec left{};
  ASSERT_EQ(timerfd_gettime(*fd, &left), 0);
  EXPECT_NEAR(static_cast<double>(left.it_value.tv_sec), 3540.0, 5.0);
  EXPECT_EQ(left.it_interval.tv_sec, 0);  // once, no period

  cancelWakeTimer();
  const auto after = wakeTimerHandle();  // may be a new timer where disarming does not hold
  ASSERT_TRUE(after);
  ASSERT_EQ(timerfd_gettime(*after, &left), 0);
  EXPECT_EQ(left.it_value.tv_sec, 0);
  EXPECT_EQ(left.it_value.tv_nsec, 0);
}
