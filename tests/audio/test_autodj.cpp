// Transitions between queue tracks on an offline player: when the next
// track is preloaded and the join planned, what cancels a prepared track,
// and crossfaded and beat-matched joins of two generated beat tracks
// measured in the rendered output.

#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "ControllerRig.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::ControllerRig;
using test::kRigRate;

Settings transitionSettings(int mode, float fade) {
  Settings s;
  s.transition = mode;
  s.crossfade_seconds = fade;
  s.normalize = 0;
  return s;
}

double remaining(MediaController& m) { return m.player.duration() - m.player.position(); }

TEST(AutoDj, PreloadAndPlanningWindows) {
  ControllerRig rig("windows");
  const fs::path a = test::toneFile(rig.dir / "music", "a.wav", 40.0);
  const fs::path b = test::toneFile(rig.dir / "music", "b.wav", 10.0);
  MediaController& m = *rig.media;
  m.applySettings(transitionSettings(1, 6.0f));
  m.enqueuePaths({a, b});

  // Preloaded once 31 s remain (one frame's worth of slack).
  ASSERT_TRUE(rig.runUntil([&] { return m.prepared; }, 20.0));
  EXPECT_NEAR(remaining(m), 31.0, 0.03);
  EXPECT_EQ(m.preparedPath, b);
  EXPECT_EQ(m.player.next.path, b);
  EXPECT_EQ(m.player.scheduledStartFrame, 0u);

  // An analysis that never finishes: the plan comes without it at 9 s.
  std::promise<MediaController::EdgePair> never;
  if (m.edgeFuture.valid()) m.edgeFuture.wait();
  m.edgeFuture = never.get_future();
  rig.awaitAnalysis = false;
  ASSERT_TRUE(rig.runUntil([&] { return m.player.scheduledStartFrame != 0; }, 25.0));
  EXPECT_NEAR(remaining(m), 9.0, 0.03);

  // A changed fade length cancels the schedule and prepares anew.
  m.applySettings(transitionSettings(1, 8.0f));
  EXPECT_EQ(m.player.scheduledStartFrame, 0u);
  EXPECT_LT(m.player.nextSlot(), 0);
  EXPECT_FALSE(m.prepared);
  rig.run(0.05);
  EXPECT_TRUE(m.prepared);

  // The join itself: the second entry becomes current.
  rig.awaitAnalysis = true;
  ASSERT_TRUE(rig.runUntil([&] { return m.queue.current == 1u; }, 12.0));
  EXPECT_EQ(m.player.current.path, b);
  EXPECT_TRUE(m.transitionVisualPending);
}

TEST(AutoDj, GaplessSchedulesAsSoonAsPreloaded) {
  ControllerRig rig("gapless");
  const fs::path a = test::toneFile(rig.dir / "music", "a.wav", 30.0);
  MediaController& m = *rig.media;
  m.applySettings(transitionSettings(0, 6.0f));
  m.queue.repeat = kRepeatTrack;  // the same file follows itself
  m.enqueuePaths({a});
  ASSERT_TRUE(rig.runUntil([&] { return m.prepared; }, 10.0));
  EXPECT_NEAR(remaining(m), 25.0, 0.03);
  EXPECT_EQ(m.preparedPath, a);
  EXPECT_FALSE(m.edgeFuture.valid());  // no analysis for gapless joins
  rig.run(0.02);
  EXPECT_NE(m.player.scheduledStartFrame, 0u);
  // The join lands on the frame where the track ends.
  const uint64_t at = m.player.scheduledStartFrame;
  EXPECT_NEAR(double(at) / kRigRate, 30.0, 0.002);
  ASSERT_TRUE(rig.runUntil([&] { return m.player.position() < 1.0; }, 26.0));
  EXPECT_EQ(m.queue.current, 0u);
  EXPECT_FALSE(m.transitionVisualPending);  // gapless changes no picture
}

TEST(AutoDj, QueueChangesCancelThePreparedTrack) {
  ControllerRig rig("mismatch");
  std::vector<fs::path> f;
  for (const char* n : {"a.wav", "b.wav", "c.wav", "d.wav"}) f.push_back(test::toneFile(rig.dir / "music", n, 20.0));
  MediaController& m = *rig.media;
  m.applySettings(transitionSettings(0, 6.0f));
  m.enqueuePaths(f);
  rig.run(0.05);
  ASSERT_TRUE(m.prepared);
  EXPECT_EQ(m.preparedPath, f[1]);

  // Another entry moved into the prepared one's place: prepared anew for it.
  m.queue.move(3, 1);
  rig.run(0.02);
  EXPECT_TRUE(m.prepared);
  EXPECT_EQ(m.preparedPath, f[3]);
  EXPECT_EQ(m.player.next.path, f[3]);

  // The prepared entry removed: the one after it is prepared instead.
  m.removeFromQueue({1});
  rig.run(0.02);
  EXPECT_EQ(m.preparedPath, f[1]);
  EXPECT_EQ(m.player.next.path, f[1]);

  // A seek cancels the preload (and it comes back while in the window).
  m.player.seek(2.0);
  EXPECT_LT(m.player.nextSlot(), 0);
  rig.run(0.02);
  EXPECT_TRUE(m.prepared);

  // The join makes the prepared file current even after the indexes moved.
  m.queue.insertAt(0, {QueueEntry{rig.dir / "music" / "x.wav", "", "", false}});
  ASSERT_TRUE(rig.runUntil([&] { return m.player.current.path == f[1]; }, 25.0));
  ASSERT_TRUE(m.queue.current.has_value());
  EXPECT_EQ(m.queue.entries[*m.queue.current].path, f[1]);
}

// Onsets (output seconds) of the clicks in one channel: the first sample
// above the threshold after 0.2 s below it.
std::vector<double> onsets(const std::vector<float>& out, int channel, double from = 0.0) {
  std::vector<double> t;
  const size_t quiet = size_t(0.2 * kRigRate);
  size_t lastLoud = 0;
  bool any = false;
  for (size_t i = size_t(from * kRigRate); i < out.size() / 2; ++i) {
    if (std::fabs(out[2 * i + size_t(channel)]) <= 0.004f) continue;
    if (!any || i - lastLoud > quiet) t.push_back(double(i) / kRigRate);
    lastLoud = i;
    any = true;
  }
  return t;
}

// The first output second at which the channel is not silent at all (the
// first click of a fade-in is too quiet for the onset threshold).
double firstSound(const std::vector<float>& out, int channel) {
  for (size_t i = 0; i < out.size() / 2; ++i)
    if (out[2 * i + size_t(channel)] != 0.0f) return double(i) / kRigRate;
  return -1.0;
}

struct JoinRun {
  std::vector<float> out;
  double join = 0;  // output seconds at which the incoming track starts
  double fadeEnd = 0;
};

// A: 50 s of clicks at 120 BPM from 0.25 s to 48 s in the left channel;
// B: 40 s at 120 BPM after 1.37 s of silence in the right channel.
JoinRun renderJoin(ControllerRig& rig, int mode) {
  JoinRun r;
  const fs::path a = rig.dir / "music" / "a.wav";
  const fs::path b = rig.dir / "music" / "b.wav";
  EXPECT_TRUE(test::writeStereoWav(a, test::beatTrack(50.0, 120.0, 0.25, 48.0, 0)));
  EXPECT_TRUE(test::writeStereoWav(b, test::beatTrack(40.0, 120.0, 1.37, 40.0, 1)));
  MediaController& m = *rig.media;
  m.applySettings(transitionSettings(mode, 6.0f));
  m.enqueuePaths({a, b});
  rig.keepOutput = true;
  uint64_t start = 0;
  rig.run(60.0, [&] {
    if (!start && m.player.scheduledStartFrame) start = m.player.scheduledStartFrame;
    return true;
  });
  r.out = std::move(rig.out);
  r.join = double(start) / kRigRate;
  return r;
}

TEST(AutoDj, CrossfadeTrimsTheSilenceAtBothEdges) {
  ControllerRig rig("crossfade");
  const JoinRun r = renderJoin(rig, 1);
  ASSERT_GT(r.join, 30.0);
  const std::vector<double> left = onsets(r.out, 0), right = onsets(r.out, 1);
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  // The fade ends with the outgoing sound: its last click lies inside the
  // fade and nothing of it is heard after.
  EXPECT_GT(left.back(), r.join);
  EXPECT_LT(left.back() + 0.08, r.join + 6.0 + 0.02);
  EXPECT_EQ(onsets(r.out, 0, r.join + 6.05).size(), 0u);
  // The incoming track starts 20 ms before its first sound, not in its silence.
  const double inSound = firstSound(r.out, 1);
  EXPECT_GT(inSound - r.join, 0.005);
  EXPECT_LT(inSound - r.join, 0.040);
  // And it plays on without a gap: every click on its own half-second grid.
  EXPECT_GT(right.size(), 30u);
  for (double t : right) {
    const double beats = (t - inSound) / 0.5;
    EXPECT_LT(std::fabs(beats - std::round(beats)) * 0.5, 0.003) << t;
  }
}

TEST(AutoDj, BeatMatchedJoinKeepsTheBeat) {
  ControllerRig rig("beatmatch");
  const JoinRun r = renderJoin(rig, 2);
  ASSERT_GT(r.join, 30.0);
  const std::vector<double> left = onsets(r.out, 0), right = onsets(r.out, 1);
  ASSERT_GT(left.size(), 50u);
  ASSERT_GT(right.size(), 20u);
  // The outgoing grid, carried on past its end.
  const double a0 = left.front();
  auto offGrid = [&](double t) {
    const double beats = (t - a0) / 0.5;
    return std::fabs(beats - std::round(beats)) * 0.5;
  };
  for (double t : left) ASSERT_LT(offGrid(t), 0.002);
  // Every incoming beat, in the fade and after it, lies on the outgoing grid.
  for (double t : right) EXPECT_LT(offGrid(t), 0.010) << t;
  // In the overlap both tracks' clicks are heard together.
  int pairs = 0;
  for (double t : right)
    for (double u : left)
      if (t < r.join + 6.0 && std::fabs(t - u) < 0.010) ++pairs;
  EXPECT_GE(pairs, 8);
  // The join starts on a beat of both.
  EXPECT_LT(offGrid(r.join), 0.010);
  EXPECT_LT(std::fabs(firstSound(r.out, 1) - r.join), 0.010);
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

TEST(AutoDj, AMissingNextFileIsNotOpenedEveryFrame) {
  test::ControllerRig rig("missing-next");
  const fs::path a = test::toneFile(rig.dir / "music", "a.wav", 2.0);
  MediaController& m = *rig.media;
  m.enqueuePaths({a, rig.dir / "music" / "gone.wav"});
  ASSERT_EQ(m.queue.entries.size(), 2u);
  testing::internal::CaptureStderr();
  rig.run(1.0);  // about 86 frames, all in the preload window
  const std::string log = testing::internal::GetCapturedStderr();
  size_t warnings = 0;
  for (size_t at = log.find("Vorladen fehlgeschlagen"); at != std::string::npos;
       at = log.find("Vorladen fehlgeschlagen", at + 1))
    ++warnings;
  EXPECT_GE(warnings, 1u);
  EXPECT_LE(warnings, 2u);
  EXPECT_FALSE(m.prepared);
  EXPECT_EQ(m.player.state, PlayerState::Playing);
  // The current track plays out; then the missing file fails as a file of its own.
  rig.run(1.5);
  EXPECT_EQ(m.queue.current, 1u);
  EXPECT_EQ(m.player.state, PlayerState::Error);
  EXPECT_FALSE(m.player.errorText.empty());
}

}  // namespace
}  // namespace quor
