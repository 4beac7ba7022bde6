// The overlays on a fixed frame step: splash, toast, heart and top buttons,
// HUD, hints, software cursor, export, alarm and coffee windows.
#include "UiHarness.h"

#include "audio/AnalysisFrame.h"
#include "audio/SampleBuffer.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>

#include <memory>

namespace quor {
namespace {

using test::UiHarness;

int foregroundVertices() { return ImGui::GetForegroundDrawList()->VtxBuffer.Size; }
int backgroundVertices() { return ImGui::GetBackgroundDrawList()->VtxBuffer.Size; }

void run(UiHarness& h, float seconds, float dt = 0.05f) {
  for (float t = 0; t < seconds - 1e-4f; t += dt) h.frame(dt);
}

// Old enough and past the first seconds: no first-run hint.
void quiet(UiHarness& h) {
  h.settings.usage_seconds = 4000;
  h.setTime(100);
}

TEST(Splash, RunsTwoPointEightSecondsAndASkipJumpsToTwo) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  quiet(h);
  h.ui.splashTime = 0;
  run(h, 0.5f);
  EXPECT_NEAR(h.ui.splashTime, 0.5f, 1e-3f);
  EXPECT_GT(foregroundVertices(), 100);  // backdrop, glow, title
  run(h, 1.9f);
  EXPECT_NEAR(h.ui.splashTime, 2.4f, 1e-3f);
  run(h, 0.6f);
  EXPECT_FLOAT_EQ(h.ui.splashTime, -1);
  EXPECT_EQ(foregroundVertices(), 0);

  // A click in the first two seconds fades it out from 2 s.
  h.ui.splashTime = 0;
  run(h, 1.0f);
  h.mouse(ImVec2(600, 400));
  h.button(0, true);
  h.frame(0.05f);
  h.button(0, false);
  EXPECT_NEAR(h.ui.splashTime, 2.05f, 1e-3f);
  // After 2 s a click changes nothing; long frames count at most 0.05 s.
  h.button(0, true);
  h.frame(0.5f);
  h.button(0, false);
  EXPECT_NEAR(h.ui.splashTime, 2.1f, 1e-3f);
}

TEST(Toast, FadesOnlyInItsLastPointNineSeconds) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  quiet(h);
  h.ui.showToast("Hallo");
  run(h, 1.0f);
  ASSERT_NEAR(h.ui.toastTime, 2.0f, 1e-3f);
  // The text's vertices after its shadow carry the toast's alpha.
  const ImDrawList* list = ImGui::GetForegroundDrawList();
  ASSERT_GT(list->VtxBuffer.Size, 0);
  const ImU32 last = list->VtxBuffer[list->VtxBuffer.Size - 1].col;
  EXPECT_NEAR(static_cast<int>((last >> IM_COL32_A_SHIFT) & 0xFF), 230, 1);  // 0.9
  run(h, 1.6f);
  const ImU32 late = list->VtxBuffer[list->VtxBuffer.Size - 1].col;
  EXPECT_NEAR(static_cast<int>((late >> IM_COL32_A_SHIFT) & 0xFF), static_cast<int>(0.4f * 255 + 0.5f), 2);
}

TEST(TopButtons, HeartStaysInTheFirstFiveMinutesAndTheHudMovesTheRightGroup) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    UiHarness h(scale);
    ASSERT_TRUE(h.ok());
    quiet(h);
    h.setTime(10);
    h.context.idleSeconds = 1e6;  // hidden after 2.5 s
    run(h, 6.0f);
    EXPECT_FALSE(h.ui.uiVisible);
    EXPECT_NEAR(h.ui.heartAlpha, 0.55f, 1e-3f);
    EXPECT_LT(h.ui.topButtonsAlpha, 0.01f);
    h.setTime(300);
    run(h, 4.0f);
    EXPECT_LT(h.ui.heartAlpha, 0.01f);

    const float W = 1280;
    EXPECT_FLOAT_EQ(UiHarness::window("##gear")->Pos.x, W - 18 * scale - 40 * scale);
    EXPECT_FLOAT_EQ(UiHarness::window("##modes")->Pos.x, W - 18 * scale - 40 * scale - 50 * scale);
    h.settings.show_hud = true;
    h.frame();
    h.frame();
    EXPECT_FLOAT_EQ(h.ui.hudInset, 260 * scale);
    EXPECT_FLOAT_EQ(UiHarness::window("##gear")->Pos.x, W - 18 * scale - 40 * scale - 260 * scale);
    EXPECT_FLOAT_EQ(UiHarness::window("##heart")->Pos.x, 18 * scale);
  }
}

TEST(TopButtons, ResetViewOnlyWhileTheViewIsMoved) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  quiet(h);
  h.frame();
  h.frame();
  ImGuiWindow* reset = UiHarness::window("##resetview");
  EXPECT_TRUE(reset == nullptr || !reset->Active);
  h.view.targetZoom = 1.5f;
  h.frame();
  reset = UiHarness::window("##resetview");
  ASSERT_NE(reset, nullptr);
  EXPECT_TRUE(reset->Active);
  const ImVec2 c(reset->Pos.x + 20, reset->Pos.y + 20);
  h.click(c);
  EXPECT_FLOAT_EQ(h.view.targetZoom, 1);
}

TEST(Hints, FirstRunHintSourceStatesAndSilence) {
  auto source = std::make_unique<SampleBuffer>();
  AnalysisFrame frame;
  const struct {
    const char* name;
    double usage, time;
    int audioSource;
    SampleSourceState state;
    bool silent;
    int window;  // open: 1 settings, 2 mode menu, 3 music panel
    bool drawn;
  } cases[] = {
      {"first run", 100, 5, 0, SampleSourceState::Running, false, 0, true},
      {"used 30 minutes", 1800, 5, 0, SampleSourceState::Running, false, 0, false},
      {"after 9 s", 100, 9.5, 0, SampleSourceState::Running, false, 0, false},
      {"settings open", 100, 5, 0, SampleSourceState::Running, false, 1, false},
      {"mode menu open", 100, 5, 0, SampleSourceState::Running, false, 2, false},
      {"music panel open", 100, 5, 0, SampleSourceState::Running, false, 3, false},
      {"no system sound here", 4000, 100, 0, SampleSourceState::Unavailable, false, 0, true},
      {"no output device", 4000, 100, 0, SampleSourceState::Failed, false, 0, true},
      {"no output device, mode menu open", 4000, 100, 0, SampleSourceState::Failed, false, 2, false},
      {"silence, music panel open", 4000, 100, 0, SampleSourceState::Running, true, 3, false},
      {"demo signal: no device hint", 4000, 100, 1, SampleSourceState::Failed, false, 0, false},
      {"silence", 4000, 100, 0, SampleSourceState::Running, true, 0, true},
      {"demo signal: no silence hint", 4000, 100, 1, SampleSourceState::Running, true, 0, false},
      {"nothing to say", 4000, 100, 0, SampleSourceState::Running, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness h;
    ASSERT_TRUE(h.ok());
    h.settings.usage_seconds = c.usage;
    h.settings.audio_source = c.audioSource;
    h.ui.settingsOpen = c.window == 1;
    h.ui.modeMenuOpen = c.window == 2;
    h.ui.musicPanelOpen = c.window == 3;
    source->sourceState.store(c.state);
    frame.silence = c.silent;
    h.context.source = source.get();
    h.context.analysis = &frame;
    h.setTime(c.time);
    h.frame(0.2f);
    h.frame(0.2f);
    // Behind everything, and only while no window reaches down to it.
    EXPECT_EQ(backgroundVertices() > 0, c.drawn);
    EXPECT_EQ(foregroundVertices(), 0);
  }
}

// A standing hint needs its line to itself: below the round buttons at the
// top and within the width. At 320x180 the media bar leaves none.
TEST(Hints, OnlyWhereTheirLineIsFree) {
  const struct {
    ImVec2 display;
    float scale, reserve, width;
    bool free;
  } cases[] = {
      {{1280, 720}, 1, 110, 700, true},
      {{640, 360}, 1, 110, 560, true},
      {{320, 180}, 1, 110, 200, false},  // the line would lie over the top buttons
      {{640, 360}, 2, 220, 200, false},
      {{640, 360}, 1, 0, 620, false},     // wider than the display less its margins
      {{1280, 720}, 2, 220, 1200, true},
      {{200, 124}, 1, 0, 100, true},      // 124 - 44 = 80: the buttons' 18 + 44 and a margin of 18
      {{200, 123}, 1, 0, 100, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hintLineFree(c.display, c.scale, c.reserve, c.width), c.free)
        << c.display.x << "x" << c.display.y << " scale " << c.scale << " width " << c.width;

  // The party card at the bottom right, above the media bar (1280x720, a
  // reserve of 110): a hint across it waits; one beside or above it does not.
  {
    UiHarness fonts;
    ASSERT_TRUE(fonts.ok());
    fonts.frame(1.0f / 60, [] {
      const float lineTop = 720 - 44 - 110;
      const struct {
        float card[4];
        float width;
        bool free;
      } beside[] = {
          {{916, 300, 1254, 720 - 26 - 110}, 700, false},  // its left edge under the line's right end
          {{916, 300, 1254, 720 - 26 - 110}, 500, true},   // the shorter line ends before the card
          {{916, 300, 1254, lineTop - 1}, 700, true},      // the card ends above the line
          {{0, 0, 0, 0}, 700, true},                       // no card
      };
      for (const auto& c : beside)
        EXPECT_EQ(hintLineFree(ImVec2(1280, 720), 1, 110, c.width, c.card), c.free)
            << "card " << c.card[0] << "," << c.card[1] << " to " << c.card[2] << "," << c.card[3] << " width " << c.width;
    });
  }

  // The first-run hint at 320x180 with the media bar's reserve: not drawn.
  UiHarness h(1, ImVec2(320, 180));
  ASSERT_TRUE(h.ok());
  h.settings.usage_seconds = 100;
  h.ui.mediaBarReserve = 110;
  h.setTime(5);
  h.frame(0.2f);
  h.frame(0.2f);
  EXPECT_EQ(backgroundVertices(), 0);
}

// While the title card shows, the first-run hint, whose line runs through
// the card's lower lines, waits: it adds nothing to the picture then, at
// 1280x720 and at 640x360.
TEST(Hints, WaitWhileTheTitleCardLiesOnTheirLine) {
  for (ImVec2 display : {ImVec2(1280, 720), ImVec2(640, 360)}) {
    SCOPED_TRACE(display.x);
    auto picture = [&](double usage, bool card = true) {
      UiHarness h(1, display);
      EXPECT_TRUE(h.ok());
      h.settings.usage_seconds = usage;  // below 1800 s the first-run hint shows
      h.ui.mediaBarReserve = 110;
      h.setTime(3);
      h.frame(0.1f);  // what plays (nothing) is known: the card is not cut short
      if (card) {
        h.ui.titleCard.time = 0;
        h.ui.titleCard.duration = 8;
        h.ui.titleCard.info.title = "Café del Mar";
        h.ui.titleCard.info.artist = "Orchestra of the Long Evening";
        h.ui.titleCard.info.album = "Compilation Vol. 3";
      }
      for (int i = 0; i < 20; ++i) h.frame(0.1f);
      EXPECT_EQ(h.ui.titleCardRect[3] > h.ui.titleCardRect[1], card);
      return backgroundVertices();
    };
    const int withHintDue = picture(100);
    const int withoutHint = picture(4000);
    EXPECT_EQ(withHintDue, withoutHint);
    // Without the card the same hint is drawn there.
    EXPECT_GT(picture(100, false), picture(4000, false));
  }
}

TEST(Hints, SilenceHintRunsEightSecondsUntilSoundReturns) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  quiet(h);
  AnalysisFrame frame;
  frame.silence = true;
  h.context.analysis = &frame;
  run(h, 4.0f);
  EXPECT_NEAR(h.ui.silenceHintTime, 4.0f, 0.06f);
  run(h, 6.0f);
  EXPECT_GT(h.ui.silenceHintTime, 8.0f);
  EXPECT_EQ(backgroundVertices(), 0);
  frame.silence = false;
  h.frame();
  EXPECT_FLOAT_EQ(h.ui.silenceHintTime, -1);
}

TEST(Cursor, OnlyInFullscreenWithTheFocus) {
  const struct {
    bool fullscreen, focused, drawn;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const auto& c : cases) {
    UiHarness h;
    ASSERT_TRUE(h.ok());
    quiet(h);
    h.context.fullscreen = c.fullscreen;
    h.context.focused = c.focused;
    h.mouse(ImVec2(400, 300));
    h.frame();
    EXPECT_EQ(ImGui::GetMouseCursor() == ImGuiMouseCursor_None, c.drawn);
    EXPECT_EQ(foregroundVertices() > 0, c.drawn);
  }
}

TEST(ExportWindow, PreviewAndWindowSizes) {
  const struct {
    int w, h;
    float width;
  } cases[] = {{1080, 1920, 352}, {1920, 1080, 672}, {0, 0, 392}};
  for (const auto& c : cases) {
    UiHarness h(1, ImVec2(1600, 1000));
    ASSERT_TRUE(h.ok());
    quiet(h);
    h.context.exportProgress = 0.42f;
    h.context.exportWidth = c.w;
    h.context.exportHeight = c.h;
    h.frame();
    h.frame();
    ImGuiWindow* w = UiHarness::window("##export");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, c.width) << c.w << "x" << c.h;
  }
}

TEST(ExportWindow, CancelButton) {
  UiHarness h(1, ImVec2(1600, 1000));
  ASSERT_TRUE(h.ok());
  quiet(h);
  h.context.exportProgress = 0.5f;
  h.frame();
  h.frame();
  ImGuiWindow* w = UiHarness::window("##export");
  ASSERT_NE(w, nullptr);
  // The button is the last item, at the window's bottom left.
  const ImGuiStyle& st = ImGui::GetStyle();
  const ImVec2 at(w->Pos.x + st.WindowPadding.x + 10, w->Pos.y + w->Size.y - st.WindowPadding.y - 6);
  h.mouse(at);
  h.frame();
  h.button(0, true);
  h.frame();
  h.button(0, false);
  EXPECT_TRUE(h.frame().cancelExport);
  h.context.exportProgress = -1;
  h.frame();
  EXPECT_FALSE(UiHarness::window("##export")->Active);
}

// Clicks the n-th button (0-based) of the coffee toast's last line.
UiActions clickCoffeeButton(UiHarness& h, int n) {
  ImGuiWindow* w = UiHarness::window("##coffee-toast");
  const ImGuiStyle& st = ImGui::GetStyle();
  const char* labels[] = {"Kaffee ausgeben", "Später", "Nicht mehr fragen"};
  float x = w->Pos.x + st.WindowPadding.x;
  for (int i = 0; i < n; ++i) x += ImGui::CalcTextSize(labels[i]).x + 2 * st.FramePadding.x + st.ItemSpacing.x;
  const ImVec2 at(x + 8, w->Pos.y + w->Size.y - st.WindowPadding.y - 6);
  h.mouse(at);
  h.frame();
  h.button(0, true);
  h.frame();
  h.button(0, false);
  return h.frame();
}

TEST(CoffeeToast, StagesAndNeverAskAgain) {
  const struct {
    const char* name;
    double usage;
    int stage;
    bool fullscreen, settings, disabled, shown;
  } due[] = {
      {"two hours", 7200, 0, false, false, false, true},
      {"not yet", 7000, 0, false, false, false, false},
      {"second stage needs twelve hours", 7200, 1, false, false, false, false},
      {"twelve hours", 43200, 1, false, false, false, true},
      {"after both stages", 1e6, 2, false, false, false, false},
      {"fullscreen", 7200, 0, true, false, false, false},
      {"settings open", 7200, 0, false, true, false, false},
      {"never ask again", 7200, 0, false, false, true, false},
  };
  for (const auto& c : due) {
    SCOPED_TRACE(c.name);
    UiHarness h;
    ASSERT_TRUE(h.ok());
    h.setTime(100);
    h.settings.usage_seconds = c.usage;
    h.settings.donation_hint_stage = c.stage;
    h.settings.donation_hint_disabled = c.disabled;
    h.context.fullscreen = c.fullscreen;
    h.context.focused = true;
    h.ui.settingsOpen = c.settings;
    h.frame();
    EXPECT_EQ(h.ui.coffeeToastShown, c.shown);
  }

  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.setTime(100);
  h.settings.usage_seconds = 7200;
  h.context.focused = true;
  h.frame();
  h.frame();
  ASSERT_TRUE(h.ui.coffeeToastShown);
  h.context.idleSeconds = 50;  // once shown it stays
  h.frame();
  EXPECT_TRUE(h.ui.coffeeToastShown);
  h.context.idleSeconds = 0;
  clickCoffeeButton(h, 1);  // later
  EXPECT_FALSE(h.ui.coffeeToastShown);
  EXPECT_EQ(h.settings.donation_hint_stage, 1);
  EXPECT_FALSE(h.ui.settingsOpen);
  h.settings.usage_seconds = 43200;
  h.frame();
  h.frame();
  ASSERT_TRUE(h.ui.coffeeToastShown);
  clickCoffeeButton(h, 2);  // never ask again
  EXPECT_TRUE(h.settings.donation_hint_disabled);
  EXPECT_EQ(h.settings.donation_hint_stage, 2);
  EXPECT_FALSE(h.ui.coffeeToastShown);
}

TEST(CoffeeToast, BuyingOpensTheCoffeePage) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.setTime(100);
  h.settings.usage_seconds = 7200;
  h.context.focused = true;
  h.frame();
  h.frame();
  clickCoffeeButton(h, 0);
  EXPECT_TRUE(h.ui.settingsOpen);
  EXPECT_EQ(h.ui.settingsPage, SettingsPage::Coffee);
  EXPECT_EQ(h.settings.donation_hint_stage, 1);
}

TEST(AlarmToast, SnoozeAndStop) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  quiet(h);
  h.context.alarmRinging = true;
  h.frame();
  h.frame();
  ImGuiWindow* w = UiHarness::window("##alarm-toast");
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 340);
  EXPECT_NEAR(w->Pos.y, 0.18f * 720, 1);  // the library puts windows on whole pixels
  EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 640, 1);
  const ImGuiStyle& st = ImGui::GetStyle();
  h.mouse(ImVec2(w->Pos.x + st.WindowPadding.x + 8, w->Pos.y + w->Size.y - st.WindowPadding.y - 6));
  h.frame();
  h.button(0, true);
  h.frame();
  h.button(0, false);
  EXPECT_TRUE(h.frame().snoozeAlarm);
}

}  // namespace
}  // namespace quor
