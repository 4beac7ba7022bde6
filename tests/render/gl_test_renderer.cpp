// The renderer end to end on the active OpenGL path: every inline mode draws
// a picture that follows the music without driver errors, every other mode
// id renders without crashing, the 4.1 and 4.5 paths give the same picture,
// and the automatic resolution walks its levels with the frame budget.

#include <glad/gl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GlTestEnv.h"
#include "RenderTestUtil.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"

extern char** environ;

namespace quor {
namespace {

using test::PictureTarget;

constexpr int kW = 160, kH = 90;
constexpr ModeId kInlineModes[] = {0, 2, 39, 5, 3, 26, 27, 32, 47};
// A size that halves exactly four times, so that with compute shaders one
// pass makes four bloom levels: with the afterglow (mode 0) and without (3).
constexpr int kFoldW = 256, kFoldH = 144;
constexpr ModeId kFoldModes[] = {0, 3};

Settings pictureSettings(ModeId mode) {
  Settings s;
  s.mode = mode;
  s.auto_resolution = false;
  s.cover_backdrop = false;
  return s;
}

// Renders `frames` frames of mode at loudness into target; returns the last picture.
std::vector<std::uint8_t> renderMode(Renderer& r, test::SyntheticAnalysis& music, const PictureTarget& target,
                                     ModeId mode, float loudness, int frames = 12, float t0 = 0.0f) {
  const Settings s = pictureSettings(mode);
  r.outputFramebuffer = target.framebuffer.get();
  for (int i = 0; i < frames; ++i) {
    const float t = t0 + static_cast<float>(i) * 0.05f;
    FrameInput in(music.at(t, loudness), s);
    in.time = t;
    in.dt = 0.05f;
    r.renderFrame(in, target.width, target.height);
  }
  return target.read();
}

TEST(Renderer, InlineModesDrawAPictureThatFollowsTheMusic) {
  QUOR_REQUIRE_GL();
  test::GlErrorTrap trap;
  Renderer renderer;
  ASSERT_TRUE(renderer.init());
  PictureTarget target(kW, kH);
  test::SyntheticAnalysis music;
  for (ModeId mode : kInlineModes) {
    SCOPED_TRACE(findModeInfo(mode).name);
    const auto loud = renderMode(renderer, music, target, mode, 1.0f);
    const test::PictureStats stats = test::pictureStats(loud);
    EXPECT_GT(stats.maxChannel, 80);
    EXPECT_GT(stats.litFraction, 0.004);
    const auto quiet = renderMode(renderer, music, target, mode, 0.15f);
    const auto later = renderMode(renderer, music, target, mode, 1.0f, 12, 0.8f);
    EXPECT_GT(test::pictureDifference(loud, quiet), 0.5) << "the picture ignores the loudness";
    EXPECT_GT(test::pictureDifference(loud, later), 0.3) << "the picture does not move with the music";
    EXPECT_EQ(trap.takeErrors(), "");
  }
}

TEST(Renderer, EveryModeIdRendersWithoutErrors) {
  QUOR_REQUIRE_GL();
  test::GlErrorTrap trap;
  Renderer renderer;
  ASSERT_TRUE(renderer.init());
  PictureTarget target(64, 36);
  test::SyntheticAnalysis music(48);
  renderer.outputFramebuffer = target.framebuffer.get();
  std::vector<float> voiceBands(20, 0.5f);
  for (ModeId mode = 0; mode < kModeCount; ++mode) {
    Settings s = pictureSettings(mode);
    s.auto_resolution = true;
    renderer.frameBudgetMs = 16.7f;
    for (int i = 0; i < 2; ++i) {
      FrameInput in(music.at(0.1f * i), s);
      in.dt = 0.016f;
      in.voice = VoiceFrame{0.6f, 0.5f, 0.4f, 0.8f, voiceBands};
      in.stereo = std::make_pair(music.at(0.2f), music.at(0.3f));
      renderer.renderFrame(in, target.width, target.height);
    }
    EXPECT_EQ(renderer.mode(), mode);
    EXPECT_EQ(trap.takeErrors(), "") << "mode " << mode;
  }
}

// The large particle stores (and the fluid's sparks) exist only while a mode
// that needs them runs: a start, and every other mode, go without them;
// coming back restarts the mode on fresh buffers and it draws again.
TEST(Renderer, LargeParticleStoresLiveOnlyWhileTheirModesRun) {
  QUOR_REQUIRE_GL();
  test::GlErrorTrap trap;
  Renderer renderer;
  ASSERT_TRUE(renderer.init());
  EXPECT_EQ(renderer.particleSystem.store.capacity(), 0);
  EXPECT_EQ(renderer.voxelFlight.store.capacity(), 0);
  EXPECT_EQ(renderer.fluidSim.sparks.capacity(), 0);
  EXPECT_EQ(renderer.coverDissolve.store.capacity(), 0);
  PictureTarget target(kW, kH);
  test::SyntheticAnalysis music(48);
  struct Step { ModeId mode; bool particles; bool voxels; bool sparks; };
  for (const Step& step : {Step{8, true, false, false}, {11, false, true, false}, {35, false, false, true},
                           {0, false, false, false}, {35, false, false, true}, {8, true, false, false}}) {
    const std::vector<std::uint8_t> picture = renderMode(renderer, music, target, step.mode, 0.9f, 8);
    EXPECT_EQ(renderer.particleSystem.store.capacity() > 0, step.particles) << "mode " << step.mode;
    EXPECT_EQ(renderer.voxelFlight.store.capacity() > 0, step.voxels) << "mode " << step.mode;
    EXPECT_EQ(renderer.fluidSim.sparks.capacity() > 0, step.sparks) << "mode " << step.mode;
    EXPECT_GT(test::pictureStats(picture).litFraction, 0.01) << "mode " << step.mode;
  }
  EXPECT_EQ(trap.takeErrors(), "");
}

TEST(Renderer, ZeroSizedWindowSkipsTheFrame) {
  QUOR_REQUIRE_GL();
  Renderer renderer;
  ASSERT_TRUE(renderer.init());
  test::SyntheticAnalysis music;
  const Settings s = pictureSettings(2);
  FrameInput in(music.at(0), s);
  renderer.renderFrame(in, 0, 100);
  renderer.renderFrame(in, 100, 0);
  EXPECT_EQ(renderer.mode(), -1);
  EXPECT_EQ(renderer.internalWidth(), 0);
  renderer.renderFrame(in, 1, 1);
  EXPECT_EQ(renderer.mode(), 2);
  EXPECT_EQ(renderer.internalWidth(), 1);
}

TEST(Renderer, FrameBlockCarriesTheFrame) {
  QUOR_REQUIRE_GL();
  Renderer renderer;
  ASSERT_TRUE(renderer.init());
  PictureTarget target(100, 50);
  renderer.outputFramebuffer = target.framebuffer.get();
  test::SyntheticAnalysis music;
  Settings s = pictureSettings(0);
  s.particle_density = 0.5f;
  s.render_scale = 0.5f;
  AnalysisFrame a = music.at(0.3f);
  a.drop = true;
  FrameInput in(a, s);
  in.dt = 0.1f;  // five history rows at once
  renderer.renderFrame(in, 100, 50);
  const FrameBlock& b = renderer.lastFrameBlock();
  EXPECT_FLOAT_EQ(b.resolution[0], 50.0f);
  EXPECT_FLOAT_EQ(b.resolution[1], 25.0f);
  EXPECT_EQ(b.counts[0], 64);
  EXPECT_EQ(b.counts[1], kWaveformPoints);
  EXPECT_EQ(b.counts[3], 700);  // 0.5 x 1400 overlay points under Neon-Spektrum
  EXPECT_FLOAT_EQ(b.extra[1], 5.0f);
  EXPECT_NEAR(b.extra[0], 0.0f, 1e-5f);
  EXPECT_NEAR(b.fx[0], std::exp(-0.1f / 0.6f), 1e-5f);
  // Without voice and stereo: the neutral voice and the mono needles.
  EXPECT_FLOAT_EQ(b.voice[2], 0.5f);
  EXPECT_FLOAT_EQ(b.voice[3], 0.0f);
  EXPECT_FLOAT_EQ(b.stereo[0], 1.1f * a.bass);
  EXPECT_FLOAT_EQ(b.stereo[1], 1.3f * a.high);
  EXPECT_FLOAT_EQ(b.coverInfo[0], 0.0f);
  EXPECT_FLOAT_EQ(b.coverInfo[1], 1.0f);
  // The palette starts at its target: preset 0.
  EXPECT_FLOAT_EQ(b.colorA[0], palettePresets[0].a.r);
  // Galaxie has no overlay.
  s.mode = 5;
  FrameInput next(music.at(0.4f), s);
  next.dt = 0.01f;
  renderer.renderFrame(next, 100, 50);
  EXPECT_EQ(renderer.lastFrameBlock().counts[3], 0);
}

// ---- 4.1 against 4.5 ----

std::string dumpInlinePictures() {
  Renderer renderer;
  if (!renderer.init()) return {};
  PictureTarget target(kW, kH);
  test::SyntheticAnalysis music;
  std::string bytes;
  for (ModeId mode : kInlineModes) {
    const auto px = renderMode(renderer, music, target, mode, 1.0f);
    bytes.append(reinterpret_cast<const char*>(px.data()), px.size());
  }
  PictureTarget fold(kFoldW, kFoldH);
  for (ModeId mode : kFoldModes) {
    const auto px = renderMode(renderer, music, fold, mode, 1.0f);
    bytes.append(reinterpret_cast<const char*>(px.data()), px.size());
  }
  return bytes;
}

// Run by the test below in a child process on the other path.
TEST(RendererPaths, DumpPictures) {
  const char* out = std::getenv("QUOR_RENDER_DUMP");
  if (out == nullptr) GTEST_SKIP() << "only as the child of SameInlinePicturesOn41And45";
  QUOR_REQUIRE_GL();
  ASSERT_FALSE(hasComputeShaders()) << "the child must run on the 4.1 path";
  std::ofstream(out, std::ios::binary) << dumpInlinePictures();
}

TEST(RendererPaths, SameInlinePicturesOn41And45) {
  QUOR_REQUIRE_GL();
  if (!hasComputeShaders()) GTEST_SKIP() << "already on the 4.1 path; the 4.5 run compares both";
  const std::string dir = std::getenv("QUOR_TEST_ROOT") ? std::getenv("QUOR_TEST_ROOT") : "/tmp";
  const std::string file = dir + "/render41-" + std::to_string(getpid()) + ".bin";
  const std::string filter = "--gtest_filter=RendererPaths.DumpPictures";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("MESA_GL_VERSION_OVERRIDE=", 0) != 0 && entry.rfind("QUOR_RENDER_DUMP=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("MESA_GL_VERSION_OVERRIDE=4.1");
  env.push_back("QUOR_RENDER_DUMP=" + file);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(file, std::ios::binary);
  const std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  const std::string ours = dumpInlinePictures();
  const std::size_t per = static_cast<std::size_t>(kW * kH * 4);
  const std::size_t foldPer = static_cast<std::size_t>(kFoldW * kFoldH * 4);
  ASSERT_EQ(ours.size(), per * std::size(kInlineModes) + foldPer * std::size(kFoldModes));
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t m = 0; m < std::size(kInlineModes); ++m) {
    const std::vector<std::uint8_t> a(ours.begin() + m * per, ours.begin() + (m + 1) * per);
    const std::vector<std::uint8_t> b(theirs.begin() + m * per, theirs.begin() + (m + 1) * per);
    EXPECT_LT(test::pictureDifference(a, b), 0.01) << findModeInfo(kInlineModes[m]).name;
  }
  const std::size_t start = per * std::size(kInlineModes);
  for (std::size_t m = 0; m < std::size(kFoldModes); ++m) {
    const std::vector<std::uint8_t> a(ours.begin() + start + m * foldPer, ours.begin() + start + (m + 1) * foldPer);
    const std::vector<std::uint8_t> b(theirs.begin() + start + m * foldPer,
                                      theirs.begin() + start + (m + 1) * foldPer);
    // The compute pass averages the four texels exactly where the halving
    // pass reads them filtered at an interpolated centre; the packed format
    // now and then rounds the two a step apart, which the upward chain
    // spreads. A level made wrong or not at all differs by whole steps.
    EXPECT_LT(test::pictureDifference(a, b), 0.5) << findModeInfo(kFoldModes[m]).name << " at 256x144";
  }
}

// The bloom's compute passes against the fragment passes they replace: the
// small end (level 4, the step into level 3, the streak) in one pass, and the
// exact doublings four pixels an invocation. At a size whose levels halve
// exactly and at one where level 4 is not half of level 3 (there the chain
// mixes both kinds of doubling).
TEST(RendererPaths, BloomComputePassesGiveThePassesPicture) {
  QUOR_REQUIRE_GL();
  if (!hasComputeShaders()) GTEST_SKIP() << "the one pass needs compute shaders";
  test::GlErrorTrap trap;
  const struct {
    int w, h;
  } sizes[] = {{320, 192}, {256, 144}};
  const struct {
    const char* name;
    void (*withoutIt)(Renderer&);
  } passes[] = {
      {"small end in one pass", [](Renderer& r) { r.bloomTailAllowed = false; }},
      {"doublings in compute", [](Renderer& r) { r.bloomUpComputeAllowed = false; }},
  };
  for (const auto& size : sizes) {
    for (ModeId mode : {ModeId(0), ModeId(3)}) {
      for (const auto& pass : passes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " " + findModeInfo(mode).name + ", " +
                     pass.name);
        PictureTarget target(size.w, size.h);
        std::vector<std::uint8_t> pictures[2];
        for (int with = 0; with < 2; ++with) {
          Renderer renderer;
          ASSERT_TRUE(renderer.init());
          if (with == 0) pass.withoutIt(renderer);
          test::SyntheticAnalysis music;
          pictures[with] = renderMode(renderer, music, target, mode, 1.0f);
        }
        EXPECT_GT(test::pictureStats(pictures[1]).maxChannel, 80);
        EXPECT_LT(test::pictureDifference(pictures[0], pictures[1]), 0.01);
        EXPECT_EQ(trap.takeErrors(), "");
      }
    }
  }
}

// ---- automatic resolution ----

TEST(Renderer, AutomaticResolutionFollowsTheBudget) {
  QUOR_REQUIRE_GL();
  Renderer renderer;
  ASSERT_TRUE(renderer.init());
  PictureTarget target(kW, kH);
  renderer.outputFramebuffer = target.framebuffer.get();
  test::SyntheticAnalysis music;
  Settings s = pictureSettings(2);
  s.auto_resolution = true;
  auto run = [&](float budget, int frames) {
    renderer.frameBudgetMs = budget;
    for (int i = 0; i < frames; ++i) {
      FrameInput in(music.at(0.1f * i), s);
      in.dt = 0.1f;
      renderer.renderFrame(in, kW, kH);
      glFinish();  // the timer's result is there next frame
    }
  };
  run(0.0001f, 80);
  ASSERT_GE(renderer.gpuMs, 0.0f) << "no timer results from the driver";
  EXPECT_EQ(renderer.autoLevel(2), 4);
  EXPECT_FLOAT_EQ(renderer.autoScale, 0.5f);
  EXPECT_EQ(renderer.internalWidth(), 80);
  EXPECT_EQ(renderer.internalHeight(), 45);
  run(1e6f, 300);
  EXPECT_EQ(renderer.autoLevel(2), 0);
  EXPECT_EQ(renderer.internalWidth(), kW);
  // Without a budget the scale is 1 and the levels stay as they are.
  renderer.frameBudgetMs = 0;
  s.render_scale = 0.5f;
  run(0.0f, 2);
  EXPECT_FLOAT_EQ(renderer.autoScale, 1.0f);
  EXPECT_EQ(renderer.internalWidth(), 80);
}

}  // namespace
}  // namespace quor
