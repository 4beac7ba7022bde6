#include "app/AppWindowPlacement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quor;

TEST(WindowPlacement, SavedPositionFindsItsMonitor) {
  const std::vector<ScreenRect> areas = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
  struct Case { int x, y, area; };
  for (Case c : {Case{-1, 100, -1},   // nothing saved: the window stays where it is put
                 {0, -10, 0},         // just inside the tolerance above
                 {0, -11, -1},
                 {1819, 989, 0},      // the last corner that leaves 100 x 50 px visible
                 {1870, 100, 1},      // 50 px left of the second monitor still belongs to it
                 {1869, 100, -1},
                 {3099, 973, 1},
                 {3100, 100, -1},
                 {5000, 5000, -1}}) {
    EXPECT_EQ(workAreaForSavedPosition(c.x, c.y, areas), c.area) << c.x << "," << c.y;
  }
}

TEST(WindowPlacement, LargestOverlapWinsFirstOnTiesPrimaryWhenNone) {
  const std::vector<ScreenRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
  EXPECT_EQ(monitorWithLargestOverlap({1800, 0, 400, 300}, monitors), 1);
  EXPECT_EQ(monitorWithLargestOverlap({1720, 0, 400, 300}, monitors), 0);  // tie: the first
  EXPECT_EQ(monitorWithLargestOverlap({9000, 9000, 10, 10}, monitors), 0);
  // A monitor whose mode could not be read (empty rectangle) never wins.
  const std::vector<ScreenRect> unread = {{0, 0, 0, 0}, {1920, 0, 1920, 1080}};
  EXPECT_EQ(monitorWithLargestOverlap({2000, 0, 100, 100}, unread), 1);
}
