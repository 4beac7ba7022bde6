/*
 * Runs ScreenshotWriter with a replacement write function that only counts calls and notes
 * overlaps, and checks the file name made from a time stamp.
 */
#include "app/base/Screenshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "ScopedEnv.h"

using namespace quor;

namespace {

std::atomic<int> writes{0};
std::atomic<bool> writing{false};
std::atomic<bool> overlapped{false};

// exchange returns the old value, so true means another call is still inside. The overlapped flag
// then stays set for the final check.
bool fakeWrite(const std::filesystem::path& path, int, int, const uint8_t*) {
  if (writing.exchange(true)) overlapped = true;
  ++writes;
  writing = false;
  return path.filename() != "fail.png";
}

std::optional<ScreenshotResult> waitResult(ScreenshotWriter& w) {
  w.join();
  return w.takeResult();
}

}  // namespace

TEST(ScreenshotWriter, ReportsTheOutcomeOnceAndNeverOverlaps) {
  ScreenshotWriter w(fakeWrite);
  EXPECT_FALSE(w.takeResult());
  w.start({"/x/fail.png", 2, 2, std::vector<uint8_t>(16)});
  auto r = waitResult(w);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ok);  // a failed file is never announced as saved
  EXPECT_FALSE(w.takeResult());

  for (int i = 0; i < 20; ++i) w.start({"/x/ok.png", 2, 2, std::vector<uint8_t>(16)});
  r = waitResult(w);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->path, "/x/ok.png");
  // One failed write plus twenty queued ones: no request may be dropped.
  EXPECT_EQ(writes.load(), 21);
  EXPECT_FALSE(overlapped.load());
}

TEST(ScreenshotWriter, FileNameFromLocalTime) {
  {
    test::ScopedEnv tz("TZ", "UTC");
    tzset();
    // 20818 days of 86400 seconds, hence midnight.
    EXPECT_EQ(screenshotFileName(1798675200), "Quorvant_2026-12-31_00-00-00.png");
  }
  tzset();
}
