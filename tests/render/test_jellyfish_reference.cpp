// Medusa's Verlet chains and swimming against a plain double-precision
// reference of the same rules.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "render/modes/JellyfishSea.h"

namespace quor {
namespace {

// A hanging chain is simulated twice, once by Strand in single precision and once by a plain
// double-precision version, both fed the same anchor path and current, and the points are compared
// after the last step. The reference keeps current and previous points, so velocity is never
// stored: it is the difference of the two. The remaining tests check the bell's pulse curve, the
// rotation that points the bell along a direction, and how an animal swims.
struct RefChain {
  std::vector<std::array<double, 3>> p, q;  // points, previous
  double segment;
};

void refStep(RefChain& c, const std::array<double, 3>& anchor, double dt, double gravity, double damping,
             const std::array<double, 3>& force) {
  // Damping as an exponential of dt, so two half steps damp as much as one whole step.
  const double decay = std::exp(-damping * dt);
  const std::size_t n = c.p.size();
  for (std::size_t j = 1; j < n; ++j) {
    // The force grows along the chain: with 30 points, point 1 feels 1/30 of it and the last one
    // 29/30.
    const double m = static_cast<double>(j) / static_cast<double>(n);
    for (int a = 0; a < 3; ++a) {
      const double old = c.q[j][a], cur = c.p[j][a];
      c.q[j][a] = cur;
      c.p[j][a] = cur + (cur - old) * decay + dt * dt * force[a] * m;
    }
    c.p[j][1] -= dt * dt * gravity;
  }
  // The root is set before the length pass because point 1 is measured from it. Previous equals
  // current, so the root carries no velocity.
  c.p[0] = c.q[0] = anchor;
  // Runs from the root outward: each point is placed one segment from a neighbour that is already
  // final, so a single pass makes all lengths exact.
  for (std::size_t j = 1; j < n; ++j) {
    std::array<double, 3> d{};
    double len = 0.0;
    for (int a = 0; a < 3; ++a) {
      d[a] = c.p[j][a] - c.p[j - 1][a];
      len += d[a] * d[a];
    }
    // The floor avoids a division by zero when two points coincide.
    const double s = c.segment / std::max(std::sqrt(len), 1e-6);
    for (int a = 0; a < 3; ++a) {
      const double target = c.p[j - 1][a] + d[a] * s;
      // Velocity is p - q, so moving q by 0.9 of the correction lets only a tenth of it become
      // speed.
      c.q[j][a] += (target - c.p[j][a]) * 0.9;
      c.p[j][a] = target;
    }
  }
}

TEST(JellyfishStrand, VerletStepsMatchTheReferenceAndKeepTheirSegments) {
  Strand strand;
  strand.init({1.0f, 2.0f, -0.5f}, 30, 0.15f);
  RefChain ref;
  ref.segment = 0.15f;
  // The float 0.15f is widened, not written as 0.15, so both chains start with the same segment
  // length.
  for (int j = 0; j < 30; ++j) ref.p.push_back({1.0, 2.0 - j * static_cast<double>(0.15f), -0.5});
  ref.q = ref.p;
  const double dt = 1.0 / 30.0;
  for (int k = 0; k < 90; ++k) {
    // The anchor swims along a curve; the current turns slowly.
    const double t = k * dt;
    const std::array<double, 3> anchor{1.0 + 0.8 * std::sin(1.3 * t), 2.0 + 0.5 * t, -0.5 + 0.3 * std::cos(0.7 * t)};
    const std::array<double, 3> force{0.4 * std::sin(0.2 * t + 3.0), 0.0, 0.4 * std::cos(0.17 * t + 3.0)};
    strand.step({static_cast<float>(anchor[0]), static_cast<float>(anchor[1]), static_cast<float>(anchor[2])},
                static_cast<float>(dt), 0.9f, 2.2f,
                {static_cast<float>(force[0]), 0.0f, static_cast<float>(force[2])});
    refStep(ref, anchor, dt, 0.9, 2.2, force);
  }
  double worst = 0.0;
  for (int j = 0; j < 30; ++j) {
    const Vec3 p = strand.point(j);
    // The largest error on any single axis, over all points.
    worst = std::max({worst, std::fabs(p.x - ref.p[static_cast<std::size_t>(j)][0]),
                      std::fabs(p.y - ref.p[static_cast<std::size_t>(j)][1]),
                      std::fabs(p.z - ref.p[static_cast<std::size_t>(j)][2])});
    if (j > 0) {
      EXPECT_NEAR(length(p - strand.point(j - 1)), 0.15f, 1e-4f) << j;
    }
  }
  EXPECT_LT(worst, 1e-4);
  // The chain swung away from hanging straight down.
  EXPECT_GT(std::fabs(strand.point(29).x - strand.point(0).x), 0.05f);
}

TEST(JellyfishStrand, PulseShapeAndOrientation) {
  EXPECT_EQ(bellContraction(-0.1f), 0.0f);
  EXPECT_EQ(bellContraction(std::nanf("")), 0.0f);
  EXPECT_FLOAT_EQ(bellContraction(0.0f), 0.0f);
  EXPECT_NEAR(bellContraction(0.2799f), 1.0f, 1e-4f);
  // 1.0 past the peak at 0.28 the contraction has fallen to exp(-3.2), about 0.041.
  EXPECT_NEAR(bellContraction(1.28f), std::exp(-3.2f), 1e-6f);

  // Straight down is opposite to the bell's own up axis, where the cross product gives no rotation
  // axis. The expected answer is a half turn about x, stored x, y, z, w.
  const std::array<float, 4> down = JellyfishSea::orientation({0.0f, -1.0f, 0.0f});
  EXPECT_EQ(down, (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
  const Vec3 flipped = rotateByQuaternion(down, {0.0f, 1.0f, 0.0f});
  EXPECT_NEAR(flipped.y, -1.0f, 1e-6f);
  for (Vec3 d : {Vec3{1, 0, 0}, Vec3{0.6f, 0.8f, 0.0f}, Vec3{0.0f, -0.6f, 0.8f}}) {
    const Vec3 r = rotateByQuaternion(JellyfishSea::orientation(d), {0.0f, 1.0f, 0.0f});
    EXPECT_NEAR(r.x, d.x, 1e-5f);
    EXPECT_NEAR(r.y, d.y, 1e-5f);
    EXPECT_NEAR(r.z, d.z, 1e-5f);
  }
}

TEST(JellyfishSwim, AnAnimalFarOutIsSteeredAndPushedBack) {
  Jellyfish j;
  j.position = {9.0f, 0.0f, 0.0f};
  j.phase = 5.0f;  // no pulse in flight
  // Two seconds without any current, so the turn back comes from the animal itself.
  for (int i = 0; i < 60; ++i) j.swim(1.0f / 30.0f, {0.0f, 0.0f, 0.0f});
  EXPECT_LT(j.velocity.x, 0.0f);
  EXPECT_LT(j.direction.x, -0.5f);
  EXPECT_LT(j.position.x, 9.0f);

  Jellyfish k;  // a pulse thrusts along the swim direction while the bell closes
  k.phase = 0.0f;
  // The direction is left at its default, which has to point up for the check on velocity.y.
  k.swim(0.1f, {0.0f, 0.0f, 0.0f});
  EXPECT_GT(k.velocity.y, 0.5f);
}

}  // namespace
}  // namespace quor
