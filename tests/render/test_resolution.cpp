// The automatic resolution's levels against the frame budget, the internal
// size rule, and the small colour and backdrop rules of the frame block.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/base/Log.h"

#include "render/AutoResolution.h"
#include "render/Renderer.h"

namespace quor {
namespace {

// Runs mode m for `seconds` at a steady GPU time; returns the level.
int runSteady(AutoResolution& a, ModeId m, float gpuMs, float budget, float seconds, float dt = 0.01f) {
  for (float t = 0; t < seconds; t += dt) a.update(m, m, gpuMs, dt, budget);
  return a.modeScaleLevel[static_cast<std::size_t>(m)];
}

TEST(AutoResolution, StepsDownAfterSettleAndOverBudgetTime) {
  AutoResolution a;
  // 15 ms against 16.7: above 85 %; settle 1 s, then 0.6 s over budget.
  EXPECT_EQ(runSteady(a, 4, 15.0f, 16.7f, 1.5f), 0);
  EXPECT_EQ(runSteady(a, 4, 15.0f, 16.7f, 0.2f), 1);
  EXPECT_FLOAT_EQ(a.autoScale, 0.85f);
  // A tiny budget drives it to the last level and no further.
  EXPECT_EQ(runSteady(a, 4, 15.0f, 0.01f, 10.0f), 4);
  EXPECT_FLOAT_EQ(a.autoScale, 0.5f);
}

TEST(AutoResolution, StepsUpOnlyWithMarginAtTheNextLargerStep) {
  AutoResolution a;
  a.modeScaleLevel[4] = 1;
  // 8 ms at 0.85 predicts 8 * (1 / 0.85)^2 = 11.1 ms at 1.0: above 60 % of 16.7.
  EXPECT_EQ(runSteady(a, 4, 8.0f, 16.7f, 20.0f), 1);
  // 6 ms predicts 8.3 ms: comfortable; the smoothing follows within about
  // 0.4 s, then 5 s of margin are needed.
  EXPECT_EQ(runSteady(a, 4, 6.0f, 16.7f, 5.0f), 1);
  EXPECT_EQ(runSteady(a, 4, 6.0f, 16.7f, 1.0f), 0);
  // Level 0 never goes further up.
  EXPECT_EQ(runSteady(a, 4, 0.1f, 16.7f, 20.0f), 0);
}

TEST(AutoResolution, LevelsAreKeptPerModeAcrossSwitches) {
  AutoResolution a;
  a.modeScaleLevel[4] = 2;
  a.update(4, 4, 10.0f, 0.01f, 16.7f);
  EXPECT_FLOAT_EQ(a.autoScale, 0.72f);
  a.update(5, 4, 10.0f, 0.01f, 16.7f);  // the frame of the switch
  EXPECT_FLOAT_EQ(a.autoScale, 1.0f);
  a.update(4, 5, 10.0f, 0.01f, 16.7f);
  EXPECT_FLOAT_EQ(a.autoScale, 0.72f);
  EXPECT_EQ(a.modeScaleLevel[4], 2);
  EXPECT_NEAR(a.settleTime, 0.99f, 1e-5f);  // a fresh 1 s settle, minus this frame
  // Ids outside the catalogue read level 0 and change nothing.
  EXPECT_FLOAT_EQ(a.update(77, 77, 100.0f, 1.0f, 1.0f), 1.0f);
}

TEST(AutoResolution, LogsANewScaleOnceButNotInTheFrameOfAModeChange) {
  const char* root = std::getenv("QUOR_TEST_ROOT");
  const std::filesystem::path file =
      std::filesystem::path(root ? root : std::filesystem::temp_directory_path().string()) / "autores.log";
  openLogFile(file);
  AutoResolution a;
  a.modeScaleLevel[4] = 2;
  a.update(4, -1, -1.0f, 0.01f, 16.7f);  // the very first frame: no current mode yet
  a.update(4, 4, -1.0f, 0.01f, 16.7f);
  a.update(4, 4, -1.0f, 0.01f, 16.7f);
  a.update(5, 4, -1.0f, 0.01f, 16.7f);  // the frame of the switch
  a.update(5, 5, -1.0f, 0.01f, 16.7f);
  closeLogFile();
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "[info] Automatische Auflösung für Tunnel: 72 %\n"
            "[info] Automatische Auflösung für Galaxie: 100 %\n");
  std::filesystem::remove(file);
}

TEST(AutoResolution, WaitsForTheFirstTimerResult) {
  AutoResolution a;
  EXPECT_EQ(runSteady(a, 7, -1.0f, 0.01f, 30.0f), 0);
}

TEST(InternalSize, UserScaleTimesAutomaticScaleWithFloor) {
  struct Case {
    float renderScale, autoScale, expected;
  } cases[] = {{1.0f, 0.5f, 0.5f}, {0.3f, 0.5f, 0.3f}, {0.3f, 1.0f, 0.3f}, {0.7f, 0.5f, 0.4f}, {1.0f, 1.0f, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(internalScale(c.renderScale, c.autoScale), c.expected);
  EXPECT_EQ(scaledSize(1, 0.4f), 1);
  EXPECT_EQ(scaledSize(1920, 0.85f), 1632);
  EXPECT_EQ(scaledSize(5, 0.5f), 3);  // 2.5 rounds away from zero
}

TEST(FrameBlockRules, VoiceColourAndBackdrop) {
  // A white palette inverts to black, which normalises to the floor 0.35.
  const Color3 fromWhite = voiceColorFromPalette({Color3{1, 1, 1}, Color3{1, 1, 1}, Color3{1, 1, 1}});
  EXPECT_NEAR(fromWhite.r, 0.35f, 1e-5f);
  // A blue palette gives a warm voice, its brightest channel at 1.
  const Color3 fromBlue = voiceColorFromPalette({Color3{0, 0, 1}, Color3{0, 0, 1}, Color3{0, 0, 1}});
  EXPECT_NEAR(fromBlue.r, 1.0f, 1e-5f);
  EXPECT_NEAR(fromBlue.b, 0.35f, 1e-5f);
  EXPECT_FLOAT_EQ(coverBackdropStrength(3), 0.0f);
  EXPECT_FLOAT_EQ(coverBackdropStrength(50), 0.0f);
  EXPECT_FLOAT_EQ(coverBackdropStrength(0), 0.22f);
  EXPECT_FLOAT_EQ(coverBackdropStrength(51), 0.22f);
}

}  // namespace
}  // namespace quor
