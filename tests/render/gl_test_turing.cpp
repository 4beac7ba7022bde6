// Turing-Muster: one Gray-Scott step against a CPU reference in numpy, and
// whole frames of the mode through the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlTestEnv.h"
#include "ModeFrames.h"
#include "render/modes/TuringSim.h"

namespace quor::test {
namespace {

// The reference: the same step in float64, written as plain numpy.
constexpr const char* kReference = R"PY(
import numpy as np, sys
w, h, steps, feed, kill = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
f = np.fromfile(sys.argv[1], dtype=np.float32).reshape(h, w, 2).astype(np.float64)
a, b = f[..., 0], f[..., 1]
def lap(x):
    edges = np.roll(x, 1, 0) + np.roll(x, -1, 0) + np.roll(x, 1, 1) + np.roll(x, -1, 1)
    corners = (np.roll(np.roll(x, 1, 0), 1, 1) + np.roll(np.roll(x, 1, 0), -1, 1) +
               np.roll(np.roll(x, -1, 0), 1, 1) + np.roll(np.roll(x, -1, 0), -1, 1))
    return -x + 0.2 * edges + 0.05 * corners
for _ in range(steps):
    abb = a * b * b
    na = a + lap(a) - abb + feed * (1 - a)
    nb = b + 0.5 * lap(b) + abb - (kill + feed) * b
    a, b = np.clip(na, 0, 1), np.clip(nb, 0, 1)
np.stack([a, b], -1).astype(np.float32).tofile(sys.argv[7])
)PY";

// Reads the field back as interleaved A, B pairs, row by row, the same layout as the start data,
// so the buffers can be compared index by index. The target must be at least w by h. The read
// framebuffer is left at 0.
std::vector<float> readField(const RenderTarget& target, int w, int h) {
  std::vector<float> rg(static_cast<std::size_t>(w * h * 2));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer.get());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RG, GL_FLOAT, rg.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return rg;
}

TEST(TuringSim, GrayScottStepsMatchTheCpuReference) {
  QUOR_REQUIRE_GL();
  TuringSim sim;
  ASSERT_TRUE(sim.init());
  constexpr int w = 24, h = 12, steps = 3;
  const float clearColour[4] = {1, 0, 0, 0};
  ASSERT_TRUE(sim.field.ensure(GL_RG32F, w, h, clearColour));

  // A blob of B across the wrap-around corner, and some A removed, so the
  // torus wrapping and both reaction terms take part.
  std::vector<float> start(static_cast<std::size_t>(w * h * 2));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>((y * w + x) * 2);
      // Distance to cell 0 the short way round the torus: x = 23 of 24 gives min(23, 1) = 1, so
      // the blob shows up in all four corners.
      const float dx = static_cast<float>(std::min(x, w - x)), dy = static_cast<float>(std::min(y, h - y));
      const float b = std::exp(-(dx * dx + dy * dy) / 6.0f) * 0.8f;
      // The added 0 to 0.04 gives A a gradient even far from the blob. A may start slightly above
      // 1; the reference clips it after the first step.
      start[i] = 1.0f - 0.5f * b + 0.01f * static_cast<float>((x * 7 + y * 3) % 5);
      start[i + 1] = b;
    }
  // The start state goes into the front texture, and the result is read from whichever texture is
  // in front after the steps.
  bindScratchTexture(sim.field.front().texture.get());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RG, GL_FLOAT, start.data());
  sim.feed = 0.0367f;
  sim.kill = 0.0649f;
  // The Python reference adds no seeds, so there must be none here either.
  sim.seedCount = 0;
  // A core profile refuses draw calls while no vertex array is bound, even if no attributes are
  // read.
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  // Blending would mix computed values with what the target already holds.
  glDisable(GL_BLEND);
  sim.stepField(steps, 0.0f);
  glDeleteVertexArrays(1, &vao);
  const std::vector<float> gpu = readField(sim.field.front(), w, h);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quor_turing_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // This temporary stream closes at the end of the statement and the other one at the end of the
    // scope; both files must be complete before Python opens them.
    std::ofstream(dir / "ref.py") << kReference;
    std::ofstream in(dir / "in.bin", std::ios::binary);
    in.write(reinterpret_cast<const char*>(start.data()), static_cast<std::streamsize>(start.size() * 4));
  }
  char command[1024];
  // Nine significant digits carry a float through text without loss, so both sides use the same
  // feed and kill.
  std::snprintf(command, sizeof command, "/usr/bin/python3 '%s' '%s' %d %d %d %.9g %.9g '%s'",
                (dir / "ref.py").c_str(), (dir / "in.bin").c_str(), w, h, steps, sim.feed, sim.kill,
                (dir / "out.bin").c_str());
  ASSERT_EQ(std::system(command), 0) << command;
  // Starts as zeros, so a short or absent out.bin shows as a large difference, A being near 1 in
  // most cells.
  std::vector<float> cpu(gpu.size());
  std::ifstream(dir / "out.bin", std::ios::binary)
      .read(reinterpret_cast<char*>(cpu.data()), static_cast<std::streamsize>(cpu.size() * 4));
  std::filesystem::remove_all(dir);

  float worst = 0.0f, change = 0.0f;
  for (std::size_t i = 0; i < gpu.size(); ++i) {
    worst = std::max(worst, std::fabs(gpu[i] - cpu[i]));
    change = std::max(change, std::fabs(cpu[i] - start[i]));
  }
  EXPECT_LT(worst, 2e-5f);
  EXPECT_GT(change, 0.05f);  // the steps did something worth comparing
}

TEST(TuringSim, StepCountFollowsTheFrameTime) {
  EXPECT_EQ(TuringSim::stepsFor(1.0f / 60.0f, 0.0f), 6);
  EXPECT_EQ(TuringSim::stepsFor(1.0f / 60.0f, 1.0f), 28);
  EXPECT_EQ(TuringSim::stepsFor(1.0f / 30.0f, 0.0f), 12);
  EXPECT_EQ(TuringSim::stepsFor(1.0f / 30.0f, 1.0f), 48);  // capped, not 56
  // A frame time of zero still yields one step.
  EXPECT_EQ(TuringSim::stepsFor(0.0f, 0.0f), 1);
}

TEST(TuringSim, ModeDrawsAFiniteLitPicture) {
  QUOR_REQUIRE_GL();
  // The last argument works out to 720, a twentieth of 160 by 90.
  ASSERT_NO_FATAL_FAILURE(expectFiniteLitPicture(42, 8, loudMusic(), 160 * 90 / 20));
  Renderer* r = sharedRenderer();
  EXPECT_EQ(r->turingSim.field.height, 360);
  EXPECT_EQ(r->turingSim.field.width, 640);  // 360 rows at 16:9
}

}  // namespace
}  // namespace quor::test
