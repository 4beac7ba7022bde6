// The interface frame without a window: theme and fonts per scale, the idle
// rule and its fade, the toast and the cover signal.
#include "UiHarness.h"

#include "ui/UiFonts.h"
#include "ui/UiKeys.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace quor {
namespace {

using test::UiHarness;

// The content scale is clamped to 0.5 to 4 before it is used: 0.3 is raised to 0.5 and 5 is
// lowered to 4. Each wanted size is a base value times that result, so at scale 2 the horizontal
// window padding of 18 becomes 36.
TEST(UiTheme, SizesAreTheTableTimesTheClampedScale) {
  const struct {
    float content, scale;
  } cases[] = {{0.3f, 0.5f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {5.0f, 4.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    UiHarness h(c.content);
    ASSERT_TRUE(h.ok());
    const float s = c.scale;
    EXPECT_FLOAT_EQ(h.ui.uiScale, s);
    const ImGuiStyle& st = ImGui::GetStyle();
    const struct {
      float got, want;
    } sizes[] = {{st.WindowPadding.x, 18 * s}, {st.WindowPadding.y, 16 * s}, {st.WindowRounding, 14 * s},
                 {st.WindowBorderSize, 1 * s},  {st.ChildRounding, 10 * s},  {st.PopupRounding, 10 * s},
                 {st.PopupBorderSize, 1 * s},   {st.FramePadding.x, 10 * s}, {st.FramePadding.y, 6 * s},
                 {st.FrameRounding, 8 * s},     {st.FrameBorderSize, 1 * s}, {st.ItemSpacing.x, 10 * s},
                 {st.ItemSpacing.y, 9 * s},     {st.ItemInnerSpacing.x, 8 * s}, {st.ItemInnerSpacing.y, 6 * s},
                 {st.ScrollbarSize, 10 * s},    {st.ScrollbarRounding, 8 * s}, {st.GrabMinSize, 12 * s},
                 {st.GrabRounding, 8 * s},      {st.TabRounding, 6 * s},     {st.TabBorderSize, 0}};
    // The size rows carry no names, so the index in the message is what leads back to the failing
    // one.
    for (size_t i = 0; i < std::size(sizes); ++i) EXPECT_FLOAT_EQ(sizes[i].got, sizes[i].want) << "size row " << i;

    // Fonts are baked at their sizes times the scale and drawn unscaled.
    const UiFonts& f = uiFonts();
    // This has to be an ASSERT, because the next line reads through the pointer.
    ASSERT_NE(f.ui, nullptr);
    EXPECT_FLOAT_EQ(f.ui->FontSize, 15 * s);
    EXPECT_FLOAT_EQ(f.small->FontSize, 13.2f * s);
    EXPECT_FLOAT_EQ(f.large->FontSize, 18 * s);
    EXPECT_FLOAT_EQ(f.title->FontSize, 22.5f * s);
    ASSERT_NE(monoFont, nullptr);
    EXPECT_FLOAT_EQ(monoFont->FontSize, 14.25f * s);
    EXPECT_FLOAT_EQ(f.display->FontSize, 72 * s);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], f.ui);  // the default font
    // The baked sizes already hold the scale. Any other global factor would apply on top of it: at
    // scale 2 the 15 pixel font would grow from 30 to 60.
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1);
    // With a null name ImGui neither loads nor saves window positions, so one run can't leave a
    // layout behind for the next.
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_EQ(ImGui::GetIO().LogFilename, nullptr);
  }
}

TEST(UiTheme, ColoursOfTheTable) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const ImVec4* c = ImGui::GetStyle().Colors;
  // Compares all four channels, alpha included, with a little room for float rounding.
  auto near = [](const ImVec4& a, const ImVec4& b) {
    return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f && std::abs(a.z - b.z) < 1e-4f &&
           std::abs(a.w - b.w) < 1e-4f;
  };
  const struct {
    int index;
    ImVec4 want;
  } rows[] = {
      {ImGuiCol_Text, {0.918f, 0.941f, 1.0f, 1.0f}},       {ImGuiCol_TextDisabled, {0.663f, 0.702f, 0.839f, 1.0f}},
      {ImGuiCol_WindowBg, {0.035f, 0.043f, 0.086f, 0.94f}}, {ImGuiCol_TitleBgActive, {0.035f, 0.043f, 0.086f, 0.94f}},
      {ImGuiCol_ChildBg, {0, 0, 0, 0}},                    {ImGuiCol_PopupBg, {0.05f, 0.06f, 0.11f, 0.98f}},
      {ImGuiCol_Border, {0.55f, 0.62f, 0.85f, 0.20f}},     {ImGuiCol_TableBorderLight, {0.55f, 0.62f, 0.85f, 0.20f}},
      {ImGuiCol_FrameBgActive, {1, 1, 1, 0.12f}},          {ImGuiCol_ScrollbarGrabActive, {1, 1, 1, 0.20f}},
      {ImGuiCol_NavHighlight, {0.416f, 0.659f, 1.0f, 1.0f}}, {ImGuiCol_SliderGrabActive, {0.655f, 0.482f, 1.0f, 1.0f}},
      {ImGuiCol_ButtonActive, {1, 1, 1, 0.18f}},           {ImGuiCol_HeaderActive, {0.416f, 0.659f, 1.0f, 0.32f}},
      {ImGuiCol_TabHovered, {1, 1, 1, 0.05f}},             {ImGuiCol_TabActive, {0, 0, 0, 0}},
      {ImGuiCol_TabUnfocusedActive, {0, 0, 0, 0}},         {ImGuiCol_TableRowBgAlt, {1, 1, 1, 0.02f}},
  };
  for (const auto& row : rows) EXPECT_TRUE(near(c[row.index], row.want)) << ImGui::GetStyleColorName(row.index);
  // Untouched colours keep the dark set's values.
  ImGuiStyle dark;
  // Fills a separate style object. Without the argument the call would overwrite the active style
  // that `c` points into.
  ImGui::StyleColorsDark(&dark);
  EXPECT_TRUE(near(c[ImGuiCol_PlotHistogram], dark.Colors[ImGuiCol_PlotHistogram]));
}

// At scale 2 the bakes are 26.4 (small), 30 (ui), 36 (large), 45 (title) and 144 (display). A
// request takes the smallest one that is not below it: 30 matches exactly, 31 goes up to 36, and
// 78 needs the display font. Above 144 there is nothing larger, so 500 gets the display font too.
TEST(UiFonts, OtherSizesComeFromTheNextLargerBake) {
  UiHarness h(2);
  ASSERT_TRUE(h.ok());
  const UiFonts& f = uiFonts();
  const struct {
    float pixels;
    ImFont* want;
  } cases[] = {{10, f.small}, {0.86f * 30, f.small}, {26.4f, f.small}, {30, f.ui}, {31, f.large},
               {44, f.title},  {2.6f * 30, f.display}, {500, f.display}};
  for (const auto& c : cases) EXPECT_EQ(fontForPixels(c.pixels), c.want) << c.pixels;
}

TEST(UiTheme, NewScaleRebakesFontsBeforeTheNextFrame) {
  UiHarness h(1);
  ASSERT_TRUE(h.ok());
  h.frame();
  // The style numbers change at once, but the font atlas can't be replaced inside a running frame.
  // That is why the padding is checked before the next frame and the fonts after it.
  applyTheme(2);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 36);
  h.frame();  // prepareFrame swaps the bake in before the new frame
  EXPECT_FLOAT_EQ(uiFonts().ui->FontSize, 30);
  EXPECT_EQ(ImGui::GetFont(), uiFonts().ui);
}

// Frames of 50 ms until `seconds` have passed.
void run(UiHarness& h, float seconds, float dt = 0.05f) {
  // The small slack absorbs rounding in the summed steps. Without it a sum that ends just short of
  // `seconds` would add one frame too many; 0.2 s is meant to be four frames of 0.05 s.
  for (float t = 0; t < seconds - 1e-4f; t += dt) h.frame(dt);
}

TEST(UiIdle, HidesAfterTwoAndAHalfSecondsAndFades) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  // The smaller of this value and the interface's own idle time decides, so a huge number here
  // leaves the decision to `idleTime`.
  h.context.idleSeconds = 1e6;  // the frame loop saw no input either
  run(h, 2.4f);
  EXPECT_TRUE(h.ui.uiVisible);
  EXPECT_FLOAT_EQ(h.ui.uiAlpha, 1);
  // Now 2.6 s have passed in all, just over the limit of 2.5 s.
  run(h, 0.2f);
  EXPECT_FALSE(h.ui.uiVisible);
  // Fade out with tau 0.4 s: after 1 s about e^-2.5 of the way is left.
  run(h, 1.0f);
  // Roughly 1.1 s of fading lie behind at this point: e^-2.5 times e^-0.25 is about 0.064. The
  // tolerance covers the uncertainty of which frame began the fade.
  EXPECT_NEAR(h.ui.uiAlpha, std::exp(-1.0f / 0.4f) * std::exp(-0.1f / 0.4f), 0.03f);
  run(h, 2.0f);
  EXPECT_LT(h.ui.uiAlpha, 0.01f);

  // A key brings it back within about a quarter second (tau 0.08 s).
  ImGui::GetIO().KeysDown[GLFW_KEY_A] = true;
  // The key is down for a single frame and released before the fade in is measured, so the
  // visibility afterwards comes from the restarted idle time and not from a held key.
  h.frame(0.05f);
  ImGui::GetIO().KeysDown[GLFW_KEY_A] = false;
  EXPECT_TRUE(h.ui.uiVisible);
  EXPECT_FLOAT_EQ(h.ui.idleTime, 0);
  run(h, 0.25f);
  EXPECT_GT(h.ui.uiAlpha, 0.9f);
}

TEST(UiIdle, EveryKindOfInputCountsAsActivity) {
  const struct {
    const char* name;
    // Keys and buttons keep their state until someone clears it, so they need a real `clear`.
    // ImGui empties the wheel and the character queue itself at the end of a frame, hence the two
    // empty functions.
    std::function<void(ImGuiIO&)> set, clear;
  } inputs[] = {
      {"key", [](ImGuiIO& io) { io.KeysDown[GLFW_KEY_F5] = true; }, [](ImGuiIO& io) { io.KeysDown[GLFW_KEY_F5] = false; }},
      {"mouse button 4", [](ImGuiIO& io) { io.MouseDown[4] = true; }, [](ImGuiIO& io) { io.MouseDown[4] = false; }},
      {"wheel", [](ImGuiIO& io) { io.MouseWheel = 1; }, [](ImGuiIO&) {}},
      {"typed character", [](ImGuiIO& io) { io.AddInputCharacter('x'); }, [](ImGuiIO&) {}},
  };
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.context.idleSeconds = 1e6;
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    // The previous input brought the interface back, so every pass first waits well over 2.5 s for
    // it to hide again.
    run(h, 4.0f);
    // If the interface were still showing here, the visibility check below would pass without the
    // input having done anything.
    ASSERT_FALSE(h.ui.uiVisible);
    input.set(ImGui::GetIO());
    h.frame(0.05f);
    input.clear(ImGui::GetIO());
    EXPECT_TRUE(h.ui.uiVisible);
    EXPECT_FLOAT_EQ(h.ui.idleTime, 0);
  }
}

TEST(UiIdle, PointerMotionCountsOnlyThroughTheFrameLoop) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.context.idleSeconds = 0;  // the frame loop saw the pointer move
  // 80 frames of 0.05 s make 4 s, which is longer than the 2.5 s limit. The pointer moves in each
  // of them.
  for (int i = 0; i < 80; ++i) {
    h.mouse(ImVec2(100.0f + i, 100));
    h.frame(0.05f);
  }
  EXPECT_GT(h.ui.idleTime, 3.9f);  // motion alone does not reset it
  EXPECT_TRUE(h.ui.uiVisible);     // but the smaller idle time holds
  // With both idle times now large, the interface hides in the very next frame.
  h.context.idleSeconds = 1e6;
  h.frame(0.05f);
  EXPECT_FALSE(h.ui.uiVisible);
}

TEST(UiIdle, PointerRestingOverAWindowWaitsTwelveSeconds) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.context.idleSeconds = 1e6;
  // ImGui shows a window only in frames that submit it, so this runs inside each frame. The window
  // covers 100 to 300 on both axes, and the pointer rests at 150, 150.
  const auto window = [] {
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(200, 200));
    ImGui::Begin("resting", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();
  };
  h.mouse(ImVec2(150, 150));
  for (float t = 0; t < 11.9f; t += 0.05f) h.frame(0.05f, window);
  EXPECT_TRUE(h.ui.uiVisible);
  // Takes the total from about 11.9 s to about 12.2 s, across the longer limit that holds over a
  // window.
  for (float t = 0; t < 0.3f; t += 0.05f) h.frame(0.05f, window);
  EXPECT_FALSE(h.ui.uiVisible);
}

// An unfocused window that never heard the pointer enter: the backend gives
// the library no position, the window system still knows where it rests.
TEST(UiIdle, PointerTheBackendLostStillCountsOverAWindow) {
  const auto window = [] {
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(200, 200));
    ImGui::Begin("resting", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();
  };
  for (const bool overWindow : {true, false}) {
    SCOPED_TRACE(overWindow ? "pointer in the program's window" : "pointer elsewhere");
    UiHarness h;
    ASSERT_TRUE(h.ok());
    h.context.idleSeconds = 1e6;
    // 5 s lie between the plain limit of 2.5 s and the 12 s over a window, so the result tells
    // which of the two was applied.
    for (float t = 0; t < 5; t += 0.05f) {
      // ImGui's mark for a pointer without a position. It is set again before every frame, and the
      // replacement must follow it, or it would wipe out the supplied point.
      h.mouse(ImVec2(-FLT_MAX, -FLT_MAX));
      supplyPointerPosition(overWindow, 150, 150);
      h.frame(0.05f, window);
    }
    EXPECT_EQ(h.ui.uiVisible, overWindow);
  }
}

TEST(UiFrame, CoverSignalIsHandedOutInOneFrame) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.ui.coverChanged = true;
  // The frame moves the flag into its result and clears it in the interface state, so one change
  // is reported once.
  EXPECT_TRUE(h.frame().coverChanged);
  EXPECT_FALSE(h.ui.coverChanged);
  EXPECT_FALSE(h.frame().coverChanged);
}

TEST(UiFrame, ActionsStartEmpty) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const UiActions a = h.frame();
  // No request is -1 and not 0, because 0 is a real request that turns the sleep timer off.
  EXPECT_EQ(a.sleepMinutes, -1);
  EXPECT_TRUE(a.dialogContext.empty());
  EXPECT_FALSE(a.toggleFullscreen || a.takeScreenshot || a.openFiles || a.openFolder || a.addMusicFolder ||
               a.importStations || a.exportStations || a.restartForUpdate || a.snoozeAlarm || a.stopAlarm ||
               a.startExport || a.cancelExport);
}

TEST(UiFrame, ToastCountsDownWhileDrawn) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.ui.showToast("Hallo");
  EXPECT_FLOAT_EQ(h.ui.toastTime, 3.0f);
  EXPECT_EQ(h.ui.toastText, "Hallo");
  run(h, 1.0f);
  EXPECT_NEAR(h.ui.toastTime, 2.0f, 1e-3f);
  h.ui.showToast("Neu");  // replaces the old one at once
  EXPECT_FLOAT_EQ(h.ui.toastTime, 3.0f);
}

TEST(UiFonts, ShownCharactersAreBakedOffTheMainThread) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const char* text = "Ёлка – Ωμέγα – 東京";
  // Shows that the characters are not baked yet. Otherwise the loop below would end at once and
  // prove nothing.
  EXPECT_FALSE(fontsCover("東京"));
  noteShownText(text);
  // The bake runs on a worker; the frame never waits for it.
  for (int i = 0; i < 600 && !fontsCover(text); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    h.frame(0.05f);
  }
  EXPECT_TRUE(fontsCover(text));
}

TEST(UiFonts, FallbacksComeFromFontconfigForWhatTheInterfaceFontLacks) {
  const std::vector<uint32_t> wanted = {'A', 0xE9, 0x3A9, 0x6771, 0x4EAC};
  const std::vector<uint32_t> missing = missingFromInterfaceFont(wanted);
  ASSERT_EQ(missing.size(), 2u);  // Roboto has Latin and Greek, not the CJK characters
  std::vector<uint32_t> sorted = missing;
  // The order of the missing characters is not part of what is checked, so the search gets a
  // sorted copy.
  std::sort(sorted.begin(), sorted.end());
  const std::vector<FallbackFont> fonts = findFallbackFonts(sorted);
  ASSERT_FALSE(fonts.empty());
  size_t covered = 0;
  for (const FallbackFont& f : fonts) covered += f.codePoints.size();
  // Adding up the lists of all fonts gives 2 only if no character is left out or assigned twice.
  EXPECT_EQ(covered, 2u);
  EXPECT_TRUE(findFallbackFonts({}).empty());
}

TEST(UiText, CodePointsOfUtf8) {
  // Malformed input yields U+FFFD and reading goes on behind it. In the last case the two bytes of
  // the unfinished sequence give one replacement each, and the following x survives.
  const struct {
    const char* text;
    std::vector<uint32_t> points;
  } cases[] = {
      {"a", {'a'}},
      {"ä€", {0xE4, 0x20AC}},
      {"\xF0\x9F\x8E\xB5", {0x1F3B5}},
      {"\xC3", {0xFFFD}},           // cut off
      {"\xE2\x82x", {0xFFFD, 0xFFFD, 'x'}},  // broken sequence
  };
  for (const auto& c : cases) {
    std::string_view text = c.text;
    std::vector<uint32_t> got;
    // `nextCodePoint` moves `i` itself, so the loop has no step of its own. For the second case
    // `i` goes from 0 to 2 to 5.
    for (size_t i = 0; i < text.size();) got.push_back(nextCodePoint(text, i));
    EXPECT_EQ(got, c.points) << c.text;
  }
}

}  // namespace
}  // namespace quor
