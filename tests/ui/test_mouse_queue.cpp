// Mouse buttons at low frame rates: every press and release reaches a frame
// of its own, and a double click is told by the time between the presses.
#include "ui/MouseQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quor;

namespace {

struct Ev {
  bool down;
  double time;
  float x = 10, y = 10;
};

// The left button over the frames: "d" down, "D" pressed this frame,
// "R" pressed as a repeat (double click), "u" up.
std::string framesOf(const std::vector<std::vector<Ev>>& eventsBeforeFrame) {
  MouseQueue q;
  std::string out;
  for (const auto& events : eventsBeforeFrame) {
    for (const Ev& e : events) q.add(0, e.down, e.time, e.x, e.y);
    const MouseStep s = q.next(0.30, 6.0f);
    out += s.pressed[0] ? (s.repeat[0] ? 'R' : 'D') : (s.down[0] ? 'd' : 'u');
  }
  return out;
}

}  // namespace

TEST(MouseQueue, EveryChangeGetsAFrameAndDoubleClicksGoByTime) {
  struct Case {
    const char* what;
    std::vector<std::vector<Ev>> frames;
    const char* expected;
  } cases[] = {
      {"a click between two frames", {{{true, 0.01}, {false, 0.05}}, {}, {}}, "Duu"},
      {"a double click between two frames",
       {{{true, 0.01}, {false, 0.05}, {true, 0.15}, {false, 0.19}}, {}, {}, {}, {}},
       "DuRuu"},
      // 5 frames a second: the presses lie 0.25 s apart, three frames apart.
      {"a double click over frames at 5 fps", {{{true, 0.01}}, {{false, 0.1}}, {{true, 0.26}}, {{false, 0.3}}, {}},
       "DuRuu"},
      {"presses too far apart in time", {{{true, 0.0}, {false, 0.05}}, {}, {{true, 0.4}, {false, 0.45}}, {}},
       "DuDu"},
      {"presses too far apart on screen",
       {{{true, 0.0, 10, 10}, {false, 0.05, 10, 10}, {true, 0.1, 30, 10}, {false, 0.12, 30, 10}}, {}, {}, {}},
       "DuDu"},
      {"a held button stays down", {{{true, 0.0}}, {}, {}, {{false, 1.0}}, {}}, "Ddduu"},
      {"a triple click", {{{true, 0.0}, {false, 0.02}, {true, 0.1}, {false, 0.12}, {true, 0.2}, {false, 0.22}}, {}, {}, {}, {}, {}},
       "DuRuRu"},
      {"a repeated release changes nothing", {{{true, 0.0}, {false, 0.02}, {false, 0.03}}, {}}, "Du"},
  };
  for (const Case& c : cases) EXPECT_EQ(framesOf(c.frames), c.expected) << c.what;
}

TEST(MouseQueue, ButtonsMoveOnTheirOwnAndTheStepCarriesThePlaceOfThePress) {
  MouseQueue q;
  q.add(0, true, 0.0, 100, 50);
  q.add(1, true, 0.01, 120, 60);
  q.add(0, false, 0.02, 130, 70);
  q.add(7, true, 0.03, 0, 0);  // no such button
  MouseStep s = q.next(0.3, 6);
  EXPECT_TRUE(s.down[0] && s.pressed[0]);
  EXPECT_TRUE(s.down[1] && s.pressed[1]);
  ASSERT_TRUE(s.hasPosition);
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 50);
  s = q.next(0.3, 6);
  EXPECT_FALSE(s.down[0]);
  EXPECT_TRUE(s.down[1] && !s.pressed[1]);
  EXPECT_EQ(s.x, 130);
  EXPECT_EQ(q.pending(), 0u);
  s = q.next(0.3, 6);
  EXPECT_FALSE(s.hasPosition);  // nothing happened: the live pointer stands
}
