// Mouse buttons at any frame rate. The library reads the buttons once a frame,
// so at a few frames a second a quick click, or the second click of a double
// click, falls between two frames and is lost, and its double-click test
// counts frame time, not the time between the presses. The queue keeps every
// press and release in order and hands out one change per button and frame;
// a press repeats the last one (a double click) when it came within the
// double-click time and distance of it, however many frames lie between.
#pragma once

#include <cstddef>
#include <deque>

namespace quor {

inline constexpr int kQueuedMouseButtons = 5;

struct MouseStep {
  bool down[kQueuedMouseButtons] = {};
  bool pressed[kQueuedMouseButtons] = {};  // went down in this step
  bool repeat[kQueuedMouseButtons] = {};   // that press continues a double click
  bool hasPosition = false;                // where the first change of the step happened
  float x = 0, y = 0;
};

class MouseQueue {
 public:
  // A press or release at `time` seconds with the pointer at (x, y).
  void add(int button, bool down, double time, float x, float y);
  // The next frame's buttons: per button the oldest change not handed out yet
  // (none: the state stays).
  MouseStep next(double doubleClickTime, float maxDistance);
  size_t pending() const { return events_.size(); }

 private:
  struct Event {
    int button;
    bool down;
    double time;
    float x, y;
  };
  std::deque<Event> events_;
  bool down_[kQueuedMouseButtons] = {};
  double lastPress_[kQueuedMouseButtons] = {-1e9, -1e9, -1e9, -1e9, -1e9};
  float lastX_[kQueuedMouseButtons] = {}, lastY_[kQueuedMouseButtons] = {};
};

}  // namespace quor
