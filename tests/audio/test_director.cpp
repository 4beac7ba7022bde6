#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app/base/Translation.h"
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
  for (const ModeInfo& m : modeCatalogue) ++counts[int(modeEnergyClass(m.id))];
  EXPECT_EQ(counts[int(MoodClass::Calm)], 20);
  EXPECT_EQ(counts[int(MoodClass::Medium)], 17);
  EXPECT_EQ(counts[int(MoodClass::Powerful)], 15);
  EXPECT_EQ(modeEnergyClass(99), MoodClass::Medium);
  EXPECT_EQ(modeEnergyClass(-1), MoodClass::Medium);
  EXPECT_STREQ(moodName(MoodClass::Powerful), "kraftvoll");
}

TEST(Director, PickModeFollowsSeedCatalogueOrderAndRecentModes) {
  Director d;
  EXPECT_EQ(d.pickMode(MoodClass::Powerful, 1), 0);  // seed 1015568748: candidate 0 of 15
  EXPECT_EQ(d.seed, 1664525u + 1013904223u);
  EXPECT_EQ(d.recent[0], 1);
  EXPECT_EQ(d.pickMode(MoodClass::Powerful, 0), 18);  // candidate 11 of 14
  // Mode 0 is now recent and skipped: candidate 1 of the 13 left is Feuerwerk.
  EXPECT_EQ(d.pickMode(MoodClass::Powerful, 18), 8);
  EXPECT_EQ(d.recent[0], 18);
  EXPECT_EQ(d.recent[1], 0);
  EXPECT_EQ(d.recent[2], 1);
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

TEST(ModeCatalogue, RowsLookupsAndPresets) {
  EXPECT_EQ(kModeCount, 52);
  std::set<ModeId> ids;
  for (const ModeInfo& m : modeCatalogue) ids.insert(m.id);
  EXPECT_EQ(ids.size(), 52u);
  EXPECT_STREQ(findModeInfo(39).name, "Oszilloskop-Kunst");
  // The English names are the interface's own: the translation of the German name.
  EXPECT_STREQ(findTranslation(findModeInfo(39).name).value_or(""), "Oscilloscope Art");
  for (const ModeInfo& row : modeCatalogue) {
    EXPECT_TRUE(findTranslation(row.name)) << row.name;
    EXPECT_TRUE(findTranslation(row.subtitle)) << row.subtitle;
  }
  for (const ModeCategory& c : modeCategories) EXPECT_TRUE(findTranslation(c.name)) << c.name;
  for (const PalettePreset& p : palettePresets) EXPECT_TRUE(findTranslation(p.name)) << p.name;
  EXPECT_STREQ(findModeInfo(20).name, "Singularität");
  EXPECT_STREQ(findModeInfo(17).shaderFile, "shaders/plasma.frag");
  EXPECT_EQ(findModeInfo(5).shaderFile, nullptr);
  EXPECT_EQ(findModeInfo(7).trail, 1.0f);
  EXPECT_EQ(findModeInfo(16).trail, 0.85f);
  EXPECT_EQ(findModeInfo(4).particleOverlay, 1);
  EXPECT_EQ(findModeInfo(777).id, 0);  // unknown: the first row
  EXPECT_STREQ(findModeInfo(48).subtitle, "Das Spektrum als wandernde Landschaft \u2013 mit dem Cover darauf");
  EXPECT_EQ(nextModeId(44), 0);
  EXPECT_EQ(previousModeId(0), 44);
  EXPECT_EQ(nextModeId(2), 39);
  EXPECT_EQ(previousModeId(31), 39);
  EXPECT_EQ(nextModeId(-3), 1);
  EXPECT_EQ(previousModeId(-3), 44);
  EXPECT_EQ(modeIdAtRow(52), 0);
  EXPECT_EQ(modeIdAtRow(-1), 44);
  // Walking next from any mode visits all 52 and returns.
  ModeId m = 0;
  std::set<ModeId> seen;
  for (int i = 0; i < 52; ++i) seen.insert(m = nextModeId(m));
  EXPECT_EQ(m, 0);
  EXPECT_EQ(seen.size(), 52u);
  EXPECT_STREQ(modeCategories[4].name, "Natur & Meer");
  EXPECT_STREQ(findTranslation(palettePresets[3].name).value_or(""), "Embers");
  EXPECT_FLOAT_EQ(palettePresets[0].a.g, 168.0f / 255.0f);
  EXPECT_FLOAT_EQ(palettePresets[5].c.b, 158.0f / 255.0f);
}
