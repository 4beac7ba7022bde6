#include "app/base/Timers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "ScopedEnv.h"

using namespace quor;

namespace {

// Runs the test body in a fixed time zone with daylight saving.
class AlarmTime : public ::testing::Test {
 protected:
  void SetUp() override {
    tz_.emplace("TZ", "Europe/Berlin");
    tzset();
  }
  void TearDown() override {
    tz_.reset();
    tzset();
  }
  static int64_t local(int y, int mo, int d, int h, int mi, int s = 0) {
    std::tm c{};
    c.tm_year = y - 1900;
    c.tm_mon = mo - 1;
    c.tm_mday = d;
    c.tm_hour = h;
    c.tm_min = mi;
    c.tm_sec = s;
    c.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&c));
  }
  static std::tm fields(int64_t when) {
    time_t w = static_cast<time_t>(when);
    std::tm out{};
    localtime_r(&w, &out);
    return out;
  }
  std::optional<test::ScopedEnv> tz_;
};

constexpr int32_t kWorkdays = 31;  // Monday to Friday
constexpr int32_t kSunday = 1 << 6;

}  // namespace

TEST_F(AlarmTime, WorkdaysSkipTheWeekend) {
  // 2027-01-01 is a Friday.
  EXPECT_EQ(nextAlarmTime(true, 420, kWorkdays, local(2027, 1, 1, 8, 0)), local(2027, 1, 4, 7, 0));
  // Monday a second before the alarm rings the same morning, at the time itself the next day.
  EXPECT_EQ(nextAlarmTime(true, 420, kWorkdays, local(2027, 1, 4, 6, 59, 59)), local(2027, 1, 4, 7, 0));
  EXPECT_EQ(nextAlarmTime(true, 420, kWorkdays, local(2027, 1, 4, 7, 0)), local(2027, 1, 5, 7, 0));
  // Only Friday chosen, asked on Friday after the time: a week ahead.
  EXPECT_EQ(nextAlarmTime(true, 420, 1 << 4, local(2027, 1, 1, 8, 0)), local(2027, 1, 8, 7, 0));
  // Across the year's end.
  EXPECT_EQ(nextAlarmTime(true, 23 * 60 + 30, 0x7F, local(2026, 12, 31, 23, 45)), local(2027, 1, 1, 23, 30));
}

TEST_F(AlarmTime, OffOrNoDaysNeverArm) {
  EXPECT_FALSE(nextAlarmTime(false, 420, kWorkdays, local(2027, 1, 1, 8, 0)));
  EXPECT_FALSE(nextAlarmTime(true, 420, 0, local(2027, 1, 1, 8, 0)));
  EXPECT_FALSE(nextAlarmTime(true, 420, 0x80, local(2027, 1, 1, 8, 0)));  // no weekday bit
}

TEST_F(AlarmTime, DaylightSavingChanges) {
  // Spring: the night of 2027-03-28 loses an hour; 07:00 stays 07:00 local.
  const auto spring = nextAlarmTime(true, 420, kSunday, local(2027, 3, 27, 8, 0));
  ASSERT_TRUE(spring);
  EXPECT_EQ(fields(*spring).tm_hour, 7);
  EXPECT_EQ(fields(*spring).tm_mday, 28);
  EXPECT_EQ(*spring - local(2027, 3, 27, 8, 0), 22 * 3600);  // 23 h less the lost hour
  // A clock time that does not exist that night is normalised, not lost.
  const auto gap = nextAlarmTime(true, 150, kSunday, local(2027, 3, 27, 8, 0));
  ASSERT_TRUE(gap);
  EXPECT_EQ(fields(*gap).tm_mday, 28);
  // Autumn: the night of 2027-10-31 gains an hour.
  const auto autumn = nextAlarmTime(true, 420, kSunday, local(2027, 10, 30, 8, 0));
  ASSERT_TRUE(autumn);
  EXPECT_EQ(fields(*autumn).tm_hour, 7);
  EXPECT_EQ(*autumn - local(2027, 10, 30, 8, 0), 24 * 3600);  // 23 h and the extra hour
}

TEST(AlarmKey, Format) { EXPECT_EQ(alarmKey(true, 420, 31), "1,420,31"); }

TEST(SleepTimer, FadesPausesAndDarkensUntilInput) {
  TimerState s;
  TimerSettings set;
  set.volume = 0.8f;
  setSleepMinutes(s, 100, 1);
  auto fx = stepTimers(s, set, {.t = 130, .now = 0});
  EXPECT_FLOAT_EQ(s.sleepFade, 0.25f);
  EXPECT_FLOAT_EQ(s.brightness, 0.25f);
  EXPECT_FLOAT_EQ(fx.gain, 0.2f);
  EXPECT_FALSE(fx.sleepExpired);

  fx = stepTimers(s, set, {.t = 160, .now = 0});
  EXPECT_TRUE(fx.sleepExpired);
  EXPECT_EQ(s.sleepEnd, -1);
  EXPECT_EQ(s.brightness, 0.0f);  // black picture ...
  EXPECT_FLOAT_EQ(fx.gain, 0.8f);  // ... while the gain is back at the volume

  stepTimers(s, set, {.t = 161, .now = 0});
  EXPECT_EQ(s.brightness, 0.0f);
  fx = stepTimers(s, set, {.t = 162, .now = 0, .userActive = true});
  EXPECT_EQ(s.brightness, 1.0f);
  EXPECT_FALSE(fx.gainChanged);  // unchanged gain is not handed on again

  setSleepMinutes(s, 200, 30);
  setSleepMinutes(s, 201, -1);
  EXPECT_EQ(s.sleepEnd, 200 + 1800);
  setSleepMinutes(s, 202, 0);
  EXPECT_EQ(s.sleepEnd, -1);
}

TEST_F(AlarmTime, ArmRingRampAndSnooze) {
  TimerState s;
  TimerSettings set;
  set.volume = 0.3f;
  set.muted = true;
  set.alarmEnabled = true;
  set.alarmVolume = 0.5f;
  set.alarmRampMinutes = 3;
  const int64_t friday = local(2027, 1, 1, 8, 0);
  setSleepMinutes(s, 0, 60);

  auto fx = stepTimers(s, set, {.t = 1, .now = friday});
  ASSERT_TRUE(s.nextRing);
  EXPECT_EQ(*s.nextRing, local(2027, 1, 4, 7, 0));
  EXPECT_EQ(fx.wakeAt, s.nextRing);
  EXPECT_EQ(fx.gain, 0.0f);  // muted

  // Nothing new the next frame: no re-arming.
  fx = stepTimers(s, set, {.t = 2, .now = friday + 1});
  EXPECT_FALSE(fx.wakeAt);

  // The PC woke at the ring time.
  const int64_t monday = *s.nextRing;
  fx = stepTimers(s, set, {.t = 10, .now = monday + 5});
  EXPECT_TRUE(fx.ring);
  EXPECT_FALSE(set.muted);
  EXPECT_EQ(s.sleepEnd, -1);
  EXPECT_EQ(s.ringStart, 10);
  EXPECT_EQ(*s.nextRing, local(2027, 1, 5, 7, 0));
  EXPECT_FLOAT_EQ(fx.gain, 0.08f * 0.5f);
  EXPECT_NEAR(s.brightness, 0.12f, 1e-6);

  fx = stepTimers(s, set, {.t = 190, .now = monday + 185});
  EXPECT_FALSE(fx.ring);
  EXPECT_FLOAT_EQ(fx.gain, 0.5f);
  EXPECT_FLOAT_EQ(set.volume, 0.5f);  // full ramp takes over the volume

  endAlarm(s, true, monday + 200);
  EXPECT_EQ(s.ringStart, -1);
  fx = stepTimers(s, set, {.t = 300, .now = monday + 739});
  EXPECT_FALSE(fx.ring);
  fx = stepTimers(s, set, {.t = 301, .now = monday + 740});
  EXPECT_TRUE(fx.ring);

  // Switching the alarm off disarms and cancels the wake timer.
  set.alarmEnabled = false;
  fx = stepTimers(s, set, {.t = 302, .now = monday + 741});
  EXPECT_FALSE(s.nextRing);
  EXPECT_TRUE(fx.cancelWake);
}

TEST_F(AlarmTime, SleptThroughTheRing) {
  TimerSettings set;
  set.alarmEnabled = true;
  set.alarmRampMinutes = 0;
  set.alarmVolume = 0.7f;
  const int64_t ringAt = local(2027, 1, 4, 7, 0);
  {
    // Back within 30 minutes: rings at once, at full alarm volume without a ramp.
    TimerState s;
    s.alarmKey = alarmKey(true, 420, 31);
    s.nextRing = ringAt;
    auto fx = stepTimers(s, set, {.t = 5, .now = ringAt + 1700});
    EXPECT_TRUE(fx.ring);
    EXPECT_FLOAT_EQ(fx.gain, 0.7f);
  }
  {
    // Later: armed again for the next time, no ring.
    TimerState s;
    s.alarmKey = alarmKey(true, 420, 31);
    s.nextRing = ringAt;
    auto fx = stepTimers(s, set, {.t = 5, .now = ringAt + 1801});
    EXPECT_FALSE(fx.ring);
    EXPECT_EQ(s.nextRing, local(2027, 1, 5, 7, 0));
  }
  {
    // A throw-away run never arms.
    TimerState s;
    stepTimers(s, set, {.t = 5, .now = ringAt - 100, .fresh = true});
    EXPECT_FALSE(s.nextRing);
  }
}

TEST(DeviceGain, SquaredAndClamped) {
  EXPECT_FLOAT_EQ(deviceGain(0.5f), 0.25f);
  EXPECT_FLOAT_EQ(deviceGain(2.0f), 1.0f);
  EXPECT_FLOAT_EQ(deviceGain(-1.0f), 0.0f);
}

#include "app/base/Settings.h"

TEST(Autosave, UsageTimeAloneWaitsFiveMinutes) {
  Settings saved;
  Settings live = saved;
  EXPECT_FALSE(autosaveWanted(live, saved));
  live.usage_seconds = 299;
  EXPECT_FALSE(autosaveWanted(live, saved));
  live.usage_seconds = 301;
  EXPECT_TRUE(autosaveWanted(live, saved));
  live.usage_seconds = 10;
  live.glow = 1.5f;
  EXPECT_TRUE(autosaveWanted(live, saved));
}
