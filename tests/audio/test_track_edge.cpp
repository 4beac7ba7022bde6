// Track-edge analysis on generated beat tracks, and transition plans.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include "AudioFixtures.h"
#include "BeatTrack.h"
#include "audio/TrackEdge.h"

namespace quor {
namespace {

using test::beatClicks;

TEST(TrackEdge, FindsTempoAndSoundEdgesOfABeatTrack) {
  for (uint32_t rate : {44100u, 48000u}) {
    double lastSound = 0;
    const std::vector<float> s = beatClicks(rate, 30.0, 128.0, 1.5, 27.0, &lastSound);
    const TrackEdge e = analyzeEdgeSamples(s, rate);
    EXPECT_NEAR(e.bpm, 128.0, 0.3) << rate;
    EXPECT_GT(e.confidence, 0.3) << rate;
    EXPECT_NEAR(e.soundStart, 1.5, 0.010) << rate;
    EXPECT_NEAR(e.soundEnd, lastSound, 0.010) << rate;
    // The grid's earliest beat: 1.5 s less three beats of 0.46875 s.
    const double beat = 60.0 / 128.0;
    EXPECT_GE(e.firstBeat, 0.0);
    EXPECT_LT(e.firstBeat, beat);
    EXPECT_NEAR(e.firstBeat, 1.5 - 3 * beat, 0.015) << rate;
    EXPECT_EQ(e.windowStart, 0.0);
    EXPECT_FALSE(e.valid);  // only analyzeTrackEdge sets these two
  }
}

TEST(TrackEdge, OtherTemposPreferTheNaturalOne) {
  for (double bpm : {90.0, 100.0, 140.0, 174.0}) {
    const std::vector<float> s = beatClicks(44100, 25.0, bpm, 0.3, 24.0);
    const TrackEdge e = analyzeEdgeSamples(s, 44100);
    EXPECT_NEAR(e.bpm, bpm, bpm * 0.01) << bpm;
  }
}

TEST(TrackEdge, ShortOrSilentStretches) {
  // Too short for anything, a rate of 0, silence.
  EXPECT_EQ(analyzeEdgeSamples(std::vector<float>(4095, 0.5f), 44100).soundEnd, 0.0);
  EXPECT_EQ(analyzeEdgeSamples(std::vector<float>(100000, 0.5f), 0).soundEnd, 0.0);
  EXPECT_EQ(analyzeEdgeSamples(std::vector<float>(100000, 0.0f), 44100).soundEnd, 0.0);
  // 3 s: sound edges, but too few frames for a tempo.
  const std::vector<float> shortTrack = beatClicks(48000, 3.0, 128.0, 0.5, 3.0);
  const TrackEdge e = analyzeEdgeSamples(shortTrack, 48000);
  EXPECT_NEAR(e.soundStart, 0.5, 0.012);
  EXPECT_GT(e.soundEnd, 2.5);
  EXPECT_EQ(e.bpm, 0.0);
  EXPECT_EQ(e.confidence, 0.0);
  // Sound only in the last 1024 samples lies behind every analysis frame.
  std::vector<float> tail(48000, 0.0f);
  for (size_t i = tail.size() - 1000; i < tail.size(); ++i) tail[i] = 0.5f;
  EXPECT_EQ(analyzeEdgeSamples(tail, 48000).soundEnd, 0.0);
}

TEST(TrackEdge, RemoveLocalMean) {
  // hop 0.1 s: half-width 2 frames. A constant vanishes; a spike keeps its
  // height less the local mean, its neighbours go to 0.
  std::vector<float> flat(10, 3.0f);
  removeLocalMean(flat, 0.1, flat.size());
  for (float v : flat) EXPECT_FLOAT_EQ(v, 0.0f);
  std::vector<float> spike(10, 0.0f);
  spike[5] = 5.0f;
  removeLocalMean(spike, 0.1, spike.size());
  EXPECT_FLOAT_EQ(spike[5], 4.0f);
  EXPECT_FLOAT_EQ(spike[4], 0.0f);
  EXPECT_FLOAT_EQ(spike[0], 0.0f);
}

std::filesystem::path writeWav(const std::string& name, const std::vector<float>& mono, uint32_t rate) {
  const std::filesystem::path p = test::audioFixtureDir() / name;
  SF_INFO info{};
  info.samplerate = int(rate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  std::vector<float> stereo(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  sf_writef_float(f, stereo.data(), sf_count_t(mono.size()));
  sf_close(f);
  return p;
}

TEST(TrackEdge, AnalyzesAStretchOfAFile) {
  double lastSound = 0;
  const std::filesystem::path p = writeWav("beats.wav", beatClicks(44100, 40.0, 128.0, 2.0, 37.0, &lastSound), 44100);
  ASSERT_FALSE(p.empty());
  const TrackEdge head = analyzeTrackEdge(p, 0.0, 20.0);
  EXPECT_TRUE(head.valid);
  EXPECT_NEAR(head.soundStart, 2.0, 0.010);
  EXPECT_NEAR(head.bpm, 128.0, 0.3);
  const TrackEdge tail = analyzeTrackEdge(p, 25.0, 45.0);
  EXPECT_TRUE(tail.valid);
  EXPECT_EQ(tail.windowStart, 25.0);
  EXPECT_NEAR(tail.windowStart + tail.soundEnd, lastSound, 0.010);
  EXPECT_NEAR(tail.bpm, 128.0, 0.3);
  auto [a, b] = EdgeAnalysisTask(p, 25.0, p);
  EXPECT_EQ(a.windowStart, 25.0);
  EXPECT_NEAR(b.soundStart, 2.0, 0.010);
  // An unreadable file gives an empty edge.
  const TrackEdge none = analyzeTrackEdge(test::audioFixtureDir() / "missing.wav", 0.0, 40.0);
  EXPECT_FALSE(none.valid);
  EXPECT_EQ(none.soundEnd, 0.0);
}

TrackEdge edge(double bpm, double confidence, double windowStart = 0.0, double firstBeat = 0.1,
               double soundStart = 0.0, double soundEnd = 44.0) {
  return {bpm, firstBeat, confidence, soundStart, soundEnd, windowStart, soundEnd > 0};
}

TEST(TransitionPlan, PlainCrossfades) {
  const TrackEdge none;
  TransitionPlan p = planTransition(none, 200.0, none, 8.0, false);
  EXPECT_DOUBLE_EQ(p.startAt, 192.0);
  EXPECT_DOUBLE_EQ(p.fadeSeconds, 8.0);
  EXPECT_DOUBLE_EQ(p.incomingOffset, 0.0);
  EXPECT_FALSE(p.beatAligned);
  // The incoming track starts 20 ms before its sound; the outgoing fade ends
  // 50 ms after its sound.
  p = planTransition(edge(0, 0, 155.0, 0, 0, 40.0), 200.0, edge(0, 0, 0.0, 0, 1.5, 39.0), 8.0, false);
  EXPECT_NEAR(p.incomingOffset, 1.48, 1e-12);
  EXPECT_NEAR(p.startAt, 155.0 + 40.0 + 0.05 - 8.0, 1e-12);
  // 20 s is cut to 15 s, and to half of a short track.
  EXPECT_DOUBLE_EQ(planTransition(none, 200.0, none, 20.0, false).fadeSeconds, 15.0);
  EXPECT_DOUBLE_EQ(planTransition(none, 20.0, none, 20.0, false).fadeSeconds, 10.0);
  EXPECT_DOUBLE_EQ(planTransition(none, 200.0, none, -3.0, false).startAt, 200.0);
}

TEST(TransitionPlan, BeatAlignment) {
  struct Case {
    double outBpm, inBpm, outConf, inConf;
    bool sync;
    bool aligned;
  };
  const Case cases[] = {
      {126, 128, 0.8, 0.8, true, true},    // ratio 0.984 aligns
      {120, 128, 0.8, 0.8, true, false},   // 0.9375 does not
      {128, 128, 0.29, 0.8, true, false},  // too unsure on one side
      {128, 128, 0.8, 0.29, true, false},
      {128, 128, 0.8, 0.8, false, false},  // crossfade mode
      {128, 0, 0.8, 0.8, true, false},
  };
  for (const Case& c : cases) {
    const TransitionPlan p = planTransition(edge(c.outBpm, c.outConf, 155.0), 200.0, edge(c.inBpm, c.inConf), 8.0, c.sync);
    EXPECT_EQ(p.beatAligned, c.aligned) << c.outBpm << " " << c.inBpm << " " << c.outConf << " " << c.inConf;
  }
}

TEST(TransitionPlan, FadeBecomesWholeBarsOnTheGrid) {
  // 125 BPM: a beat of 0.48 s. 5 s (10.4 beats) becomes 12 beats, 1 s one bar.
  const TrackEdge out = edge(125, 0.9, 155.0, 0.2, 0.0, 44.0);
  const TrackEdge in = edge(125, 0.9, 0.0, 0.3, 1.0, 39.0);
  TransitionPlan p = planTransition(out, 200.0, in, 5.0, true);
  ASSERT_TRUE(p.beatAligned);
  EXPECT_NEAR(p.fadeSeconds, 5.76, 1e-9);
  EXPECT_NEAR(planTransition(out, 200.0, in, 1.0, true).fadeSeconds, 1.92, 1e-9);
  // The fade starts on a beat of the outgoing grid and ends by the sound's end.
  const double end = 155.0 + 44.0 + 0.05;
  const double beats = (p.startAt - (155.0 + 0.2)) / 0.48;
  EXPECT_NEAR(beats, std::round(beats), 1e-9);
  EXPECT_LE(p.startAt + p.fadeSeconds, end + 1e-9);
  EXPECT_GT(p.startAt + p.fadeSeconds, end - 0.48);
  // The incoming track starts on its first beat at or after 20 ms before its
  // sound (0.98 s): 0.3 + 2 × 0.48 = 1.26.
  EXPECT_NEAR(p.incomingOffset, 1.26, 1e-9);
}

}  // namespace
}  // namespace quor
