#include "ui/MouseQueue.h"

namespace quor {

namespace {
// A flood of events (a stuck button, a program clicking) is not worth more
// frames of lag than this.
constexpr size_t kMaxPending = 64;
}  // namespace

void MouseQueue::add(int button, bool down, double time, float x, float y) {
  if (button < 0 || button >= kQueuedMouseButtons) return;
  if (events_.size() >= kMaxPending) events_.pop_front();
  events_.push_back({button, down, time, x, y});
}

MouseStep MouseQueue::next(double doubleClickTime, float maxDistance) {
  MouseStep step;
  bool changed[kQueuedMouseButtons] = {};
  for (auto it = events_.begin(); it != events_.end();) {
    const Event e = *it;
    if (changed[e.button]) {
      ++it;
      continue;
    }
    it = events_.erase(it);
    if (e.down == down_[e.button]) continue;  // nothing changes (a release lost to a focus change)
    changed[e.button] = true;
    down_[e.button] = e.down;
    if (!step.hasPosition) {
      step.hasPosition = true;
      step.x = e.x;
      step.y = e.y;
    }
    if (e.down) {
      const float dx = e.x - lastX_[e.button], dy = e.y - lastY_[e.button];
      step.pressed[e.button] = true;
      step.repeat[e.button] =
          e.time - lastPress_[e.button] < doubleClickTime && dx * dx + dy * dy < maxDistance * maxDistance;
      lastPress_[e.button] = e.time;
      lastX_[e.button] = e.x;
      lastY_[e.button] = e.y;
    }
  }
  for (int b = 0; b < kQueuedMouseButtons; ++b) step.down[b] = down_[b];
  return step;
}

}  // namespace quor
