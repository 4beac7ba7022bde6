// Schleimpilz: agent counts and whole frames of the network.
#include <gtest/gtest.h>

#include <vector>

#include "GlTestEnv.h"
#include "ModeFrames.h"
#include "render/modes/PhysarumSim.h"

namespace quor::test {
namespace {

// The values fit 250000 + 774000 * density: 0.6 gives 250000 + 464400 = 714400. Density -1 would
// be negative and is raised to 1000, while 2 would give 1798000 and is capped at kMaxAgents.
TEST(PhysarumSim, AgentCountFollowsTheDensityWithinItsBounds) {
  EXPECT_EQ(PhysarumSim::agentCount(0.0f), 250000);
  EXPECT_EQ(PhysarumSim::agentCount(0.6f), 714400);
  EXPECT_EQ(PhysarumSim::agentCount(1.0f), 1024000);
  EXPECT_EQ(PhysarumSim::agentCount(-1.0f), 1000);
  EXPECT_EQ(PhysarumSim::agentCount(2.0f), PhysarumSim::kMaxAgents);
}

TEST(PhysarumSim, ModeGrowsAFiniteLitNetwork) {
  QUOR_REQUIRE_GL();
  const std::vector<float> pixels = renderMode(41, 6, loudMusic(), 160, 90, 1.0f / 30.0f, 0.0f);
  ASSERT_FALSE(pixels.empty());
  const ImageStats s = imageStats(pixels);
  EXPECT_TRUE(s.finite);
  // More than a quarter of the picture, 3600 pixels, must be lit after only six frames.
  EXPECT_GT(s.lit, 160 * 90 / 4);
  Renderer* r = sharedRenderer();
  EXPECT_EQ(r->physarumSim.trail.height, PhysarumSim::kTrailRows);
  EXPECT_EQ(r->physarumSim.trail.width, 960);  // 540 rows at 16:9
  EXPECT_EQ(r->physarumSim.count, 250000);
}

}  // namespace
}  // namespace quor::test
