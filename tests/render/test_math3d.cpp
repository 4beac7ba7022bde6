// The 3D helpers against reference values, and the CPU state of the tunnel
// and the Mandelbulb (no GL needed: their programs stay empty).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/Math3d.h"
#include "render/modes/Kaleidoscope.h"
#include "render/modes/Mandelbulb.h"
#include "render/modes/Tunnel.h"

namespace quor {
namespace {

// Matrix, camera and spring helpers are checked against values worked out by hand or by a second,
// simple formula. The visual modes are then driven without OpenGL: a test fills an AnalysisFrame,
// calls update or advance frame by frame and reads the public state that results. That state
// carries over between calls, so the number of frames, their dt and the order of beats and drops
// are part of each expected value.
Vec3 apply(const Mat4& m, Vec3 v) {
  // Column c, row r lies at m[c * 4 + r], so elements 12 to 14 are the translation. w is taken as
  // 1 and the bottom row is not read, which is enough for a view matrix.
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
          m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]};
}

TEST(Math3d, Mat4MultiplyIsColumnMajorProduct) {
  // a = translation (1, 2, 3), b = scale (2, 3, 4): a*b scales, then translates.
  const Mat4 a{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  const Mat4 b{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
  const Mat4 ab = mat4Multiply(a, b);
  const Mat4 expected{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(ab[i], expected[i]) << i;
  const Mat4 ba = mat4Multiply(b, a);  // translation scaled too
  EXPECT_FLOAT_EQ(ba[12], 2.0f);
  EXPECT_FLOAT_EQ(ba[13], 6.0f);
  EXPECT_FLOAT_EQ(ba[14], 12.0f);
  // A general pair against the sum formula.
  Mat4 p{}, q{};
  // The two patterns repeat with different periods, so neither matrix is symmetric and a swapped
  // or transposed product is likely to show.
  for (int i = 0; i < 16; ++i) {
    p[i] = static_cast<float>(i % 5) - 1.5f;
    q[i] = static_cast<float>((i * 7) % 11) * 0.25f;
  }
  const Mat4 pq = mat4Multiply(p, q);
  // Column 1, row 2 of the product: 0.75 - 0.25 - 3.375 + 3.125 = 0.25.
  EXPECT_FLOAT_EQ(pq[1 * 4 + 2], p[0 * 4 + 2] * q[4] + p[1 * 4 + 2] * q[5] + p[2 * 4 + 2] * q[6] + p[3 * 4 + 2] * q[7]);
}

TEST(Math3d, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
  const Mat4 simple = lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
  const Mat4 expected{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(simple[i], expected[i], 1e-6) << i;

  // The view direction is (3, 4, 0) with length 5, hence the target at z = -5 below. It is
  // perpendicular to the up vector used here.
  const Vec3 eye{1, 2, 3}, target{4, 6, 3};
  const Mat4 view = lookAt(eye, target, {0, 0, 1});
  const Vec3 e = apply(view, eye), t = apply(view, target);
  EXPECT_NEAR(length(e), 0.0f, 1e-5);
  EXPECT_NEAR(t.x, 0.0f, 1e-5);
  EXPECT_NEAR(t.y, 0.0f, 1e-5);
  EXPECT_NEAR(t.z, -5.0f, 1e-5);
  // Up (0, 0, 1) stays up in view space.
  const Vec3 above = apply(view, eye + Vec3{0, 0, 1});
  EXPECT_NEAR(above.y, 1.0f, 1e-5);

  // Degenerate directions fall back to (0, 0, 1) instead of dividing by zero.
  const Mat4 same = lookAt({1, 1, 1}, {1, 1, 1}, {0, 1, 0});
  for (float v : same) EXPECT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(same[10], -1.0f);  // -f.z with f = (0, 0, 1)
  // The direction is valid here, but up is parallel to it, so their cross product is zero and
  // gives no side axis.
  const Mat4 parallel = lookAt({0, 0, 0}, {0, 5, 0}, {0, 1, 0});
  for (float v : parallel) EXPECT_TRUE(std::isfinite(v));
}

TEST(Math3d, SpringStepSubStepsAt120Hz) {
  // Velocity first, then the value with the new velocity. Swapping the two lines gives a different
  // and less stable integrator, and the comparison would fail.
  auto manual = [](Spring s, float target, float omega, float zeta, int n, float h) {
    for (int i = 0; i < n; ++i) {
      s.velocity += h * (omega * omega * (target - s.value) - 2.0f * zeta * omega * s.velocity);
      s.value += h * s.velocity;
    }
    return s;
  };
  struct Case {
    float dt;
    int steps;
  };
  // The step count is dt * 120 rounded up: 0.05 gives 6, 0.005 gives 0.6 and so 1, 0.0125 gives
  // 1.5 and so 2.
  for (const Case c : {Case{0.05f, 6}, Case{0.005f, 1}, Case{1.0f / 120.0f, 1}, Case{0.1f, 12}, Case{0.0125f, 2}}) {
    Spring s{1.0f, -0.5f};
    const float got = springStep(s, 4.0f, 6.0f, c.dt, 0.7f);
    // The sub-steps share dt evenly instead of being 1/120 s each: 0.0125 s is done as two steps
    // of 0.00625 s.
    const Spring want = manual({1.0f, -0.5f}, 4.0f, 6.0f, 0.7f, c.steps, c.dt / static_cast<float>(c.steps));
    EXPECT_NEAR(got, want.value, 1e-5) << c.dt;
    EXPECT_NEAR(s.velocity, want.velocity, 1e-4) << c.dt;
    EXPECT_FLOAT_EQ(got, s.value);
  }
  // A stiff, critically damped spring stays stable at 10 frames a second.
  Spring stiff{0.0f, 0.0f};
  // At omega 40 a sub-step has omega * h = 1/3, which converges. One undivided step of 0.1 s would
  // have 4 and blow up.
  for (int i = 0; i < 50; ++i) springStep(stiff, 8.0f, 40.0f, 0.1f, 1.0f);
  EXPECT_NEAR(stiff.value, 8.0f, 1e-3);
  Spring still{3.0f, 0.0f};
  // A frame of zero length must leave the value alone, however far the target is.
  EXPECT_FLOAT_EQ(springStep(still, 9.0f, 2.0f, 0.0f, 1.0f), 3.0f);
}

// [SECTION] Kaleidoscope

TEST(KaleidoscopeState, SixteenBeatsOrADropChangeTheSegmentCount) {
  KaleidoscopeState k;
  for (int i = 0; i < 15; ++i) k.update(0.1f, true, false);
  EXPECT_FLOAT_EQ(k.kaleidoSegments, 8.0f);
  // The sixteenth beat: the count moves from 8 to 6, and the blend and the beat counter start
  // again from 0.
  k.update(0.1f, true, false);
  EXPECT_FLOAT_EQ(k.kaleidoSegments, 6.0f);
  EXPECT_FLOAT_EQ(k.kaleidoBlend, 0.0f);
  EXPECT_EQ(k.kaleidoBeats, 0);
  k.update(0.6f, false, false);
  EXPECT_FLOAT_EQ(k.kaleidoBlend, 0.5f);
  // Beats counted so far are dropped by a drop, which changes at once.
  for (int i = 0; i < 5; ++i) k.update(0.1f, true, false);
  k.update(0.1f, false, true);
  EXPECT_FLOAT_EQ(k.kaleidoSegments, 10.0f);
  EXPECT_FLOAT_EQ(k.kaleidoPreviousSegments, 6.0f);
  EXPECT_EQ(k.kaleidoBeats, 0);
  // The cycle is 8, 6, 10, 12, 7, 9, 5. Starting from 10, five drops walk through the rest and
  // wrap to 8.
  const float cycle[] = {12, 7, 9, 5, 8};
  for (float want : cycle) {
    k.update(0.1f, false, true);
    EXPECT_FLOAT_EQ(k.kaleidoSegments, want);
  }
  float u[4];
  k.uniform(false, u);
  EXPECT_FLOAT_EQ(u[0], 0.0f);
  EXPECT_FLOAT_EQ(u[1], 8.0f);
  // Slot 1 holds the new count and slot 2 the one being left, so a shader can blend between them.
  EXPECT_FLOAT_EQ(u[2], 5.0f);
  // Two seconds without a change are more than the blend needs, so it must stop at 1.
  for (int i = 0; i < 20; ++i) k.update(0.1f, false, false);
  k.uniform(true, u);
  EXPECT_FLOAT_EQ(u[0], 1.0f);
  EXPECT_FLOAT_EQ(u[3], 1.0f);
}

// [SECTION] Tunnel

struct FakeAnalysis {
  std::vector<float> bands = std::vector<float>(32, 0.0f);
  AnalysisFrame frame;
  // Tests write to bands after construction and pass on only the frame, so frame.bands has to
  // refer to this vector, not hold a copy.
  FakeAnalysis() { frame.bands = bands; }
};

TunnelArgs tunnelArgs(const AnalysisFrame& a, float dt, float zoom = 1.0f, int height = 720) {
  return TunnelArgs{a, 1.0f, dt, 16.0f / 9.0f, height, 0.0f, 0.0f, zoom};
}

TEST(TunnelState, SilenceSettlesAtBaseSpeedAndFieldOfView) {
  FakeAnalysis f;
  f.frame.section.calm = 0.0f;
  Tunnel tunnel;
  // 400 frames are about 6.7 s, enough for the smoothed values to settle.
  for (int i = 0; i < 400; ++i) tunnel.advance(tunnelArgs(f.frame, 1.0f / 60.0f));
  EXPECT_NEAR(tunnel.speed, 6.3f, 1e-3);
  // Speed widens the base angle of 55, by 7 percent at speed 45. At 6.3 that is 55 * 1.0098, about
  // 55.54.
  EXPECT_NEAR(tunnel.fovUsed, 55.0f * (1.0f + 0.07f * 6.3f / 45.0f), 1e-3);
  EXPECT_FLOAT_EQ(tunnel.lineWidth, 1.2f);
  for (int i = 0; i < Tunnel::kRings; ++i) {
    EXPECT_GE(tunnel.ringA[i * 4 + 3], 0.0f);
    EXPECT_LT(tunnel.ringA[i * 4 + 3], 1.0f);
    // Ring positions stay in a span of 88, from 81 ahead of the camera to 7 behind it.
    EXPECT_GE(tunnel.ringA[i * 4], -81.0f);
    EXPECT_LT(tunnel.ringA[i * 4], 7.0f);
  }
  for (float v : tunnel.viewProj) EXPECT_TRUE(std::isfinite(v));
}

TEST(TunnelState, LongFramesAdvanceAtMostATenthOfASecond) {
  FakeAnalysis f;
  Tunnel tunnel;
  tunnel.speed = 10.0f;
  tunnel.advance(tunnelArgs(f.frame, 2.0f));
  // At speed 10 a frame of 2 s would travel 20; counted as 0.1 s it can travel 1 at most.
  EXPECT_LE(tunnel.travel, 10.0f * 0.1f + 1e-4f);
  EXPECT_GT(tunnel.travel, 0.0f);
}

TEST(TunnelState, NearRingsShowTheBass) {
  FakeAnalysis f;
  f.bands[0] = 1.0f;
  Tunnel tunnel;
  tunnel.advance(tunnelArgs(f.frame, 0.016f));
  // The fourth value of a ring grows as it comes closer, so its largest and smallest entries find
  // the two ends of the tunnel.
  int nearest = 0, farthest = 0;
  for (int i = 1; i < Tunnel::kRings; ++i) {
    if (tunnel.ringA[i * 4 + 3] > tunnel.ringA[nearest * 4 + 3]) nearest = i;
    if (tunnel.ringA[i * 4 + 3] < tunnel.ringA[farthest * 4 + 3]) farthest = i;
  }
  EXPECT_FLOAT_EQ(tunnel.ringB[nearest * 4], 1.0f);            // (1 - 0.3) * 2.2 clamped
  EXPECT_FLOAT_EQ(tunnel.ringB[farthest * 4], -0.3f * 2.2f);  // a silent band
}

TEST(TunnelState, GatesReplaceTheOldestAndExpireBehindTheCamera) {
  FakeAnalysis f;
  Tunnel tunnel;
  f.frame.beat = true;
  f.frame.beatPulse = 1.0f;
  std::vector<float> first;
  // Nine beats for eight slots: the ninth gate has to take the place of the first.
  for (int i = 0; i < 9; ++i) {
    tunnel.advance(tunnelArgs(f.frame, 0.01f));
    if (i == 0) first.push_back(tunnel.gates[0].position);
  }
  int active = 0;
  bool firstGone = true;
  for (const TunnelGate& g : tunnel.gates) {
    if (g.strength > 0.0f) ++active;
    // Travel grows between beats, so gate positions differ and an exact comparison can recognise
    // the first gate.
    if (g.strength > 0.0f && g.position == first[0]) firstGone = false;
    EXPECT_FLOAT_EQ(g.strength, 1.0f);
  }
  EXPECT_EQ(active, 8);
  EXPECT_TRUE(firstGone);

  // A drop gate lies 80 ahead; once travel has carried it 7 behind, it is freed.
  Tunnel t2;
  FakeAnalysis g;
  g.frame.section.impactNow = 0.5f;
  t2.advance(tunnelArgs(g.frame, 0.01f));
  EXPECT_FLOAT_EQ(t2.gates[0].strength, 1.0f);
  g.frame.section.impactNow = 0.0f;
  // The gate has now been carried 86.8, just short of 80 + 7. The 0.3 added later makes it 87.1.
  // Both frames have dt 0, so nothing else moves it.
  t2.travel += 86.9f - 0.1f;
  t2.advance(tunnelArgs(g.frame, 0.0f));
  EXPECT_GT(t2.gates[0].strength, 0.0f);
  t2.travel += 0.3f;
  t2.advance(tunnelArgs(g.frame, 0.0f));
  EXPECT_FLOAT_EQ(t2.gates[0].strength, 0.0f);
  t2.clearGates();
}

TEST(TunnelState, ZoomAndHeightLimits) {
  FakeAnalysis f;
  Tunnel tunnel;
  for (int i = 0; i < 300; ++i) tunnel.advance(tunnelArgs(f.frame, 0.05f, 0.05f, 2160));
  EXPECT_FLOAT_EQ(tunnel.fovUsed, 100.0f);  // 55 / 0.3 and more, clamped
  EXPECT_FLOAT_EQ(tunnel.lineWidth, 2.4f);
  // 55 / 5 would be 11 degrees, so the lower limit of 20 applies.
  for (int i = 0; i < 300; ++i) tunnel.advance(tunnelArgs(f.frame, 0.05f, 5.0f));
  EXPECT_FLOAT_EQ(tunnel.fovUsed, 20.0f);
}

// [SECTION] Mandelbulb

MandelbulbArgs bulbArgs(const AnalysisFrame& a, float time, float dt, float zoom = 1.0f) {
  return MandelbulbArgs{a, time, dt, 0, 320, 180, 0.0f, 0.0f, zoom};
}

TEST(MandelbulbState, DistanceEstimateReferenceValues) {
  BulbParams params;
  // Points inside the body give exactly 0, not a negative distance.
  EXPECT_FLOAT_EQ(mandelbulbDistance({0, 0, 0}, params), 0.0f);
  EXPECT_FLOAT_EQ(mandelbulbDistance({0.3f, 0.2f, 0.1f}, params), 0.0f);
  // Outside the escape radius no iteration runs: 0.5 ln r * r.
  EXPECT_NEAR(mandelbulbDistance({3, 0, 0}, params), 0.5f * std::log(3.0f) * 3.0f, 1e-5);
  // One iteration from (1.5, 0, 0): theta = pi/2 * 8, phi = 0 -> z = (0, 0, 1.5^8) + p.
  const float r1 = std::hypot(1.5f, std::pow(1.5f, 8.0f));
  // The derivative follows dr = 8 r^7 dr + 1 from dr = 1, about 137.7 here. With r1 about 25.67
  // the estimate comes to about 0.303.
  const float dr = 8.0f * std::pow(1.5f, 7.0f) + 1.0f;
  EXPECT_NEAR(mandelbulbDistance({1.5f, 0, 0}, params), 0.5f * std::log(r1) * r1 / dr, 1e-4);
  // The estimate shrinks toward the body.
  EXPECT_GT(mandelbulbDistance({1.4f, 0.0f, 0.0f}, params), mandelbulbDistance({1.2f, 0.0f, 0.0f}, params));
}

TEST(MandelbulbState, DropsKickThePowerInTurnAndSwitchToTheWideCamera) {
  FakeAnalysis f;
  f.frame.section.musicPresent = true;
  f.frame.section.calm = 0.0f;
  Mandelbulb bulb;
  for (int i = 0; i < 10; ++i) bulb.advance(bulbArgs(f.frame, 0.1f * i, 0.1f));
  EXPECT_EQ(bulb.phase, 0);  // the calm factor starts high
  f.frame.section.impactNow = 1.0f;
  bulb.advance(bulbArgs(f.frame, 1.0f, 0.05f));
  f.frame.section.impactNow = 0.0f;
  EXPECT_EQ(bulb.phase, 4);
  // The kick is decayed in the same frame that sets it, so the smallest one, 1.6, may already read
  // 1.597.
  EXPECT_GE(bulb.powerKick, 1.6f * std::exp(-0.05f / 30.0f) - 1e-4f);
  EXPECT_LE(bulb.powerKick, 3.4f);
  EXPECT_NEAR(bulb.dropFlash, std::exp(-2.0f * 0.05f), 1e-5);
  for (int i = 0; i < 70; ++i) bulb.advance(bulbArgs(f.frame, 1.0f + 0.05f * i, 0.05f));
  EXPECT_EQ(bulb.phase, 4);  // 3.55 s after the drop
  // One more second, 4.55 s after the drop, is past the end of the drop camera.
  for (int i = 0; i < 20; ++i) bulb.advance(bulbArgs(f.frame, 5.0f + 0.05f * i, 0.05f));
  EXPECT_NE(bulb.phase, 4);
  f.frame.section.impactNow = 0.3f;
  bulb.advance(bulbArgs(f.frame, 7.0f, 0.05f));
  // The second drop kicks the other way, so the bounds are mirrored. An impact of 0.3 is enough to
  // trigger it.
  EXPECT_LE(bulb.powerKick, -1.6f * std::exp(-0.05f / 30.0f) + 1e-4f);
  EXPECT_GE(bulb.powerKick, -3.4f);
}

TEST(MandelbulbState, BuildUpSkimsTheSurfaceAndNeverTouchesIt) {
  FakeAnalysis f;
  f.frame.section.musicPresent = true;
  f.frame.section.calm = 0.0f;
  f.frame.section.buildUp = 0.9f;
  f.frame.level = 0.6f;
  Mandelbulb bulb;
  float closest = 1e9f;
  for (int i = 0; i < 400; ++i) {
    bulb.advance(bulbArgs(f.frame, 0.05f * i, 0.05f));
    // The estimate works in the bulb's own space: the camera is taken there first, and the result
    // is scaled back to world units.
    const float clearance =
        mandelbulbDistance(bulb.toBulbPoint(bulb.cameraPosition), bulb.params) * Mandelbulb::kWorldScale;
    closest = std::min(closest, clearance);
  }
  EXPECT_EQ(bulb.phase, 3);
  EXPECT_GE(closest, 0.1f);
  EXPECT_GT(bulb.ground, 2.0f);
  EXPECT_LT(bulb.ground, 7.0f);
  // Close to 0.35 (1.4 - build-up) above the probed surface.
  EXPECT_NEAR(bulb.cameraDistance, bulb.ground + 0.35f * (1.4f - bulb.smoothBuildUp), 0.5f);
  for (const auto& u : bulb.uniforms)
    for (float v : u) EXPECT_TRUE(std::isfinite(v));
}

TEST(MandelbulbState, ZoomFloorResetAndTargetSize) {
  FakeAnalysis f;
  Mandelbulb a, b;
  for (int i = 0; i < 50; ++i) {
    a.advance(bulbArgs(f.frame, 0.05f * i, 0.05f, 0.2f));
    b.advance(bulbArgs(f.frame, 0.05f * i, 0.05f, 0.01f));
  }
  // Zoom 0.2 and 0.01 end at the same distance, so the floor lies at 0.2 or above.
  EXPECT_FLOAT_EQ(a.cameraDistance, b.cameraDistance);
  // The wanted size is 0.6 of the 320 x 180 target.
  EXPECT_EQ(a.wantedWidth, 192);
  EXPECT_EQ(a.wantedHeight, 108);
  MandelbulbArgs tiny{f.frame, 0.0f, 0.016f, 0, 1, 1, 0.0f, 0.0f, 1.0f};
  a.advance(tiny);
  // Even for a single pixel the size must not drop to 0.
  EXPECT_EQ(a.wantedWidth, 1);
  EXPECT_EQ(a.wantedHeight, 1);
  // The reset restarts the springs but keeps the orbit.
  const float orbit = a.orbitAngle;
  a.resetPending = true;
  // With dt 0 neither orbit nor spring can move, so the values read below are exactly what the
  // reset left: the distance starts at 17.
  a.advance(bulbArgs(f.frame, 3.0f, 0.0f));
  EXPECT_FLOAT_EQ(a.orbitAngle, orbit);
  EXPECT_FLOAT_EQ(a.distanceSpring.value, 17.0f);
  EXPECT_EQ(a.phase, 0);
}

}  // namespace
}  // namespace quor
