// The CPU side of the particle modes, the cover dissolve and the voxel
// flight: counts by density, restarts, clamped frame times, the firework
// planner, the Metamorphose sequencer and the cover timeline. No OpenGL.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/modes/CoverDissolve.h"
#include "render/modes/ParticleSystem.h"
#include "render/modes/VoxelFlight.h"

namespace quor {
namespace {

AnalysisFrame music(bool beat = false) {
  AnalysisFrame a;
  a.level = 0.5f;
  a.bass = 0.5f;
  a.mid = 0.4f;
  a.high = 0.3f;
  a.beat = beat;
  a.beatPulse = beat ? 1.0f : 0.2f;
  a.silence = false;
  return a;
}

struct Step {
  SimBlock block;
  ParticleDrawSetup draw;
  bool ok;
};

Step step(ParticleSystem& ps, int mode, const AnalysisFrame& a, float density = 0.0f, float dt = 1.0f / 60.0f) {
  Step s{};
  const ParticleFrameArgs args{mode, &a, density, dt, 16.0f / 9.0f, 0.0f, 0.0f, 1.0f};
  s.ok = ps.prepare(args, s.block, s.draw);
  return s;
}

TEST(ParticleCounts, DensityScalesTheBaseCountInWholeGroups) {
  struct Row {
    int mode;
    float density;
    int count;
  };
  const Row rows[] = {
      {25, 0.0f, 16384},  {25, 1.0f, 65536},   {31, 0.6f, 733952}, {31, 1.0f, 1048576}, {7, 0.0f, 65536},
      {8, 2.0f, 98304},   {8, -1.0f, 24576},   {33, 0.5f, 327680}, {9, 0.6f, 137472},
  };
  for (const Row& r : rows) EXPECT_EQ(particleCount(r.mode, r.density), r.count) << r.mode << " @ " << r.density;
  for (const ModeInfo& row : modeCatalogue) {
    if (row.drawer != ModeDrawer::Particles) continue;
    const ModeId mode = row.id;
    EXPECT_TRUE(isParticleSystemMode(mode)) << mode;
    for (float d : {0.0f, 0.13f, 0.37f, 0.61f, 0.999f}) {
      const int n = particleCount(mode, d);
      EXPECT_EQ(n % 256, 0);
      EXPECT_GE(n, 256);
    }
  }
  EXPECT_FALSE(isParticleSystemMode(11));
  EXPECT_EQ(particleCount(11, 1.0f), 256);  // not a particle mode: the floor only
}

TEST(ParticleSystemStep, RestartsOnModeOrCountChangeOnly) {
  ParticleSystem ps;
  const AnalysisFrame a = music();
  EXPECT_FALSE(step(ps, 11, a).ok);
  EXPECT_EQ(ps.frameCounter, 0u);
  EXPECT_EQ(step(ps, 7, a, 0.6f).block.simCounts[2], 1);
  EXPECT_EQ(step(ps, 7, a, 0.6f).block.simCounts[2], 0);
  EXPECT_EQ(step(ps, 7, a, 0.6001f).block.simCounts[2], 0) << "same count, no restart";
  EXPECT_EQ(step(ps, 7, a, 0.9f).block.simCounts[2], 1);
  EXPECT_EQ(step(ps, 8, a, 0.9f).block.simCounts[2], 1);
  ps.requestRestart();
  const Step s = step(ps, 8, a, 0.9f);
  EXPECT_EQ(s.block.simCounts[2], 1);
  EXPECT_EQ(s.block.simCounts[0], ps.count);
  // A fresh seed every frame from the step count.
  EXPECT_EQ(static_cast<std::uint32_t>(s.block.simCounts[3]), ((ps.frameCounter) * 0x9E3779B1u) >> 1);
}

TEST(ParticleSystemStep, LongFramesAreClampedExceptForTheFireworkTimer) {
  ParticleSystem ps;
  const AnalysisFrame a = music();
  const Step first = step(ps, 8, a);
  EXPECT_EQ(first.block.simCounts[1], 1) << "the first frame fires at once";
  EXPECT_FLOAT_EQ(ps.burstTimer, 0.0f);
  const float before = ps.simTime;
  const Step s = step(ps, 8, a, 0.0f, 0.3f);
  EXPECT_FLOAT_EQ(s.block.sim[0], 0.05f);
  EXPECT_FLOAT_EQ(ps.simTime - before, 0.05f);
  EXPECT_FLOAT_EQ(ps.burstTimer, 0.3f);
}

TEST(FireworkPlanner, TimingAndTheRingOfParticles) {
  struct Case {
    bool silence;
    float seconds;
    int expected;
  };
  // Without beats: one burst every 2.8 s in silence, every 1.2 s with music
  // (the first at once), a burst once the timer has passed the interval.
  for (const Case c : {Case{true, 28.0f, 10}, Case{false, 12.0f, 10}}) {
    ParticleSystem ps;
    AnalysisFrame a = music();
    a.silence = c.silence;
    int bursts = 0;
    for (int f = 0; f < static_cast<int>(c.seconds / 0.05f + 0.5f); ++f) bursts += step(ps, 8, a, 0.0f, 0.05f).block.simCounts[1];
    EXPECT_EQ(bursts, c.expected) << (c.silence ? "silence" : "music");
  }
  // Two beats 0.1 s apart give one burst; a strong bass gives two at once.
  ParticleSystem ps;
  step(ps, 8, music());
  step(ps, 8, music(), 0.0f, 0.5f);
  EXPECT_EQ(step(ps, 8, music(true), 0.0f, 0.05f).block.simCounts[1], 1);
  EXPECT_EQ(step(ps, 8, music(true), 0.0f, 0.05f).block.simCounts[1], 0);
  step(ps, 8, music(), 0.0f, 0.2f);
  AnalysisFrame loud = music(true);
  loud.bass = 0.9f;
  const Step two = step(ps, 8, loud, 0.0f, 0.05f);
  ASSERT_EQ(two.block.simCounts[1], 2);
  EXPECT_EQ(two.block.burstRange[1][0], (two.block.burstRange[0][0] + two.block.burstRange[0][1]) % ps.count);
  for (int b = 0; b < 2; ++b) {
    EXPECT_EQ(two.block.burstRange[b][1], static_cast<int>(std::floor((0.7f + 0.6f * 0.9f) * 0.022f * ps.count)));
    EXPECT_LT(std::fabs(two.block.burst[b][0]), 0.5f * 16.0f / 9.0f * 0.72f + 1e-5f);
    EXPECT_GE(two.block.burst[b][1], -0.05f);
    EXPECT_LE(two.block.burst[b][1], 0.3f);
  }
  // A burst that reaches past the end wraps to index 0.
  ps.burstCursor = ps.count - 100;
  step(ps, 8, music(), 0.0f, 1.3f);
  EXPECT_EQ(ps.burstCursor, static_cast<int>(std::floor((0.7f + 0.6f * 0.5f) * 0.022f * ps.count)) - 100);
}

// Seconds until Metamorphose starts its next shape, with a beat every 0.5 s.
float holdSeconds(float bpm) {
  ParticleSystem ps;
  AnalysisFrame a = music();
  a.bpm = bpm;
  step(ps, 31, a);
  const int shape = ps.shapeB;
  for (int f = 1; f < 2000; ++f) {
    a.beat = f % 10 == 0;
    step(ps, 31, a, 0.0f, 0.05f);
    if (ps.shapeB != shape) return ps.simTime;
  }
  return -1.0f;
}

TEST(MetamorphoseSequencer, HoldFollowsTheTempo) {
  EXPECT_NEAR(holdSeconds(120.0f), 8.0f, 0.6f);
  EXPECT_NEAR(holdSeconds(30.0f), 24.0f, 0.6f);
  EXPECT_NEAR(holdSeconds(0.0f), 14.0f, 0.6f);
  EXPECT_NEAR(holdSeconds(400.0f), 8.0f, 0.6f);
}

TEST(MetamorphoseSequencer, CoverShapeAndDropInterruption) {
  ParticleSystem ps;
  AnalysisFrame a = music();
  step(ps, 31, a);
  ps.shapeA = ps.shapeB = 2;
  // The renderer's hand-over.
  ps.coverTexture = 7;
  ps.coverSize = 600;
  ps.coverTime = 0.0f;
  ps.coverChanged = true;
  Step s = step(ps, 31, a, 0.0f, 0.05f);
  EXPECT_EQ(ps.shapeB, 6);
  EXPECT_EQ(ps.returnShape, 2);
  EXPECT_FALSE(ps.coverChanged);
  EXPECT_FLOAT_EQ(s.block.simParams2[0], 6.0f);
  EXPECT_NEAR(s.block.burst[1][0], std::log2(600.0f / std::sqrt(float(ps.count))), 1e-4f);
  // A drop interrupts the cover and moves on to the shape after the one it left.
  a.drop = true;
  s = step(ps, 31, a, 0.0f, 0.05f);
  EXPECT_EQ(ps.shapeB, 3);
  EXPECT_GT(s.block.sim[3], 0.0f);
  EXPECT_FLOAT_EQ(ps.explosionDecay, std::exp(-0.05f / 1.8f));

  // Without a drop the cover stays until 2.6 s after the hand-over.
  ParticleSystem quiet;
  a.drop = false;
  step(quiet, 31, a);
  quiet.coverTime = 0.0f;
  quiet.coverChanged = true;
  float changedAt = -1.0f;
  for (int f = 0; f < 200 && changedAt < 0.0f; ++f) {
    step(quiet, 31, a, 0.0f, 0.05f);
    if (quiet.shapeB != 6) changedAt = float(f + 1) * 0.05f;
  }
  EXPECT_NEAR(changedAt, 2.6f, 0.11f);
  EXPECT_EQ(quiet.shapeB, 1);
  // The cover time runs out after 6.5 s in a particle mode.
  for (int f = 0; f < 100; ++f) step(quiet, 33, a, 0.0f, 0.05f);
  EXPECT_FLOAT_EQ(quiet.coverTime, -1.0f);
}

TEST(CoverDissolveTimeline, DimAndMipLevel) {
  EXPECT_FLOAT_EQ(coverDissolveDim(0.0f), 0.0f);
  EXPECT_NEAR(coverDissolveDim(0.45f), 0.36f, 1e-6f);
  EXPECT_FLOAT_EQ(coverDissolveDim(0.9f), 0.72f);
  EXPECT_FLOAT_EQ(coverDissolveDim(2.6f), 0.72f);
  EXPECT_NEAR(coverDissolveDim(3.5f), 0.36f, 1e-6f);
  EXPECT_FLOAT_EQ(coverDissolveDim(4.4f), 0.0f);
  EXPECT_FLOAT_EQ(coverDissolveDim(6.0f), 0.0f);
  EXPECT_FLOAT_EQ(coverDissolveMipLevel(288, 288), 0.0f);
  EXPECT_FLOAT_EQ(coverDissolveMipLevel(100, 50), 0.0f);
  EXPECT_NEAR(coverDissolveMipLevel(1200, 1200), 2.0589f, 1e-3f);
  CoverDissolve idle;
  EXPECT_FALSE(idle.running());
  EXPECT_FLOAT_EQ(idle.time, 6.5f);
}

TEST(VoxelFlightCpu, GridWavesSpeedAndView) {
  EXPECT_EQ(voxelGridSize(0.0f), 128);
  EXPECT_EQ(voxelGridSize(0.25f), 160);
  EXPECT_EQ(voxelGridSize(0.5f), 192);
  EXPECT_EQ(voxelGridSize(0.75f), 224);
  EXPECT_EQ(voxelGridSize(1.0f), 224);
  EXPECT_EQ(kVoxelCapacity, 208896);

  VoxelFlight v;
  AnalysisFrame a = music();
  SimBlock block;
  v.advance(a, 0.0f, 0.2f, 16.0f / 9.0f, 0, 0, 1, &block);
  EXPECT_FLOAT_EQ(block.sim[0], 0.05f);
  EXPECT_EQ(block.simCounts[0], 4 * 128 * 128 + 8192);
  EXPECT_EQ(block.simCounts[2], 1);
  v.advance(a, 0.0f, 0.05f, 16.0f / 9.0f, 0, 0, 1, &block);
  EXPECT_EQ(block.simCounts[2], 0);

  // Five beats within 5 s: four waves, the first one gone; all ahead on the path.
  for (int b = 0; b < 5; ++b) {
    a.beat = true;
    v.advance(a, 0.0f, 0.05f, 16.0f / 9.0f, 0, 0, 1, &block);
    const VoxelWave& w = v.waves[static_cast<std::size_t>(v.waveCount - 1)];
    EXPECT_GE(w.z - v.travel, 9.0f - 1e-3f);
    EXPECT_LE(w.z - v.travel, 15.0f + 1e-3f);
    EXPECT_FLOAT_EQ(w.x, voxelPathX(w.z));
    a.beat = false;
    for (int f = 0; f < 10; ++f) v.advance(a, 0.0f, 0.05f, 16.0f / 9.0f, 0, 0, 1, &block);
  }
  EXPECT_EQ(v.waveCount, 4);
  for (int w = 0; w < 4; ++w) EXPECT_LT(v.waves[static_cast<std::size_t>(w)].age, 2.5f);  // the first (2.7 s) is gone
  EXPECT_EQ(block.simCounts[1], 4);

  // Silence slows the flight toward 3, full level speeds it toward 10.
  AnalysisFrame silent;
  for (int f = 0; f < 400; ++f) v.advance(silent, 0.0f, 0.05f, 1.0f, 0, 0, 1, nullptr);
  EXPECT_NEAR(v.speed, 3.0f, 0.05f);
  AnalysisFrame full;
  full.level = 1.0f;
  for (int f = 0; f < 400; ++f) v.advance(full, 0.0f, 0.05f, 1.0f, 0, 0, 1, nullptr);
  EXPECT_NEAR(v.speed, 10.0f, 0.05f);
  v.travel = 59999.9f;
  v.advance(full, 0.0f, 0.05f, 1.0f, 0, 0, 1, nullptr);
  EXPECT_LT(v.travel, 1.0f);

  // Zoom clamps the vertical view between 0.25 and 1.7 rad.
  v.updateCamera(full, 0.0f, 2.0f, 0, 0, 0.5f);
  EXPECT_NEAR(v.tanHalf[1], std::tan(0.85f), 1e-5f);
  EXPECT_NEAR(v.tanHalf[0], 2.0f * std::tan(0.85f), 1e-5f);
  v.updateCamera(full, 0.0f, 2.0f, 0, 0, 5.0f);
  EXPECT_NEAR(v.tanHalf[1], std::tan(0.125f), 1e-5f);
}

}  // namespace
}  // namespace quor
