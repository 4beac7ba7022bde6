// The particle modes on the active path (compute shaders, or transform
// feedback when the run asks for OpenGL 4.1): every mode draws a picture, and
// on a 4.3+ context both paths give the same particle distributions.

#include <glad/gl.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GlTestEnv.h"
#include "gl_test_particles_harness.h"
#include "render/ShaderBuild.h"
#include "render/modes/ParticleSystem.h"

namespace quor {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr int kModeIds[11] = {7, 8, 9, 10, 16, 22, 23, 24, 25, 31, 33};

// One system per path for the whole executable: building its thirteen
// programs is the slow part. They are left to the process end: the shared
// context is gone before static destructors run.
ParticleSystem* systemFor(bool compute) {
  static ParticleSystem* systems[2] = {nullptr, nullptr};
  ParticleSystem*& slot = systems[compute ? 1 : 0];
  if (slot == nullptr) {
    const bool saved = hasComputeShaders();
    setHasComputeShaders(compute);
    auto system = std::make_unique<ParticleSystem>();
    const bool ok = system->init();
    setHasComputeShaders(saved);
    if (ok) slot = system.release();
  }
  return slot;
}

// Runs `frames` updates of a mode from a restart; beats every fourth frame.
void runMode(ParticleSystem& system, test::FrameHarness& frame, int mode, int frames, float density) {
  system.requestRestart();
  for (int f = 0; f < frames; ++f) {
    const AnalysisFrame a = frame.analysis(f % 4 == 0);
    frame.beginFrame(float(f) / 60.0f, a);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    system.update(mode, a, density, 1.0f / 60.0f, frame.aspect(), 0.0f, 0.0f, 1.0f);
    glDisable(GL_BLEND);
  }
}

TEST(ParticleModes, EveryModeDrawsAPictureAtDensityZero) {
  QUOR_REQUIRE_GL();
  ParticleSystem* system = systemFor(hasComputeShaders());
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->store.compute, hasComputeShaders());
  test::FrameHarness frame(kWidth, kHeight);
  ASSERT_TRUE(frame.complete());
  for (int mode : kModeIds) {
    runMode(*system, frame, mode, 6, 0.0f);
    EXPECT_EQ(system->count, particleCount(mode, 0.0f));
    frame.dump("particles_" + std::to_string(mode) + (hasComputeShaders() ? "" : "_tf"));
    const int lit = frame.litPixels();
    EXPECT_GT(lit, 40) << "mode " << mode << " drew almost nothing";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "mode " << mode;
  }
  // A mode outside the eleven leaves the system alone.
  const std::int32_t before = system->frameCounter;
  system->update(11, frame.analysis(false), 0.0f, 0.016f, frame.aspect(), 0, 0, 1);
  EXPECT_EQ(system->frameCounter, before);
}

TEST(ParticleModes, TransformFeedbackSwapsBuffersEveryStep) {
  QUOR_REQUIRE_GL();
  ParticleSystem* system = systemFor(false);
  ASSERT_NE(system, nullptr);
  test::FrameHarness frame(kWidth, kHeight);
  runMode(*system, frame, 10, 1, 0.0f);
  const std::int64_t first = system->store.current;
  runMode(*system, frame, 10, 1, 0.0f);
  EXPECT_NE(system->store.current, first);
  EXPECT_EQ(system->store.drawVertexArray(),
            system->store.buffers[static_cast<std::size_t>(system->store.current)].drawVao.get());
}

// No simulation writes past its particle count, on either path.
TEST(ParticleModes, ParticlesBeyondTheCountStayUntouched) {
  QUOR_REQUIRE_GL();
  ParticleSystem* system = systemFor(hasComputeShaders());
  ASSERT_NE(system, nullptr);
  test::FrameHarness frame(kWidth, kHeight);
  std::vector<float> sentinel(256 * 12);
  for (std::size_t k = 0; k < sentinel.size(); ++k) sentinel[k] = 1000.0f + float(k);
  for (int mode : kModeIds) {
    runMode(*system, frame, mode, 1, 0.0f);  // the mode's store is made at its first step
    const std::int64_t n = particleCount(mode, 0.0f);
    for (const ParticleBuffer& slot : system->store.buffers) {
      if (!slot.buffer) continue;
      glBindBuffer(GL_COPY_WRITE_BUFFER, slot.buffer.get());
      glBufferSubData(GL_COPY_WRITE_BUFFER, n * kParticleBytes, static_cast<GLsizeiptr>(sentinel.size() * 4),
                      sentinel.data());
    }
    runMode(*system, frame, mode, 2, 0.0f);
    std::vector<float> after(sentinel.size());
    glBindBuffer(GL_COPY_READ_BUFFER, system->store.currentBuffer());
    glGetBufferSubData(GL_COPY_READ_BUFFER, n * kParticleBytes, static_cast<GLsizeiptr>(after.size() * 4),
                       after.data());
    EXPECT_EQ(after, sentinel) << "mode " << mode;
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
}

// The store holds what the running mode can draw at most, not room for the
// largest mode: it is made again only for a mode that needs more, or less
// than half of it.
TEST(ParticleModes, StoreHoldsTheRunningModesMostParticles) {
  QUOR_REQUIRE_GL();
  ParticleSystem* system = systemFor(hasComputeShaders());
  ASSERT_NE(system, nullptr);
  test::FrameHarness frame(kWidth, kHeight);
  struct Step { int mode; float density; std::int64_t capacity; };
  for (const Step& step : {Step{25, 0.0f, 65536}, {25, 1.0f, 65536}, {31, 0.5f, 1048576}, {33, 1.0f, 1048576},
                           {8, 0.3f, 98304}, {10, 1.0f, 98304}, {22, 1.0f, 131072}, {24, 0.0f, 131072},
                           {7, 0.0f, 262144}}) {
    runMode(*system, frame, step.mode, 6, step.density);
    EXPECT_EQ(system->store.capacity(), step.capacity) << "mode " << step.mode;
    EXPECT_GE(system->store.capacity(), system->count) << "mode " << step.mode;
    EXPECT_GT(frame.litPixels(), 40) << "mode " << step.mode;
  }
  system->releaseBuffers();
}

std::vector<float> readParticles(const ParticleSystem& system) {
  std::vector<float> data(static_cast<std::size_t>(system.count) * 12);
  glBindBuffer(GL_COPY_READ_BUFFER, system.store.currentBuffer());
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return data;
}

// Reborn attractor particles start next to another particle as it was
// before the step: on the compute path from the store's snapshot, so both
// paths agree particle by particle, whatever order the invocations run in.
TEST(ParticleModes, AttractorRebirthReadsThePreviousStateOnBothPaths) {
  QUOR_REQUIRE_GL();
  if (!hasComputeShaders()) GTEST_SKIP() << "needs compute shaders for the comparison";
  ParticleSystem* compute = systemFor(true);
  ParticleSystem* feedback = systemFor(false);
  ASSERT_TRUE(compute && feedback);
  test::FrameHarness frame(kWidth, kHeight);
  runMode(*compute, frame, 9, 3, 0.0f);
  const std::vector<float> a = readParticles(*compute);
  runMode(*feedback, frame, 9, 3, 0.0f);
  const std::vector<float> b = readParticles(*feedback);
  ASSERT_EQ(a.size(), b.size());
  double worst = 0.0;
  for (std::size_t k = 0; k < a.size(); k += 12) {
    for (int c = 0; c < 3; ++c) worst = std::max(worst, double(std::fabs(a[k + c] - b[k + c])));
  }
  EXPECT_LT(worst, 1e-3);
}

struct Distribution {
  double alive = 0.0;
  double mean[3] = {0, 0, 0};
  double spread[3] = {0, 0, 0};
  double brightness = 0.0;
  bool finite = true;
};

Distribution readDistribution(const ParticleSystem& system) {
  const std::size_t n = static_cast<std::size_t>(system.count);
  std::vector<float> data(n * 12);
  glBindBuffer(GL_COPY_READ_BUFFER, system.store.currentBuffer());
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  Distribution d;
  double sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
  std::size_t alive = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = &data[i * 12];
    if (!(p[3] > 0.0f)) continue;
    ++alive;
    for (int c = 0; c < 3; ++c) {
      if (!std::isfinite(p[c])) d.finite = false;
      sum[c] += p[c];
      sq[c] += double(p[c]) * p[c];
    }
    d.brightness += double(p[8]) + p[9] + p[10];
  }
  d.alive = double(alive) / double(n);
  if (alive > 0) {
    for (int c = 0; c < 3; ++c) {
      d.mean[c] = sum[c] / double(alive);
      d.spread[c] = std::sqrt(std::max(0.0, sq[c] / double(alive) - d.mean[c] * d.mean[c]));
    }
    d.brightness /= double(alive);
  }
  return d;
}

TEST(ParticleModes, ComputeAndTransformFeedbackGiveTheSameDistributions) {
  QUOR_REQUIRE_GL();
  if (!hasComputeShaders()) GTEST_SKIP() << "needs compute shaders for the comparison";
  ParticleSystem* compute = systemFor(true);
  ParticleSystem* feedback = systemFor(false);
  ASSERT_TRUE(compute && feedback);
  ASSERT_FALSE(feedback->store.compute);
  test::FrameHarness frame(kWidth, kHeight);
  constexpr int kSteps = 6;
  for (int mode : kModeIds) {
    // Both systems step through the same frames from the same CPU state.
    runMode(*compute, frame, mode, kSteps, 0.0f);
    const Distribution a = readDistribution(*compute);
    runMode(*feedback, frame, mode, kSteps, 0.0f);
    const Distribution b = readDistribution(*feedback);
    EXPECT_TRUE(a.finite && b.finite) << "mode " << mode;
    EXPECT_GT(a.alive, 0.0) << "mode " << mode;
    EXPECT_NEAR(a.alive, b.alive, 0.02) << "mode " << mode;
    for (int c = 0; c < 3; ++c) {
      const double scale = std::max(a.spread[c], 0.02);
      EXPECT_NEAR(a.mean[c], b.mean[c], 0.1 * scale + 0.01) << "mode " << mode << " axis " << c;
      EXPECT_NEAR(a.spread[c], b.spread[c], 0.1 * scale + 0.01) << "mode " << mode << " axis " << c;
    }
    EXPECT_NEAR(a.brightness, b.brightness, 0.1 * a.brightness + 0.01) << "mode " << mode;
  }
}

}  // namespace
}  // namespace quor
