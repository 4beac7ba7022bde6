// Where the window goes: the monitor a saved position belongs to, and the
// monitor a window overlaps most. Plain rectangles, so the rules can be
// checked without a window system.
#pragma once

#include <algorithm>
#include <span>

namespace quor {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The first work area that takes a window whose top-left corner was saved at
// (x, y): up to 50 px left of and 10 px above it still count, and at least
// 100 x 50 px of the window must lie inside. -1 when none does, or when no
// position was saved (x < 0).
inline int workAreaForSavedPosition(int x, int y, std::span<const ScreenRect> workAreas) {
  if (x < 0) return -1;
  for (size_t i = 0; i < workAreas.size(); ++i) {
    const ScreenRect& a = workAreas[i];
    if (x >= a.x - 50 && y >= a.y - 10 && x < a.x + a.width - 100 && y < a.y + a.height - 50)
      return static_cast<int>(i);
  }
  return -1;
}

// The monitor with the largest overlap with the window (the first on ties);
// 0 (the primary) when none overlaps. Monitors with an empty rectangle (their
// mode could not be read) never win.
inline int monitorWithLargestOverlap(const ScreenRect& window, std::span<const ScreenRect> monitors) {
  int best = -1;
  long long bestArea = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const ScreenRect& m = monitors[i];
    const long long ox =
        std::max(0, std::min(window.x + window.width, m.x + m.width) - std::max(window.x, m.x));
    const long long oy =
        std::max(0, std::min(window.y + window.height, m.y + m.height) - std::max(window.y, m.y));
    if (ox * oy > bestArea) {
      bestArea = ox * oy;
      best = static_cast<int>(i);
    }
  }
  return best >= 0 ? best : 0;
}

}  // namespace quor
