// The shared context of the GL tests, and the path it selects.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "GlTestEnv.h"
#include "render/ShaderBuild.h"

namespace quor::test {
namespace {

std::unique_ptr<GlContext> gContext;

class GlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gContext = std::make_unique<GlContext>();
    if (gContext->ok()) detectComputeShaders();
  }
  void TearDown() override { gContext.reset(); }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new GlEnvironment);

TEST(GlContextPath, VersionSelectsComputeOrTransformFeedback) {
  QUOR_REQUIRE_GL();
  const char* override = std::getenv("MESA_GL_VERSION_OVERRIDE");
  const char* wanted = std::getenv("QUOR_TEST_GL_VERSION");
  if ((override != nullptr && std::strcmp(override, "4.1") == 0) ||
      (wanted != nullptr && std::strcmp(wanted, "4.1") == 0)) {
    EXPECT_EQ(gContext->major(), 4);
    EXPECT_EQ(gContext->minor(), 1);
    EXPECT_FALSE(hasComputeShaders());
  } else {
    EXPECT_TRUE(gContext->major() > 4 || (gContext->major() == 4 && gContext->minor() >= 3));
    EXPECT_TRUE(hasComputeShaders());
  }
}

}  // namespace

GlContext* glTestContext() { return gContext.get(); }

}  // namespace quor::test
