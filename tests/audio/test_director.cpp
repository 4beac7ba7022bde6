#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "audio/Director.h"
#include "render/ModeCatalogue.h"

using namespace quor;

namespace {

constexpr float kDt = 0.05f;
constexpr ModeId kMediumMode = 1;  // Quor

AnalysisFrame neutral() {
  AnalysisFrame f;
  f.silence = false;
  f.dynamics = 0.5f;
  f.bass = 0.3f;
  f.bpm = 120.0f;
  f.section.current = Section::Flow;
  return f;
}

struct Cut {
  double at = -1;
  ModeId mode = -1;
};

// Runs the director from the current time t until a cut or the end time;
// tweak may change the frame before each update.
Cut runUntilCut(Director& d, double& t, double until, ModeId current,
                const std::function<void(double, AnalysisFrame&)>& tweak = {}, float cycle = 10.0f) {
  while (t < until - 1e-9) {
    t += kDt;
    AnalysisFrame f = neutral();
    if (tweak) tweak(t, f);
    const ModeId m = d.update(f, kDt, current, "", cycle);
    if (m >= 0) return {t, m};
  }
  return {};
}

}  // namespace

TEST(Director, GenreWords) {
  struct Case {
    const char* genre;
    int cls;
  };
  for (Case c : {Case{"Hardcore", 1}, Case{"Chillout", -1}, Case{"Melodic Techno", 1}, Case{"Hard Rock", 1},
                 Case{"Soul Jazz", -1}, Case{"Pop", 0}, Case{"", 0}, Case{"Jazz House", 1}, Case{"EASY LISTENING", -1},
                 Case{"Klassik", -1}}) {
    EXPECT_EQ(Director::genreClass(c.genre), c.cls) << c.genre;
  }
}

TEST(Director, EnergyClassesCoverTheCatalogue) {
  int counts[3] = {};
  for (const ModeInfo& m : modeCatalogue) {
    EXPECT_EQ(modeEnergyClass(m.id), m.energy) << m.id;
    ++counts[int(modeEnergyClass(m.id))];
  }
  // Every class has modes to cut to.
  for (MoodClass c : {MoodClass::Calm, MoodClass::Medium, MoodClass::Powerful}) EXPECT_GT(counts[int(c)], 0);
  EXPECT_EQ(modeEnergyClass(99999), MoodClass::Medium);
  EXPECT_EQ(modeEnergyClass(-1), MoodClass::Medium);
  EXPECT_STREQ(moodName(MoodClass::Powerful), "kraftvoll");
}

// Each pick advances the seed one step and takes the candidate its upper bits
// name among the wanted class's modes in catalogue order, without the running
// mode and the recent ones; the running mode becomes the newest recent one.
TEST(Director, PickModeFollowsSeedCatalogueOrderAndRecentModes) {
  Director d;
  const auto pick = [&d](MoodClass wanted, ModeId current) {
    std::vector<ModeId> candidates;
    for (const ModeInfo& m : modeCatalogue)
      if (m.energy == wanted && m.id != current && std::find(std::begin(d.recent), std::end(d.recent), m.id) == std::end(d.recent))
        candidates.push_back(m.id);
    EXPECT_FALSE(candidates.empty());
    const uint32_t seed = d.seed * 1664525u + 1013904223u;
    const ModeId expected = candidates[(seed >> 8) % candidates.size()];
    const ModeId before[3] = {d.recent[0], d.recent[1], d.recent[2]};
    const ModeId m = d.pickMode(wanted, current);
    EXPECT_EQ(m, expected);
    EXPECT_EQ(d.seed, seed);
    EXPECT_EQ(d.recent[0], current);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.recent[i + 1], before[i]);
    return m;
  };
  const ModeId first = pick(MoodClass::Powerful, kMediumMode);
  EXPECT_EQ(d.seed, 1664525u + 1013904223u);
  EXPECT_EQ(modeEnergyClass(first), MoodClass::Powerful);
  const ModeId second = pick(MoodClass::Powerful, first);
  // The first is recent now and skipped, as the mode before it.
  const ModeId third = pick(MoodClass::Powerful, second);
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  for (int i = 0; i < 50; ++i) {
    const ModeId cur = d.recent[0];
    const ModeId m = d.pickMode(MoodClass::Calm, cur);
    EXPECT_EQ(modeEnergyClass(m), MoodClass::Calm);
    EXPECT_NE(m, cur);
  }
}

TEST(Director, LimitCutWaitsForABeatAtMostTwoSeconds) {
  // With cycle_seconds 10 the limit is still 15 s; the cut then waits for a
  // beat, here for none, so it comes 2 s later.
  Director d;
  double t = 0;
  Cut c = runUntilCut(d, t, 60, kMediumMode);
  EXPECT_NEAR(c.at, 15.0 + 2.0, 2.5 * kDt);
  EXPECT_NE(c.mode, kMediumMode);
  EXPECT_EQ(modeEnergyClass(c.mode), MoodClass::Medium);
  // The next decision comes after the same hold and cuts on the first beat.
  Cut c2 = runUntilCut(d, t, 120, c.mode, [&](double now, AnalysisFrame& f) { f.beat = now > c.at + 16.0; });
  EXPECT_NEAR(c2.at - c.at, 16.0, 1.5 * kDt);
  // A longer cycle setting lengthens the limit.
  Director slow;
  double t3 = 0;
  EXPECT_NEAR(runUntilCut(slow, t3, 90, kMediumMode, {}, 40.0f).at, 42.0, 2.5 * kDt);
}

TEST(Director, DropCutsAtOnceOnlyAfterSixSeconds) {
  Director d;
  double t = 0;
  // A drop 5 s after the start (the last cut) is ignored.
  Cut early = runUntilCut(d, t, 5.5, kMediumMode, [](double now, AnalysisFrame& f) { f.drop = now > 4.97 && now < 5.03; });
  EXPECT_LT(early.at, 0);
  // A drop seen as a section impact at 7 s cuts in that very frame, to a
  // powerful mode, without waiting for a beat.
  Cut c = runUntilCut(d, t, 20, kMediumMode, [](double now, AnalysisFrame& f) {
    if (now > 6.97 && now < 7.03) {
      f.section.current = Section::Drop;
      f.section.impactNow = 0.8f;
    }
  });
  EXPECT_NEAR(c.at, 7.0, kDt);
  EXPECT_EQ(modeEnergyClass(c.mode), MoodClass::Powerful);
  EXPECT_EQ(d.sinceChange, 0.0f);
}

TEST(Director, MoodChangeCutsButNotDuringBuildUp) {
  // Neutral music, then from 5 s powerful music: the slow score turns the
  // mood to powerful some seconds later and the director cuts to a powerful
  // mode long before the 60 s limit.
  auto powerful = [](double now, AnalysisFrame& f) {
    if (now > 5.0) {
      f.dynamics = 1.0f;
      f.bass = 1.0f;
      f.bpm = 170.0f;
    }
  };
  Director d;
  double t = 0;
  Cut c = runUntilCut(d, t, 100, kMediumMode, powerful, 60.0f);
  EXPECT_EQ(d.mood, MoodClass::Powerful);
  EXPECT_GT(c.at, 10.0);
  EXPECT_LT(c.at, 20.0);
  EXPECT_EQ(modeEnergyClass(c.mode), MoodClass::Powerful);

  // The same music during a build-up: only the limit, 20 s longer, cuts.
  Director b;
  double tb = 0;
  Cut during = runUntilCut(b, tb, 120, kMediumMode, [&](double now, AnalysisFrame& f) {
    powerful(now, f);
    f.section.current = Section::BuildUp;
  }, 60.0f);
  EXPECT_EQ(b.mood, MoodClass::Powerful);
  EXPECT_NEAR(during.at, 60.0 + 20.0 + 2.0, 2.5 * kDt);
}

TEST(Director, MismatchedModeIsLeftAfterEightSeconds) {
  // A calm mode (Galaxie) in powerful music is two classes off.
  Director d;
  AnalysisFrame f = neutral();
  f.dynamics = 1.0f;
  f.bass = 1.0f;
  f.bpm = 170.0f;
  f.beat = true;
  d.mood = MoodClass::Powerful;
  double t = 0;
  ModeId m = -1;
  while (m < 0 && t < 30) {
    t += kDt;
    m = d.update(f, kDt, 5, "Techno", 60.0f);
  }
  EXPECT_NEAR(t, 8.0, 1.5 * kDt);
  EXPECT_EQ(modeEnergyClass(m), MoodClass::Powerful);
}

TEST(Director, SilenceNeverCutsAndDropsAPendingCut) {
  Director d;
  double t = 0;
  EXPECT_LT(runUntilCut(d, t, 15.2, kMediumMode).at, 0);
  ASSERT_GE(d.pendingTime, 0.0f);  // the limit decided a cut that now waits for a beat
  AnalysisFrame silent = neutral();
  silent.silence = true;
  silent.beat = true;
  silent.drop = true;
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(d.update(silent, kDt, kMediumMode, "", 10.0f), -1);
  EXPECT_EQ(d.pendingTime, -1.0f);
}

TEST(Director, ResetKeepsSeedMoodAndRecent) {
  Director d;
  d.pickMode(MoodClass::Calm, 3);
  d.mood = MoodClass::Powerful;
  d.sinceChange = 12;
  d.pendingTime = 1;
  d.pendingMode = 5;
  d.seeded = true;
  const uint32_t seed = d.seed;
  d.reset();
  EXPECT_FALSE(d.seeded);
  EXPECT_EQ(d.sinceChange, 0.0f);
  EXPECT_EQ(d.pendingTime, -1.0f);
  EXPECT_EQ(d.pendingMode, -1);
  EXPECT_EQ(d.seed, seed);
  EXPECT_EQ(d.mood, MoodClass::Powerful);
  EXPECT_EQ(d.recent[0], 3);
}
