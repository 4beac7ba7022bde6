// The voxel canyon renders sky and terrain on the active path, and the
// clipmap keeps a cell in the same particle while it stays in the window.

#include <glad/gl.h>

#include <vector>

#include "GlTestEnv.h"
#include "gl_test_particles_harness.h"
#include "render/modes/VoxelFlight.h"

namespace quor {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;

std::vector<float> readStore(const VoxelFlight& voxel, std::int64_t count) {
  std::vector<float> data(static_cast<std::size_t>(count) * 12);
  glBindBuffer(GL_COPY_READ_BUFFER, voxel.store.currentBuffer());
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return data;
}

TEST(VoxelFlight, CanyonRendersSkyAndColumns) {
  QUOR_REQUIRE_GL();
  VoxelFlight voxel;
  ASSERT_TRUE(voxel.init());
  EXPECT_EQ(voxel.store.capacity(), 0);  // made when the mode first draws
  test::FrameHarness frame(kWidth, kHeight);
  const int frames = 8;
  std::vector<float> before;
  for (int f = 0; f < frames; ++f) {
    const AnalysisFrame a = frame.analysis(f % 3 == 0);
    frame.beginFrame(float(f) / 30.0f, a);
    voxel.update(a, 0.0f, 1.0f / 30.0f, frame.aspect(), 0.0f, 0.0f, 1.0f);
    frame.bindEmptyVertexArray();
    if (f == frames - 2) before = readStore(voxel, 4 * 128 * 128);
  }
  EXPECT_EQ(voxel.store.capacity(), 208896);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  frame.dump("voxel");
  EXPECT_EQ(voxel.gridN, 128);
  EXPECT_GT(voxel.waveCount, 0);

  // Every pixel is covered by sky or columns; the columns wrote depth in
  // most of the lower half.
  EXPECT_GT(frame.litPixels(0.005f), kWidth * kHeight * 9 / 10);
  std::vector<float> depth(static_cast<std::size_t>(kWidth * kHeight));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frame.framebuffer());
  glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  int near = 0;
  for (int y = 0; y < kHeight / 2; ++y) {
    for (int x = 0; x < kWidth; ++x) near += depth[static_cast<std::size_t>(y * kWidth + x)] < 1.0f ? 1 : 0;
  }
  EXPECT_GT(near, kWidth * kHeight / 2 * 6 / 10);

  // One frame later most living columns still hold the same cell.
  const std::vector<float> after = readStore(voxel, 4 * 128 * 128);
  int alive = 0, same = 0;
  for (std::size_t i = 0; i < after.size() / 12; ++i) {
    const float* a = &after[i * 12];
    const float* b = &before[i * 12];
    if (a[3] <= 0.0f || b[3] <= 0.0f) continue;
    ++alive;
    if (a[6] == b[6] && a[7] == b[7]) ++same;
  }
  EXPECT_GT(alive, 4 * 128 * 128 / 10);
  EXPECT_GT(same, alive * 9 / 10);

  // A density change that changes the grid restarts; the store then holds 160² cells a level.
  voxel.update(frame.analysis(false), 0.25f, 1.0f / 30.0f, frame.aspect(), 0.0f, 0.0f, 1.0f);
  frame.bindEmptyVertexArray();
  EXPECT_EQ(voxel.gridN, 160);
  EXPECT_EQ(voxel.waveCount, 0);
}

}  // namespace
}  // namespace quor
