// Fluid modes: grid sizes, the projection that removes divergence, and
// whole frames of "Fluid", "Kymatik" and "Tintentropfen".
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GlTestEnv.h"
#include "ModeFrames.h"
#include "render/modes/FluidSim.h"

namespace quor::test {
namespace {

TEST(FluidSim, GridSizesFollowTheSceneAspect) {
  struct Case {
    int w, h;
    std::array<int, 4> sizes;
  };
  const Case cases[] = {
      {1920, 1080, {341, 192, 1280, 720}},
      {200, 50, {768, 192, 256, 64}},
      {4, 1000, {16, 192, 16, 720}},  // a very narrow scene keeps 16 columns
      {320, 180, {341, 192, 320, 180}},
  };
  for (const Case& c : cases) EXPECT_EQ(FluidSim::gridSizes(c.w, c.h), c.sizes) << c.w << "x" << c.h;
}

TEST(FluidSim, SparkBirthsAreCappedAndCarryTheirFractions) {
  FluidSim sim;  // no GL needed for the counters
  int total = 0;
  for (int i = 0; i < 100; ++i) total += sim.reserveHighSparks(0.0f, 0.01f);  // 1 s of silent highs
  EXPECT_NEAR(total, 40, 1);
  EXPECT_EQ(sim.reserveHighSparks(1.0f, 10.0f), 32768);
  EXPECT_EQ(sim.reserveKickSparks(100.0f), 32768);
  EXPECT_EQ(sim.reserveKickSparks(0.5f), 1800);
  EXPECT_GE(sim.sparkCursor, 0);
  EXPECT_LT(sim.sparkCursor, FluidSim::kSparks);
}

double rmsDivergence(FluidSim& sim) {
  sim.computeDivergence();
  std::vector<float> d(static_cast<std::size_t>(sim.velW * sim.velH));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, sim.divergence.framebuffer.get());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, sim.velW, sim.velH, GL_RED, GL_FLOAT, d.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  double sum = 0.0;
  for (float v : d) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(d.size()));
}

TEST(FluidSim, PressureSolveRemovesMostOfTheDivergence) {
  QUOR_REQUIRE_GL();
  FluidSim sim;
  ASSERT_TRUE(sim.init());
  ASSERT_TRUE(sim.ensureGrids(320, 180));
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  // An outward burst like a beat's, and a push along a path.
  for (int i = 0; i < 6; ++i) {
    const float th = static_cast<float>(i) * 1.0471976f;
    sim.splat(false, 0.4f + 0.02f * std::cos(th), 0.5f + 0.02f * std::sin(th), 300.0f * std::cos(th),
              300.0f * std::sin(th), 0.0f, 0.0006f);
  }
  sim.splat(false, 0.7f, 0.4f, 0.0f, 150.0f, 0.0f, 0.0012f);
  const double before = rmsDivergence(sim);
  sim.solvePressure(FluidSim::kPressureIterations);
  sim.subtractGradient();
  const double after = rmsDivergence(sim);
  // Later frames start from this pressure, so what is left shrinks further
  // down to what the half-float grid and the central differences resolve.
  for (int frame = 0; frame < 5; ++frame) {
    sim.computeDivergence();
    sim.solvePressure(FluidSim::kPressureIterations);
    sim.subtractGradient();
  }
  const double settled = rmsDivergence(sim);
  glDeleteVertexArrays(1, &vao);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_GT(before, 1.0);
  EXPECT_LT(after, 0.65 * before) << "before " << before << " after " << after;
  EXPECT_LT(settled, 0.3 * before) << "before " << before << " settled " << settled;
}

TEST(FluidSim, FiveKicksReuseTheFirstRingAndSparksLive) {
  QUOR_REQUIRE_GL();
  Renderer* r = sharedRenderer();
  ASSERT_NE(r, nullptr);
  renderMode(35, 13, loudMusic());  // beats on frames 0, 3, 6, 9, 12
  FluidSim& f = r->fluidSim;
  EXPECT_EQ(f.ringIndex, 1);
  EXPECT_LT(f.rings[0][0], f.rings[1][0]);  // the fifth kick restarted slot 0
  // Some sparks are alive in the newest buffer.
  std::vector<float> state(static_cast<std::size_t>(FluidSim::kSparks) * 12);
  glBindBuffer(GL_COPY_READ_BUFFER, f.sparks.currentBuffer());
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(state.size() * 4), state.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  int alive = 0;
  for (std::size_t i = 0; i < state.size(); i += 12) {
    ASSERT_TRUE(std::isfinite(state[i]) && std::isfinite(state[i + 1]));
    alive += state[i + 3] > 0.0f ? 1 : 0;
  }
  EXPECT_GT(alive, 1000);
}

TEST(FluidSim, ModesDrawFiniteLitPictures) {
  QUOR_REQUIRE_GL();
  for (int mode : {30, 35, 38}) {
    const std::vector<float> pixels = renderMode(mode, 10, loudMusic());
    ASSERT_FALSE(pixels.empty());
    const ImageStats s = imageStats(pixels);
    EXPECT_TRUE(s.finite) << mode;
    EXPECT_GT(s.lit, 160 * 90 / 50) << mode;
  }
}

}  // namespace
}  // namespace quor::test
