// The keyboard shortcuts and the view control, driven through the library's
// key state as the GLFW backend fills it.
#include "UiHarness.h"

#include "audio/MediaController.h"
#include "audio/RadioFeed.h"
#include "AudioFixtures.h"
#include "ScratchDir.h"
#include "ui/ModeMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::UiHarness;

// Holds a key for the given time and then runs one more frame with it released, so that a later
// press of the same key counts as new. One second is far beyond ImGui's default repeat delay of
// roughly a quarter second, so a repeating key would fire several times.
void hold(UiHarness& h, int key, float seconds, float dt = 0.01f) {
  ImGui::GetIO().KeysDown[key] = true;
  for (float t = 0; t < seconds; t += dt) h.frame(dt);
  ImGui::GetIO().KeysDown[key] = false;
  h.frame(dt);
}

TEST(Hotkeys, TableOfPlainKeys) {
  // Each row presses one key in a fresh harness. Left and Right step through the catalogue and
  // wrap at its ends. Up and Down go to the first mode of the neighbouring category, so Up from
  // category 0 lands in category 7. Palettes run from 0 to 6.
  const struct {
    const char* name;
    int key;
    std::function<void(UiHarness&)> setup;
    std::function<void(UiHarness&, const UiActions&)> check;
  } rows[] = {
      {"S opens the settings", GLFW_KEY_S, {}, [](UiHarness& h, const UiActions&) { EXPECT_TRUE(h.ui.settingsOpen); }},
      {"F1 opens the settings", GLFW_KEY_F1, {}, [](UiHarness& h, const UiActions&) { EXPECT_TRUE(h.ui.settingsOpen); }},
      {"F11", GLFW_KEY_F11, {}, [](UiHarness&, const UiActions& a) { EXPECT_TRUE(a.toggleFullscreen); }},
      {"F12", GLFW_KEY_F12, {}, [](UiHarness&, const UiActions& a) { EXPECT_TRUE(a.takeScreenshot); }},
      {"V", GLFW_KEY_V, {}, [](UiHarness& h, const UiActions&) { EXPECT_TRUE(h.ui.modeMenuOpen); }},
      {"Right", GLFW_KEY_RIGHT, [](UiHarness& h) { h.settings.mode = modeCatalogue[3].id; },
       [](UiHarness& h, const UiActions&) { EXPECT_EQ(h.settings.mode, modeCatalogue[4].id); }},
      {"Left wraps", GLFW_KEY_LEFT, [](UiHarness& h) { h.settings.mode = modeCatalogue[0].id; },
       [](UiHarness& h, const UiActions&) { EXPECT_EQ(h.settings.mode, modeCatalogue[kModeCount - 1].id); }},
      {"Space", GLFW_KEY_SPACE, [](UiHarness& h) { h.settings.mode = modeCatalogue[kModeCount - 1].id; },
       [](UiHarness& h, const UiActions&) { EXPECT_EQ(h.settings.mode, modeCatalogue[0].id); }},
      {"Down", GLFW_KEY_DOWN, [](UiHarness& h) { h.settings.mode = modeCatalogue[0].id; },
       [](UiHarness& h, const UiActions&) { EXPECT_EQ(h.settings.mode, modesInCategory(1)[0].id); }},
      {"Up wraps", GLFW_KEY_UP, [](UiHarness& h) { h.settings.mode = modeCatalogue[0].id; },
       [](UiHarness& h, const UiActions&) { EXPECT_EQ(h.settings.mode, modesInCategory(7)[0].id); }},
      {"P wraps after six", GLFW_KEY_P, [](UiHarness& h) { h.settings.palette = 6; },
       [](UiHarness& h, const UiActions&) { EXPECT_EQ(h.settings.palette, 0); }},
      {"C", GLFW_KEY_C, {}, [](UiHarness& h, const UiActions&) { EXPECT_TRUE(h.settings.color_cycle); }},
      {"H", GLFW_KEY_H, {}, [](UiHarness& h, const UiActions&) { EXPECT_TRUE(h.settings.show_hud); }},
      {"T", GLFW_KEY_T, {}, [](UiHarness& h, const UiActions&) { EXPECT_TRUE(h.settings.always_on_top); }},
      {"M needs a media controller", GLFW_KEY_M, {}, [](UiHarness& h, const UiActions&) { EXPECT_FALSE(h.ui.musicPanelOpen); }},
      {"Escape in a window does nothing", GLFW_KEY_ESCAPE, {},
       [](UiHarness&, const UiActions& a) { EXPECT_FALSE(a.toggleFullscreen); }},
      {"Escape in fullscreen", GLFW_KEY_ESCAPE, [](UiHarness& h) { h.context.fullscreen = true; },
       [](UiHarness&, const UiActions& a) { EXPECT_TRUE(a.toggleFullscreen); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new harness for each row keeps toggles and open windows of one key from reaching the next.
    UiHarness h;
    ASSERT_TRUE(h.ok());
    h.frame();
    // An empty `{}` in the table becomes an empty function, and calling one throws, hence the test
    // before the call.
    if (row.setup) row.setup(h);
    // Lets the interface see the prepared state for one frame before the key arrives.
    h.frame();
    const UiActions a = h.press(row.key);
    row.check(h, a);
  }
}

TEST(Hotkeys, EscapeClosesOneThingAtATime) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  // Fullscreen is on from the start, so an Escape that skipped the open windows would show up as a
  // toggle in the first press.
  h.context.fullscreen = true;
  h.ui.libraryWindow.setOpen(true);
  h.ui.modeMenuOpen = true;
  h.ui.settingsOpen = true;
  h.frame();
  // The order is library, mode menu, settings and last fullscreen. Each press takes one step and
  // leaves the rest as it was.
  EXPECT_FALSE(h.press(GLFW_KEY_ESCAPE).toggleFullscreen);
  EXPECT_FALSE(h.ui.libraryWindow.isOpen());
  EXPECT_TRUE(h.ui.modeMenuOpen && h.ui.settingsOpen);
  h.press(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(h.ui.modeMenuOpen);
  EXPECT_TRUE(h.ui.settingsOpen);
  h.press(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(h.ui.settingsOpen);
  EXPECT_TRUE(h.press(GLFW_KEY_ESCAPE).toggleFullscreen);
}

TEST(Hotkeys, SleepTimerSteps) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.context.sleepRemaining = -1;
  // The steps end with 0, which switches the timer off after 90 minutes.
  for (int want : {15, 30, 60, 90, 0}) {
    const UiActions a = h.press(GLFW_KEY_Z);
    EXPECT_EQ(a.sleepMinutes, want);
    // The key only asks for a time. The test plays the frame loop's part and writes the remaining
    // seconds back, with -1 for no timer, because the next press picks its step from that value.
    h.context.sleepRemaining = want > 0 ? want * 60.0 : -1.0;  // the frame loop sets the timer
  }
  EXPECT_EQ(h.ui.toastText, "Schlaf-Timer aus");
  h.context.sleepRemaining = 14 * 60;  // 14 minutes left of 15
  // A timer with 14 minutes left still counts as being on the 15 minute step, so the next press
  // gives 30 and not 15 again.
  EXPECT_EQ(h.press(GLFW_KEY_Z).sleepMinutes, 30);
  EXPECT_EQ(h.ui.toastText, "Schlaf-Timer: 30 Minuten");
}

TEST(Hotkeys, LyricsAndClock) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.settings.karaoke = true;
  h.settings.lyrics_mode = 1;
  h.press(GLFW_KEY_Y);
  // Karaoke needs the lyrics, so the key changes nothing and only explains itself in a toast.
  EXPECT_EQ(h.settings.lyrics_mode, 1);
  EXPECT_EQ(h.ui.toastText, "Im Karaoke-Modus bleiben die Songtexte an");
  h.settings.karaoke = false;
  h.settings.lyrics_mode = 2;
  h.press(GLFW_KEY_Y);
  EXPECT_EQ(h.settings.lyrics_mode, 0);
  EXPECT_EQ(h.ui.toastText, "Songtexte aus");
  h.press(GLFW_KEY_Y);
  // Lyrics come back in mode 1 although they were switched off from mode 2. The clock further down
  // behaves differently and returns to the mode it had.
  EXPECT_EQ(h.settings.lyrics_mode, 1);
  EXPECT_EQ(h.ui.toastText, "Songtexte an");

  // The first U with the clock off since the start brings mode 1.
  h.settings.clock_mode = 0;
  h.press(GLFW_KEY_U);
  EXPECT_EQ(h.settings.clock_mode, 1);
  EXPECT_EQ(h.ui.toastText, "Uhr an");
  // Mode 2 is set directly, so the next press has to note it while switching off for the last
  // press to bring it back.
  h.settings.clock_mode = 2;
  h.press(GLFW_KEY_U);
  EXPECT_EQ(h.settings.clock_mode, 0);
  EXPECT_EQ(h.ui.toastText, "Uhr aus");
  h.press(GLFW_KEY_U);
  EXPECT_EQ(h.settings.clock_mode, 2);
}

TEST(Hotkeys, DigitsPickInTheShownCategory) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const ModeRows scifi = modesInCategory(7);
  // The checks rely on this count: row 2 must exist, and digit 9 must point past the end.
  ASSERT_EQ(scifi.count, 5);
  h.settings.mode = scifi[2].id;
  // There are only five rows, so 9 picks nothing and the mode stays.
  h.press(GLFW_KEY_9);
  EXPECT_EQ(h.settings.mode, scifi[2].id);
  h.press(GLFW_KEY_1);
  EXPECT_EQ(h.settings.mode, scifi[0].id);
  // With the menu open on another category, the digits pick there.
  h.ui.modeMenuOpen = true;
  // This frame sets the menu's category from the current mode, as the next test shows. The test
  // therefore chooses category 4 only afterwards, or the choice would be overwritten.
  h.frame();
  h.ui.modeMenuCategory = 4;
  h.press(GLFW_KEY_3);
  // Digits count from 1 and rows from 0, so key 3 picks row 2.
  EXPECT_EQ(h.settings.mode, modesInCategory(4)[2].id);
}

TEST(Hotkeys, TheOpenMenuFollowsTheModeIntoAnotherCategory) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const ModeRows scifi = modesInCategory(7);
  h.settings.mode = scifi[scifi.count - 1].id;  // the last row of the catalogue
  h.ui.modeMenuOpen = true;
  h.frame();
  EXPECT_EQ(h.ui.modeMenuCategory, 7);
  // Right wraps from the last row of the catalogue to the first, which also takes the menu from
  // category 7 to 0.
  h.press(GLFW_KEY_RIGHT);
  EXPECT_EQ(h.settings.mode, modeCatalogue[0].id);
  EXPECT_EQ(h.ui.modeMenuCategory, 0);
}

TEST(Hotkeys, RepeatsOnlyWhereTheKeySaysSo) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  // Without a media controller the volume keys do nothing.
  h.settings.volume = 0.5f;
  hold(h, GLFW_KEY_EQUAL, 1.0f);
  EXPECT_FLOAT_EQ(h.settings.volume, 0.5f);
  hold(h, GLFW_KEY_V, 1.0f);
  // A repeating V would open and close the menu in turn during that second.
  EXPECT_TRUE(h.ui.modeMenuOpen);  // toggled once
  const ModeId start = h.settings.mode;
  hold(h, GLFW_KEY_RIGHT, 1.0f);
  // Exactly one step from the start, however long the key was held.
  EXPECT_EQ(h.settings.mode, nextModeId(start));
}

TEST(Hotkeys, TypingIntoATextFieldIsNoShortcut) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  char buffer[32] = "";
  const auto field = [&] {
    ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoSavedSettings);
    // Asks for the focus only while no item is active, so the field isn't activated anew in every
    // frame.
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##text", buffer, sizeof buffer);
    ImGui::End();
  };
  // A focus request takes effect only after the frame that makes it, so a few frames pass before
  // the field reports that it wants text.
  for (int i = 0; i < 3; ++i) h.frame(1.0f / 60, field);
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  // A real keystroke arrives both as a key state and as a character. Both are supplied here: the
  // field must take the character, and the shortcut must ignore the key.
  ImGui::GetIO().KeysDown[GLFW_KEY_S] = true;
  h.type("s");
  h.frame(1.0f / 60, field);
  ImGui::GetIO().KeysDown[GLFW_KEY_S] = false;
  h.frame(1.0f / 60, field);
  EXPECT_STREQ(buffer, "s");
  EXPECT_FALSE(h.ui.settingsOpen);
}

TEST(View, DragWheelClampsAndRest) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  View& v = h.view;
  h.mouse(ImVec2(640, 360));
  h.frame();
  h.button(0, true);
  // 60 steps add up to 600 pixels to the right and 1200 down.
  for (int i = 1; i <= 60; ++i) {
    h.mouse(ImVec2(640 + 10.0f * i, 360 + 20.0f * i));
    h.frame();
  }
  h.button(0, false);
  h.frame();
  // Yaw has no limit in this range: 600 pixels at 0.006 each give 3.6. Pitch stops at 1.35
  // instead.
  EXPECT_NEAR(v.targetYaw, 0.006f * 600, 1e-3f);
  EXPECT_FLOAT_EQ(v.targetPitch, 1.35f);
  EXPECT_GT(v.yaw, 0);
  EXPECT_LE(v.pitch, 1.35f);
  for (int i = 0; i < 40; ++i) {
    // ImGui resets the wheel after each frame, so it is set again for every one.
    ImGui::GetIO().MouseWheel = 1;
    h.frame();
  }
  EXPECT_FLOAT_EQ(v.targetZoom, 5.0f);
  // More turns than on the way up, because they have to cross the whole range from 5 down to 0.4.
  for (int i = 0; i < 80; ++i) {
    ImGui::GetIO().MouseWheel = -1;
    h.frame();
  }
  EXPECT_FLOAT_EQ(v.targetZoom, 0.4f);
  // R puts the targets at rest; a mode change the whole view at once.
  h.press(GLFW_KEY_R);
  EXPECT_FLOAT_EQ(v.targetYaw, 0);
  EXPECT_FLOAT_EQ(v.targetZoom, 1);
  // Moves both the shown value and its target away from rest. A mode change that reset only the
  // target would leave `yaw` still easing back after one frame.
  v.targetYaw = v.yaw = 1;
  h.settings.mode = nextModeId(h.settings.mode);
  h.frame();
  EXPECT_FLOAT_EQ(v.yaw, 0);
  EXPECT_FLOAT_EQ(v.zoom, 1);
  EXPECT_FLOAT_EQ(v.targetYaw, 0);
}

TEST(View, ADragThatStartsOnAWindowDoesNotTurnTheView) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  const auto window = [] {
    ImGui::SetNextWindowPos(ImVec2(300, 300));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    // Without NoMove the window would travel along with the drag, and the pointer would never
    // leave it.
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
    ImGui::End();
  };
  h.mouse(ImVec2(400, 400));
  // ImGui finds the hovered window from those it already knows, so the window must exist for a
  // frame before the button goes down.
  h.frame(1.0f / 60, window);
  h.button(0, true);
  // The pointer ends at x 800, outside the window that spans 300 to 600. What counts is where the
  // button went down, not where the pointer is now.
  for (int i = 1; i <= 20; ++i) {
    h.mouse(ImVec2(400 + 20.0f * i, 400));
    h.frame(1.0f / 60, window);
  }
  h.button(0, false);
  h.frame(1.0f / 60, window);
  EXPECT_FLOAT_EQ(h.view.targetYaw, 0);
}

TEST(View, DoubleClickOnThePictureTogglesFullscreen) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.mouse(ImVec2(640, 500));
  h.frame();
  bool toggled = false;
  for (int i = 0; i < 2; ++i) {
    h.button(0, true);
    // The frame call stands left of the `||` so that it runs even when `toggled` is already true.
    toggled = h.frame().toggleFullscreen || toggled;
    h.button(0, false);
    toggled = h.frame().toggleFullscreen || toggled;
  }
  EXPECT_TRUE(toggled);
}

// [SECTION] With a media controller

// A station whose distance from the live edge the test chooses.
struct LagFeed : RadioFeed {
  std::atomic<double> baseline{0.0};
  SineSource pcmSource{48000, 2, 440.0, 0.0f};
  double lagSeconds = 5;
  uint64_t seekedTo = 0;
  bool seeked = false;
  // At 16000 bytes per second this is 10 s of audio already played, all of it still held since the
  // first position is 0.
  static constexpr uint64_t kPlayed = 160000;
  // Buffering after a jump, as a real stream is, so that nothing notes a
  // new lag before the stream plays again.
  RadioStreamState state() const override { return seeked ? RadioStreamState::Buffering : RadioStreamState::Playing; }
  bool takeUnderrun() override { return false; }
  std::string errorText() const override { return {}; }
  std::string stationName() const override { return "Lag"; }
  double bytesPerSecond() const override { return 16000.0; }
  std::atomic<double>& liveLagBaseline() override { return baseline; }
  DataSource& dataSource() override { return pcmSource; }
  double bufferedSeconds() const override { return 5.0; }
  uint64_t playedBytePosition() const override { return kPlayed; }
  uint64_t firstPosition() const override { return 0; }
  // The live edge lies the chosen lag ahead of playback: 5 s put it at 240000, 20 s at 480000.
  uint64_t endPosition() const override { return kPlayed + static_cast<uint64_t>(lagSeconds * 16000); }
  // Only records the target. The played position stays at 160000, so each jump in a test is
  // computed from the same place.
  void seekToByte(uint64_t position) override {
    seekedTo = position;
    seeked = true;
  }
  RadioSongSnapshot songSnapshot() const override { return {}; }
  int64_t playedFrames() const override { return 0; }
  std::string titleAt(int64_t) override { return "Band - Titel"; }
};

struct MediaRig {
  fs::path dir = test::makeScratchDir("ui-hotkeys");
  // Not owned. The factory sets it, and it is valid only as long as the controller keeps the feed.
  LagFeed* feed = nullptr;
  std::unique_ptr<MediaController> media;
  MediaRig() {
    MediaControllerOptions o;
    o.player.openDevice = false;
    o.mediaSession = false;
    // The function keeps `this`, so the rig must stay at its address for as long as the controller
    // can open a station.
    o.player.radioFactory = [this](const std::string&) {
      auto f = std::make_unique<LagFeed>();
      // The pointer is taken before the return hands the ownership over.
      feed = f.get();
      return f;
    };
    media = std::make_unique<MediaController>(dir / "data", std::move(o));
  }
  ~MediaRig() {
    // Members are destroyed only after this body has run, so the controller is released by hand
    // before the folder it works in is deleted.
    media.reset();
    // With an error code `remove_all` reports a failed removal instead of throwing, and an
    // exception leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TEST(HotkeysWithMedia, ShiftArrowsOnAStation) {
  // One lag on each side of the point where a 10 s step forward becomes a jump to the live edge.
  for (double lag : {5.0, 20.0}) {
    SCOPED_TRACE(lag);
    // Declared before the harness and therefore destroyed after it, since the harness holds a bare
    // pointer to the controller.
    MediaRig rig;
    UiHarness h;
    ASSERT_TRUE(h.ok());
    h.context.media = rig.media.get();
    Station station;
    station.name = "Lag";
    station.url = "http://127.0.0.1:9/lag";
    rig.media->playStation(station);
    rig.media->update();
    // The feed exists only once the controller has called the factory, so its lag can't be set any
    // earlier.
    ASSERT_NE(rig.feed, nullptr);
    rig.feed->lagSeconds = lag;
    const ModeId mode = h.settings.mode;
    h.press(GLFW_KEY_RIGHT, true);
    EXPECT_EQ(h.settings.mode, mode);  // the mode stays
    ASSERT_TRUE(rig.feed->seeked);
    if (lag > 12) {
      // 160000 + 160000 is 320000, still short of the live edge at 480000, so the noted lag stays
      // untouched.
      EXPECT_EQ(rig.feed->seekedTo, LagFeed::kPlayed + 10 * 16000);  // 10 s forward
      EXPECT_EQ(rig.feed->baseline.load(), 0.0);
    } else {
      EXPECT_EQ(rig.feed->seekedTo, rig.feed->endPosition());  // to live (the stream keeps its margin)
      EXPECT_EQ(rig.feed->baseline.load(), -1.0);             // the noted lag is forgotten
    }
    // Puts the feed back to playing and makes sure that the next check sees a new jump.
    rig.feed->seeked = false;
    h.press(GLFW_KEY_LEFT, true);  // 10 s of older audio are held
    ASSERT_TRUE(rig.feed->seeked);
    // 160000 less 10 s at 16000 is exactly 0, the oldest position held.
    EXPECT_EQ(rig.feed->seekedTo, 0u);
  }
}

TEST(HotkeysWithMedia, ShiftArrowsWithNothingLoadedChangeTheMode) {
  MediaRig rig;
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.context.media = rig.media.get();
  const ModeId mode = h.settings.mode;
  // With nothing to seek in, Shift makes no difference and the arrow steps the mode as usual.
  h.press(GLFW_KEY_RIGHT, true);
  EXPECT_EQ(h.settings.mode, nextModeId(mode));
}

TEST(HotkeysWithMedia, ShiftArrowsSeekInAFile) {
  MediaRig rig;
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.context.media = rig.media.get();
  // 40 s leave room for the 10 s step without reaching the end.
  const fs::path file = test::longAudioFixture(".wav", 40);
  ASSERT_EQ(rig.media->enqueuePaths({file}), 1u);
  rig.media->playIndex(0);
  ASSERT_EQ(rig.media->player.current.kind, PlaybackKind::File);
  const ModeId mode = h.settings.mode;
  h.press(GLFW_KEY_RIGHT, true);
  // The test pumps the decoder itself before it reads the position, as no output device is open.
  rig.media->player.pumpDecoder();
  EXPECT_EQ(h.settings.mode, mode);
  EXPECT_NEAR(rig.media->player.position(), 10.0, 0.5);
  h.press(GLFW_KEY_LEFT, true);
  // Two steps back from 10 s would give -10 s, so the second shows that the position stops at the
  // start.
  h.press(GLFW_KEY_LEFT, true);
  rig.media->player.pumpDecoder();
  EXPECT_NEAR(rig.media->player.position(), 0.0, 0.5);
}

TEST(HotkeysWithMedia, VolumePanelAndLibrary) {
  MediaRig rig;
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.context.media = rig.media.get();
  h.settings.volume = 1.0f;
  h.settings.muted = true;
  // The volume is already at its top and stays there, but the key still lifts the mute.
  h.press(GLFW_KEY_EQUAL);
  EXPECT_FLOAT_EQ(h.settings.volume, 1.0f);
  EXPECT_FALSE(h.settings.muted);
  h.settings.volume = 0.02f;
  // A step down from 0.02 would go below zero and is held at 0.
  h.press(GLFW_KEY_KP_SUBTRACT);
  EXPECT_FLOAT_EQ(h.settings.volume, 0.0f);
  h.settings.volume = 0.5f;
  hold(h, GLFW_KEY_KP_ADD, 0.6f);  // repeats
  // The volume must rise by more than 0.1 within 0.6 s of holding, unlike the mode keys, which act
  // once per press.
  EXPECT_GT(h.settings.volume, 0.6f);

  h.press(GLFW_KEY_M);
  EXPECT_TRUE(h.ui.musicPanelOpen);
  // Opened by hand so that L finds two panels to close. The second L then closes the library
  // itself.
  h.ui.modeMenuOpen = true;
  h.press(GLFW_KEY_L);
  EXPECT_TRUE(h.ui.libraryWindow.isOpen());
  EXPECT_FALSE(h.ui.musicPanelOpen);
  EXPECT_FALSE(h.ui.modeMenuOpen);
  h.press(GLFW_KEY_L);
  EXPECT_FALSE(h.ui.libraryWindow.isOpen());
}

}  // namespace
}  // namespace quor
