#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AnalysisSignals.h"
#include "audio/SectionAnalysis.h"

using namespace quor;
using namespace quor::testsignals;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Feeds n equal band values for the given time; returns the last state.
SectionState feed(SectionAnalyzer& s, float value, double seconds, bool music = true, size_t bands = 96) {
  std::vector<float> b(bands, value);
  SectionState st = s.state;
  for (int i = 0; i < int(std::lround(seconds * 60)); ++i) st = s.update(b, false, music, kDt);
  return st;
}

SectionState dropNow(SectionAnalyzer& s, float value) {
  std::vector<float> b(96, value);
  return s.update(b, true, true, kDt);
}

}  // namespace

TEST(SectionAnalyzer, StartsCalmAndUnarmed) {
  SectionAnalyzer s;
  EXPECT_EQ(s.state.current, Section::Calm);
  EXPECT_EQ(s.state.calm, 1.0f);
  EXPECT_STREQ(sectionName(Section::Peak), "Höhepunkt");
  EXPECT_EQ(sectionColor(Section::BuildUp), (Color3{1.0f, 0.72f, 0.35f}));
  // A drop before the analyser is armed (0.4 s of music) is ignored.
  feed(s, 0.5f, 0.2);
  EXPECT_EQ(dropNow(s, 0.5f).impactNow, 0.0f);
  EXPECT_EQ(s.state.current, Section::Calm);
}

TEST(SectionAnalyzer, DropCutsAtOnceThenContinuesToPeakAfterDwellAndConfirmation) {
  SectionAnalyzer s;
  feed(s, 0.4f, 10.0);
  ASSERT_EQ(s.state.current, Section::Flow);
  ASSERT_LT(s.state.secondsInSection, 8.0f);  // well inside ordinary dwell logic, drop ignores it
  const SectionState& d = dropNow(s, 0.8f);
  EXPECT_EQ(d.current, Section::Drop);
  EXPECT_EQ(d.previous, Section::Flow);
  EXPECT_GE(d.impactNow, 0.05f);
  EXPECT_GT(d.impact, 0.4f);
  // Louder than before: energy tops the track's range, so the drop leads to
  // a peak, but not before 1.2 s in Drop plus 0.7 s of confirmation.
  float leftAt = -1;
  std::vector<float> b(96, 0.8f);
  for (int i = 1; i < 240 && leftAt < 0; ++i)
    if (s.update(b, false, true, kDt).current != Section::Drop) leftAt = i * kDt;
  EXPECT_GE(leftAt, 1.2f + 0.7f - 2 * kDt);
  EXPECT_LT(leftAt, 2.1f);
  EXPECT_EQ(s.state.current, Section::Peak);
}

TEST(SectionAnalyzer, SecondImpactWithinCooldownIsIgnored) {
  SectionAnalyzer s;
  feed(s, 0.4f, 10.0);
  ASSERT_GT(dropNow(s, 0.4f).impactNow, 0.0f);
  feed(s, 0.4f, 3.0);
  EXPECT_EQ(dropNow(s, 0.4f).impactNow, 0.0f);
  feed(s, 0.4f, 3.5);
  EXPECT_GT(dropNow(s, 0.4f).impactNow, 0.0f);
}

TEST(SectionAnalyzer, MusicStoppingInPeakWaitsForItsDwellThenGoesCalmAtOnce) {
  SectionAnalyzer s;
  feed(s, 0.4f, 10.0);
  dropNow(s, 0.8f);
  feed(s, 0.8f, 2.5);
  ASSERT_EQ(s.state.current, Section::Peak);
  const float already = s.state.secondsInSection;
  std::vector<float> quiet(96, 0.0f);
  float changedAt = -1;
  for (int i = 1; i < 600 && changedAt < 0; ++i)
    if (s.update(quiet, false, false, kDt).current != Section::Peak) changedAt = already + i * kDt;
  EXPECT_EQ(s.state.current, Section::Calm);
  EXPECT_NEAR(changedAt, 4.0f, 2 * kDt);  // no 0.7 s confirmation on top
}

TEST(SectionAnalyzer, BandGroupsSplitAt26And65Of96) {
  struct Case {
    size_t band;
    bool low, high;
  };
  for (Case c : {Case{25, true, false}, Case{26, false, false}, Case{64, false, false}, Case{65, false, true}}) {
    SCOPED_TRACE(c.band);
    SectionAnalyzer s;
    feed(s, 0.3f, 2.0);
    std::vector<float> b(96, 0.3f);
    b[c.band] = 1.0f;
    const SectionState& st = s.update(b, false, true, kDt);
    EXPECT_GT(st.onset, 0.0f);
    EXPECT_EQ(st.onsetLow > 0.01f, c.low);
    EXPECT_EQ(st.onsetHigh > 0.01f, c.high);
  }
}

TEST(SectionAnalyzer, NonFiniteInputsNeverPoisonTheState) {
  SectionAnalyzer s;
  feed(s, 0.4f, 5.0);
  std::vector<float> b(96, NAN);
  b[3] = INFINITY;
  b[4] = -INFINITY;
  s.update(b, true, true, NAN);
  s.update(b, false, true, INFINITY);
  const SectionState& st = feed(s, 0.4f, 1.0);
  for (float v : {st.onset, st.onsetLow, st.onsetHigh, st.energyFast, st.energy, st.energySlow, st.slope,
                  st.buildUp, st.breath, st.impact, st.outro, st.calm, st.secondsInSection})
    EXPECT_TRUE(std::isfinite(v));
  // A single band or none gives zero statistics and no crash.
  SectionAnalyzer one;
  EXPECT_FALSE(feed(one, 0.9f, 1.0, true, 1).musicPresent);
  EXPECT_FALSE(feed(one, 0.9f, 1.0, true, 0).musicPresent);
}

// The whole chain on generated music: a quiet-to-loud build-up is seen as
// BuildUp, and the drop after it as Drop.
TEST(SectionAnalyzer, BuildUpThenDropOnGeneratedMusic) {
  Driver d;
  double buildUpAt = -1, dropAt = -1, dropFlagAt = -1;
  Section beforeDrop = Section::Calm;
  d.run(buildUpAndDrop(), [&](uint64_t k, const AnalysisFrame& f) {
    const double t = double(k + 1) / kFps;
    if (t < kBuildStart - 1) return;  // the groove before has its own drops and peaks
    if (f.section.current == Section::BuildUp && buildUpAt < 0) buildUpAt = t;
    if (f.section.current == Section::Drop && dropAt < 0) {
      dropAt = t;
      beforeDrop = f.section.previous;
    }
    if (f.drop && dropFlagAt < 0) dropFlagAt = t;
  });
  EXPECT_GT(buildUpAt, kBuildStart);
  EXPECT_LT(buildUpAt, kDropStart - 4);
  EXPECT_NEAR(dropAt, kDropStart, 0.5);
  EXPECT_EQ(beforeDrop, Section::BuildUp);
  EXPECT_NEAR(dropFlagAt, kDropStart, 0.5);  // the analyser's own drop: first kick after the breakdown
}
