// Programs parked after the start's check: loaded again they draw as before
// (uniform values and bindings kept), only their owner's uses move them, a
// deleted program leaves the store, and the renderer keeps only what the
// running mode and the mode left last draw with linked.

#include <glad/gl.h>

#include <array>
#include <cstdint>
#include <optional>

#include "GlTestEnv.h"
#include "RenderTestUtil.h"
#include "render/ProgramStore.h"
#include "render/Registries.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"

namespace quor {
namespace {

bool driverGivesBinaries() {
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
}

constexpr const char* kTintSource = R"(
layout(location = 0) uniform vec4 uTint;
layout(location = 1) uniform float uGain[2];
out vec4 oColor;
void main() { oColor = vec4(uTint.rgb * uGain[1], 1.0); }
)";

GlProgram tintProgram() {
  std::optional<CompiledShader> v = compileShader(ShaderStage::Vertex, "shaders/fullscreen.vert");
  std::optional<CompiledShader> f = compileShaderSource(ShaderStage::Fragment, "tint", kTintSource);
  EXPECT_TRUE(v && f);
  std::optional<GlProgram> p = linkProgram({&*v, &*f}, "tint", false);
  EXPECT_TRUE(p.has_value());
  return p ? std::move(*p) : GlProgram();
}

std::array<int, 3> drawCentre(GLuint program) {
  test::PictureTarget target(4, 4);
  GlVertexArray vao;
  GLuint name = 0;
  glGenVertexArrays(1, &name);
  vao.adopt(name);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.get());
  glViewport(0, 0, 4, 4);
  glDisable(GL_BLEND);
  glBindVertexArray(vao.get());
  glUseProgram(program);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const std::vector<std::uint8_t> px = target.read();
  const std::size_t c = (2 * 4 + 2) * 4;
  return {px[c], px[c + 1], px[c + 2]};
}

TEST(ProgramStore, ParkedProgramDrawsAsBeforeOnceLoaded) {
  QUOR_REQUIRE_GL();
  if (!driverGivesBinaries()) GTEST_SKIP() << "driver without program binaries: every program stays linked";
  int owner = 0, other = 0;
  GlProgram program;
  {
    ProgramUse use(&owner, modeUse(3));
    program = tintProgram();
    ASSERT_TRUE(program);
    // Values set once after the build, as the sub-renderers do.
    glProgramUniform4f(program.get(), uniformLocation(program.get(), 0), 0.2f, 0.4f, 0.6f, 1.0f);
    const float gains[2] = {0.1f, 1.0f};
    glProgramUniform1fv(program.get(), uniformLocation(program.get(), 1), 2, gains);
  }
  EXPECT_TRUE(programParked(program.get()));

  useOwnedPrograms(&other, modeUse(3));  // someone else's uses move nothing
  EXPECT_TRUE(programParked(program.get()));

  const std::array<int, 3> expected = {51, 102, 153};
  for (int round = 0; round < 2; ++round) {
    useOwnedPrograms(&owner, modeUse(3) | modeUse(7));
    ASSERT_FALSE(programParked(program.get())) << "round " << round;
    const std::array<int, 3> got = drawCentre(program.get());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)], 1)
        << "round " << round << " channel " << k;
    useOwnedPrograms(&owner, modeUse(4));
    EXPECT_TRUE(programParked(program.get()));
  }

  const int before = programStoreCounts().parked;
  program.reset();
  EXPECT_EQ(programStoreCounts().parked, before - 1);
}

TEST(ProgramStore, OnDemandProgramLoadsWhenAskedAndStays) {
  QUOR_REQUIRE_GL();
  if (!driverGivesBinaries()) GTEST_SKIP() << "driver without program binaries";
  int owner = 0;
  GlProgram program;
  {
    ProgramUse use(&owner, kOnDemandUse);
    program = tintProgram();
  }
  ASSERT_TRUE(programParked(program.get()));
  EXPECT_EQ(linkedOnDemand(program.get()), program.get());
  EXPECT_FALSE(programParked(program.get()));
  useOwnedPrograms(&owner, modeUse(0));  // a mode change leaves it linked
  EXPECT_FALSE(programParked(program.get()));
}

TEST(ProgramStore, RendererLinksOnlyWhatTheRunningModeDraws) {
  QUOR_REQUIRE_GL();
  if (!driverGivesBinaries()) GTEST_SKIP() << "driver without program binaries";
  const ProgramStoreCounts start = programStoreCounts();
  Renderer renderer;
  ASSERT_TRUE(renderer.init());
  const ProgramStoreCounts built = programStoreCounts();
  // Every program was linked once (the start's check) and is parked now.
  EXPECT_GT(built.parked - start.parked, 60);
  EXPECT_EQ(built.linked, start.linked);

  test::PictureTarget target(64, 36);
  renderer.outputFramebuffer = target.framebuffer.get();
  test::SyntheticAnalysis music;
  Settings s;
  s.auto_resolution = false;
  for (ModeId mode : {5, 0, 5}) {
    s.mode = mode;
    for (int i = 0; i < 2; ++i) {
      FrameInput in(music.at(0.1f * static_cast<float>(i)), s);
      in.dt = 0.05f;
      renderer.renderFrame(in, 64, 36);
    }
    // The mode's own program, the passes and the overlay; none of the others.
    EXPECT_LE(programStoreCounts().linked - start.linked, 14) << "mode " << mode;
    const std::vector<std::uint8_t> px = target.read();
    int lit = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) lit += px[i] + px[i + 1] + px[i + 2] > 60 ? 1 : 0;
    EXPECT_GT(lit, 0) << "mode " << mode << " draws nothing";
  }
}

// A change back to the mode left last finds its programs linked (loading
// them again would make the driver compile what they draw anew); a mode left
// two changes ago is parked.
TEST(ProgramStore, RendererKeepsTheModeLeftLastLinked) {
  QUOR_REQUIRE_GL();
  if (!driverGivesBinaries()) GTEST_SKIP() << "driver without program binaries";
  Renderer renderer;
  ASSERT_TRUE(renderer.init());
  test::PictureTarget target(64, 36);
  renderer.outputFramebuffer = target.framebuffer.get();
  test::SyntheticAnalysis music;
  Settings s;
  s.auto_resolution = false;
  const GLuint plasma = renderer.modeProgram(17), nebula = renderer.modeProgram(6), lava = renderer.modeProgram(44);
  ASSERT_TRUE(plasma != 0 && nebula != 0 && lava != 0);
  struct Step { ModeId mode; bool plasma, nebula, lava; };  // linked after the step
  for (const Step& step : {Step{17, true, false, false}, {6, true, true, false}, {17, true, true, false},
                           {44, true, false, true}, {6, false, true, true}}) {
    s.mode = step.mode;
    for (int i = 0; i < 2; ++i) {
      FrameInput in(music.at(0.1f * static_cast<float>(i)), s);
      in.dt = 0.05f;
      renderer.renderFrame(in, 64, 36);
    }
    EXPECT_EQ(!programParked(plasma), step.plasma) << "mode " << step.mode;
    EXPECT_EQ(!programParked(nebula), step.nebula) << "mode " << step.mode;
    EXPECT_EQ(!programParked(lava), step.lava) << "mode " << step.mode;
  }
}

}  // namespace
}  // namespace quor
