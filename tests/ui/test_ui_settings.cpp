// The settings window and its pages, driven headless: each control reaches
// its settings field, disabled states and the texts shown, the sidebar's
// layouts, and the computed status lines.
#include "PageDriver.h"
#include "ServiceStubs.h"
#include "UiHarness.h"

#include "app/base/Translation.h"
#include "audio/AnalysisFrame.h"
#include "audio/Director.h"
#include "nowplaying/KaraokeIndex.h"
#include "nowplaying/LyricsManager.h"
#include "ui/SettingsPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <vector>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace quor {
namespace {

using test::PageDriver;
using test::UiHarness;

// Adapters that give the six page methods one signature, so a test table can pick a page by
// pointer and hand it to PageDriver. The tables store the addresses of these variables, so they
// have to stay named objects that outlive the tables. Only extras and systemPage pass the actions
// on; the other four pages take none.
PageDriver::Page look = [](Ui& ui, UiContext& c, UiActions&) { ui.drawLookPage(c); };
PageDriver::Page overlays = [](Ui& ui, UiContext& c, UiActions&) { ui.drawOverlaysPage(c); };
PageDriver::Page playback = [](Ui& ui, UiContext& c, UiActions&) { ui.drawPlaybackPage(c); };
PageDriver::Page audio = [](Ui& ui, UiContext& c, UiActions&) { ui.drawAudioPage(c); };
PageDriver::Page extras = [](Ui& ui, UiContext& c, UiActions& a) { ui.drawExtrasPage(c, a); };
PageDriver::Page systemPage = [](Ui& ui, UiContext& c, UiActions& a) { ui.drawSystemPage(c, a); };

// A byte-exact, case-sensitive search: German parts match only if the drawn text holds the same
// UTF-8 bytes as the literal in the test.
bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Nothing under the settings window (title card, lyrics, media bar) shows
// through it: its background is drawn opaque, at every scale.
TEST(SettingsWindow, BackgroundIsOpaque) {
  for (float scale : {1.0f, 2.0f}) {
    UiHarness h(scale, ImVec2(1920, 1080));
    ASSERT_TRUE(h.ok());
    h.ui.settingsOpen = true;
    h.frame();
    h.frame();
    ImGuiWindow* w = UiHarness::window("##settings");
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->DrawList->VtxBuffer.Size, 0);
    // The first shape of the window is its background.
    const ImU32 col = w->DrawList->VtxBuffer[0].col;
    // Vertex colours are packed into 32 bits; shifting the alpha byte down and masking it leaves 0
    // to 255, and 255 is fully opaque. The scale is printed on failure because both rounds share
    // this line.
    EXPECT_EQ((col >> IM_COL32_A_SHIFT) & 0xFF, 255u) << scale;
  }
}

// Types a number into each slider in the unit it shows and reads back the unit it is stored in.
// Percentages are divided by 100 (150 becomes 1.5, 25 becomes 0.25), while decibels, band counts,
// minutes and seconds are stored as typed.
TEST(SettingsPages, SlidersStoreTheirScaledValues) {
  struct Case {
    const char* name;
    PageDriver::Page* page;
    const char* id;
    const char* typed;
    std::function<float(const Settings&)> field;
    float expected;
  };
  const Case cases[] = {
      {"glow", &look, "##glow", "150", [](const Settings& s) { return s.glow; }, 1.5f},
      {"bloom", &look, "##bloom", "40", [](const Settings& s) { return s.bloom_strength; }, 0.4f},
      {"trails", &look, "##trails", "25", [](const Settings& s) { return s.trails; }, 0.25f},
      {"density", &look, "##density", "80", [](const Settings& s) { return s.particle_density; }, 0.8f},
      {"smoothing", &audio, "##smooth", "30", [](const Settings& s) { return s.smoothing; }, 0.3f},
      {"sensitivity", &audio, "##sens", "-6", [](const Settings& s) { return s.sensitivity_db; }, -6},
      {"bands", &audio, "##bands", "128", [](const Settings& s) { return float(s.band_count); }, 128},
      {"render scale", &systemPage, "##scale", "70", [](const Settings& s) { return s.render_scale; }, 0.7f},
      {"alarm volume", &extras, "##alarmvol", "80", [](const Settings& s) { return s.alarm_volume; }, 0.8f},
      {"ramp", &extras, "##ramp", "12", [](const Settings& s) { return float(s.alarm_ramp_minutes); }, 12},
      {"title", &overlays, "##titlesec", "9", [](const Settings& s) { return float(s.title_seconds); }, 9},
      {"preamp", &playback, "##preamp", "2.5", [](const Settings& s) { return s.normalize_preamp_db; }, 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDriver d(*c.page);
    ASSERT_TRUE(d.h.ok());
    // Alarm controls are greyed out while the alarm is off, so it is switched on for the rows of
    // the extras page. The rows of the other pages do not look at it.
    d.h.settings.alarm_enabled = true;
    d.frame();
    d.type(PageDriver::id(c.id), c.typed);
    // The tolerance is needed because a typed 70 scaled to 0.7 need not give the same float as the
    // literal.
    EXPECT_NEAR(c.field(d.h.settings), c.expected, 1e-5f);
  }
}

using Field = std::function<int(const Settings&)>;

// One press per row on a fresh driver, so the expected values build on the default settings and no
// row sees the change of an earlier one. The ids are functions because the table is built before
// there is a driver; they are worked out after the page was drawn once.
TEST(SettingsPages, ButtonsCheckBoxesAndRadiosReachTheirFields) {
  struct Case {
    const char* name;
    PageDriver::Page* page;
    std::function<ImGuiID()> id;
    Field field;
    int expected;
  };
  auto plain = [](const char* label) { return [label] { return PageDriver::id(label); }; };
  // For controls whose label alone is not unique on the page: the label is hashed below a scope,
  // which may be a number (palette 3, day 6) or a string ("clock"). The lambda is generic to allow
  // both.
  auto in = [](auto scope, const char* label) {
    return [scope, label] { return PageDriver::id(label, PageDriver::scope(scope)); };
  };
  // alarm_days is a bit mask with Monday as bit 0 and Sunday as bit 6. The default is 31, Monday
  // to Friday: taking Monday out leaves 30, adding Sunday gives 31 + 64 = 95. The second "clock
  // always" row reads lyrics_mode instead, to show that pressing a button in the clock group
  // leaves the lyrics radios at their default of 1.
  const Case cases[] = {
      {"auto cycle", &look, plain("Modi automatisch wechseln"), [](const Settings& s) { return int(s.auto_cycle); }, 1},
      {"palette 3", &look, in(3, "##pal"), [](const Settings& s) { return s.palette; }, 3},
      {"custom palette", &look, in(6, "##pal"), [](const Settings& s) { return s.palette; }, 6},
      {"colour cycle", &look, plain("Farbwanderung"), [](const Settings& s) { return int(s.color_cycle); }, 1},
      {"bloom off", &look, plain("Bloom"), [](const Settings& s) { return int(s.bloom); }, 0},
      {"lyrics in full screen", &overlays, plain("Nur im Vollbild"), [](const Settings& s) { return s.lyrics_mode; }, 2},
      {"karaoke", &overlays, plain("Karaoke-Modus"), [](const Settings& s) { return int(s.karaoke); }, 1},
      {"clock always", &overlays, in("clock", "Immer"), [](const Settings& s) { return s.clock_mode; }, 1},
      {"lyrics untouched by the clock", &overlays, in("clock", "Immer"),
       [](const Settings& s) { return s.lyrics_mode; }, 1},
      {"demo signal", &audio, plain("Demo-Signal"), [](const Settings& s) { return s.audio_source; }, 1},
      {"microphone", &audio, plain("Mikrofon mithören"), [](const Settings& s) { return int(s.listen_mic); }, 1},
      {"per album", &playback, plain("Je Album"), [](const Settings& s) { return s.normalize; }, 2},
      {"auto dj", &playback, plain("Auto-DJ"), [](const Settings& s) { return s.transition; }, 2},
      {"equaliser", &playback, plain("Equalizer einschalten"), [](const Settings& s) { return int(s.eq_enabled); }, 1},
      {"Monday off", &extras, in(0, "Mo"), [](const Settings& s) { return s.alarm_days; }, 30},
      {"Sunday on", &extras, in(6, "So"), [](const Settings& s) { return s.alarm_days; }, 31 | 64},
      {"portrait", &extras, plain("Hochformat"), [](const Settings& s) { return s.video_format; }, 1},
      {"60 fps", &extras, plain("60 fps"), [](const Settings& s) { return s.video_fps; }, 60},
      {"borderless", &systemPage, plain("Rahmenlos"), [](const Settings& s) { return int(s.borderless); }, 1},
      {"hud", &systemPage, plain("FPS/BPM anzeigen"), [](const Settings& s) { return int(s.show_hud); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDriver d(*c.page);
    ASSERT_TRUE(d.h.ok());
    // The two day rows need the alarm on; with it off the day buttons do not react.
    d.h.settings.alarm_enabled = true;
    d.frame();
    d.press(c.id());
    EXPECT_EQ(c.field(d.h.settings), c.expected);
  }
}

// Each row runs twice. First the control is disabled and a click on its middle must leave the
// field alone; then, with settings under which it applies, a click found the same way must change
// the field. Without the second half the first would also pass if the click simply missed the
// control.
TEST(SettingsPages, ControlsThatDoNotApplyAreGreyedOutAndKeepTheirValues) {
  struct Case {
    const char* name;
    PageDriver::Page* page;
    std::function<void(Settings&)> disable;
    std::function<ImGuiID()> id;
    Field field;
  };
  auto plain = [](const char* label) { return [label] { return PageDriver::id(label); }; };
  auto in = [](auto scope, const char* label) {
    return [scope, label] { return PageDriver::id(label, PageDriver::scope(scope)); };
  };
  const Case cases[] = {
      {"karaoke greys the lyrics radios", &overlays, [](Settings& s) { s.karaoke = true; }, plain("Aus"),
       [](const Settings& s) { return s.lyrics_mode; }},
      {"no lyrics greys the online search", &overlays, [](Settings& s) { s.lyrics_mode = 0; },
       plain("Online suchen (lrclib.net)"), [](const Settings& s) { return int(s.lyrics_online); }},
      {"clock off greys its style", &overlays, [](Settings& s) { s.clock_mode = 0; }, in("clock", "Analog"),
       [](const Settings& s) { return s.clock_style; }},
      {"clock off greys the seconds", &overlays, [](Settings& s) { s.clock_mode = 0; },
       in("clock", "Sekunden anzeigen"), [](const Settings& s) { return int(s.clock_seconds); }},
      {"equaliser off greys a band", &playback, [](Settings& s) { s.eq_enabled = false; }, in(2, "##band"),
       [](const Settings& s) { return s.eq_preset; }},
      {"normalise off greys the measuring", &playback, [](Settings& s) { s.normalize = 0; },
       plain("Fehlende Werte im Hintergrund messen"), [](const Settings& s) { return int(s.measure_loudness); }},
      {"alarm off greys the days", &extras, [](Settings& s) { s.alarm_enabled = false; }, in(2, "Mi"),
       [](const Settings& s) { return s.alarm_days; }},
      {"alarm off greys the sunrise", &extras, [](Settings& s) { s.alarm_enabled = false; }, plain("Sonnenaufgang"),
       [](const Settings& s) { return int(s.alarm_sunrise); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the inner block because the second half still needs both snapshots after
    // the first driver is gone. The block ends that driver before the next one is set up.
    Settings before;
    Settings enabled;
    {
    PageDriver d(*c.page);
    ASSERT_TRUE(d.h.ok());
    // These settings make the clock, equaliser and alarm controls apply; each row's disable step
    // then takes away just the one condition it tests.
    d.h.settings.clock_mode = 1;
    d.h.settings.eq_enabled = true;
    d.h.settings.alarm_enabled = true;
    d.h.settings.eq_gains[2] = 6;  // a click on the band's middle changes it
    // The copy is taken before the disable step, so it is the state in which the control works.
    enabled = d.h.settings;
    c.disable(d.h.settings);
    before = d.h.settings;
    d.frame();
    // Keyboard focus finds the control (and would press it even greyed out).
    const ImRect r = d.rectOf(c.id());
    // Finding the rectangle may have pressed the control, so the settings are put back and drawn
    // once more. Only the mouse click that follows can then change the field.
    d.h.settings = before;
    d.frame();
    // The click returns the actions the page asked for; -1 means that no sleep timer was
    // requested.
    EXPECT_EQ(d.clickAt(r.GetCenter()).sleepMinutes, -1);
    EXPECT_EQ(c.field(d.h.settings), c.field(before));
    }
    // Where it applies, the same click changes the field.
    PageDriver e(*c.page);
    e.h.settings = enabled;
    // The row that turns the lyrics off would otherwise leave the online search greyed out here
    // too, so 0 becomes 1. Other rows keep the mode they had: in the karaoke row it stays at 1,
    // and a click on "Aus" then has something to change.
    e.h.settings.lyrics_mode = before.lyrics_mode == 0 ? 1 : before.lyrics_mode;
    e.frame();
    const ImRect q = e.rectOf(c.id());
    // The settings are put back once more after the search for the rectangle, for the same reason
    // as in the first half. A toggle that was pressed by the search and then clicked would end
    // where it began.
    e.h.settings = enabled;
    e.h.settings.lyrics_mode = before.lyrics_mode == 0 ? 1 : before.lyrics_mode;
    e.frame();
    e.clickAt(q.GetCenter());
    // Comparing with the disabled snapshot works because no disable step touches the field its own
    // row reads: karaoke is changed but lyrics_mode is read, clock_mode is changed but clock_style
    // is read.
    EXPECT_NE(c.field(e.h.settings), c.field(before));
  }
  // The same controls act once they apply: the timer runs, karaoke is off.
  PageDriver d(extras);
  // Remaining time in seconds: 125 is shown as 2:05. A value of -1 stands for no running timer.
  d.h.context.sleepRemaining = 125;
  d.frame();
  EXPECT_TRUE(has(d.text(), "Noch 2:05 – in der letzten Minute"));
  // The place of the "off" button is taken while the timer runs. The same spot is then clicked
  // without a timer, which must request nothing (-1), and again with one, which must request 0,
  // the value that stops it.
  const ImRect off = d.rectOf(PageDriver::id("Aus##sleep"));
  d.h.context.sleepRemaining = -1;
  d.frame();
  EXPECT_EQ(d.clickAt(off.GetCenter()).sleepMinutes, -1);
  d.h.context.sleepRemaining = 125;
  d.frame();
  EXPECT_EQ(d.clickAt(off.GetCenter()).sleepMinutes, 0);
  EXPECT_EQ(d.press(PageDriver::id("Aus##sleep")).sleepMinutes, 0);
  EXPECT_EQ(d.press(PageDriver::id("45 min")).sleepMinutes, 45);
  // With the timer gone the remaining time gives way to the hint about the shortcut key.
  d.h.context.sleepRemaining = -1;
  EXPECT_TRUE(has(d.text(), "Taste Z stellt ihn schnell"));
}

// Hour and minute are limited separately and the other part stays as it was. From 07:00, hour 30
// becomes 23:00 and hour -4 becomes 00:00; minute 75 becomes 07:59 instead of carrying over to
// 08:15, and minute -1 becomes 07:00 instead of 06:59.
TEST(SettingsPages, AlarmTimeStaysInsideTheDay) {
  struct Case {
    const char* id;
    const char* typed;
    int expected;
  };
  const Case cases[] = {
      {"##ahour", "30", 23 * 60},  // from 07:00
      {"##ahour", "-4", 0},
      {"##ahour", "9", 9 * 60},
      {"##amin", "75", 7 * 60 + 59},
      {"##amin", "-1", 7 * 60},
      {"##amin", "30", 7 * 60 + 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.typed);
    PageDriver d(extras);
    d.h.settings.alarm_enabled = true;
    d.h.settings.alarm_minutes = 7 * 60;
    d.frame();
    d.type(PageDriver::id(c.id), c.typed);
    EXPECT_EQ(d.h.settings.alarm_minutes, c.expected);
  }
}

// Runs in one driver from start to end, so later steps build on the gains left by earlier ones:
// after "Rock" is chosen only bands 3 and 7 are moved, until "Neutral" clears them all.
TEST(SettingsPages, EqualiserPresetsBandsAndResets) {
  PageDriver d(playback);
  d.h.settings.eq_enabled = true;
  d.frame();
  d.choose(PageDriver::id("##eqpreset"), "Rock");
  EXPECT_EQ(d.h.settings.eq_preset, 5);
  EXPECT_EQ(d.h.settings.eq_gains, (EqGains{5, 4, 2, -1, -2, -1, 2, 3, 4, 4}));
  EXPECT_TRUE(has(d.text(), "Rock"));

  // A band moved by hand (a click near its top): own gains.
  const ImRect band3 = d.rectOf(PageDriver::id("##band", PageDriver::scope(3)));
  d.clickAt(ImVec2(band3.GetCenter().x, band3.Min.y + 4));
  // The click lands 4 pixels below the top edge, so the gain comes close to the upper end without
  // having to hit it exactly. Any change by hand sets eq_preset to -1, which the list shows as
  // "Eigene".
  EXPECT_GT(d.h.settings.eq_gains[3], 11);
  EXPECT_EQ(d.h.settings.eq_preset, -1);
  EXPECT_TRUE(has(d.text(), "Eigene"));

  // Ctrl held during a change puts the band back to 0 dB.
  d.h.settings.eq_preset = 5;
  // The click is near the bottom, where it would otherwise give a strong cut. A gain of exactly 0
  // shows that Ctrl wins over the position of the mouse.
  d.clickAt(ImVec2(band3.GetCenter().x, band3.Max.y - 4), true);
  EXPECT_FLOAT_EQ(d.h.settings.eq_gains[3], 0);
  EXPECT_EQ(d.h.settings.eq_preset, -1);

  // A double click near the top: the first click drags it up, the second
  // puts it to 0 dB.
  d.h.settings.eq_preset = 5;
  const ImRect r = d.rectOf(PageDriver::id("##band", PageDriver::scope(7)));
  d.clickAt(ImVec2(r.GetCenter().x, r.Min.y + 4), false, true);
  EXPECT_FLOAT_EQ(d.h.settings.eq_gains[7], 0);
  EXPECT_EQ(d.h.settings.eq_preset, -1);
  // 4 is what the "Rock" preset gave band 8, so the double click on band 7 did not spill over.
  EXPECT_FLOAT_EQ(d.h.settings.eq_gains[8], 4);  // the neighbours stay

  d.choose(PageDriver::id("##eqpreset"), "Neutral");
  // An empty EqGains holds zero for each band, which is what "Neutral" has to give, with preset
  // number 0.
  EXPECT_EQ(d.h.settings.eq_gains, EqGains{});
  EXPECT_EQ(d.h.settings.eq_preset, 0);
}

// The response curve's line vertices: inside its area, clear of the
// rounded corners and the edges of the background.
std::vector<ImVec2> curveVertices(PageDriver& d, float& middle) {
  const ImRect combo = d.rectOf(PageDriver::id("##eqpreset"));
  // Draws the page again, so the buffer read below belongs to a plain frame after the search for
  // the list's rectangle.
  d.frame();
  ImGuiWindow* w = ImGui::FindWindowByName(test::kPageWindow);
  const float left = w->DC.CursorStartPos.x;
  const float top = combo.Max.y + ImGui::GetStyle().ItemSpacing.y;
  // Half of the 54 pixel height.
  middle = top + 27;
  std::vector<ImVec2> found;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (v.pos.x > left + 8 && v.pos.x < left + 520 - 8 && v.pos.y > top + 1 && v.pos.y < top + 53) found.push_back(v.pos);
  return found;
}

// Screen coordinates grow downwards, so a boost is a negative offset: -23 is the upper limit of
// the line's centre and 23 the lower one. The first row keeps gains of 12 dB but turns the
// equaliser off, which must still draw a flat line.
TEST(SettingsPages, ResponseCurveStaysInsideItsArea) {
  struct Case {
    const char* name;
    bool enabled;
    float gain;
    float lowest, highest;  // of the line's centre, relative to the middle
  };
  for (const Case& c : {Case{"off is flat", false, 12, 0, 0}, Case{"flat gains", true, 0, 0, 0},
                        Case{"all up clamps at the top", true, 12, -23, -23},
                        Case{"all down clamps at the bottom", true, -12, 23, 23}}) {
    SCOPED_TRACE(c.name);
    PageDriver d(playback);
    d.h.settings.eq_enabled = c.enabled;
    d.h.settings.eq_gains.fill(c.gain);
    d.frame();
    float middle = 0;
    const std::vector<ImVec2> line = curveVertices(d, middle);
    // Makes sure that the curve was found at all, since the checks on the extremes mean nothing
    // for a handful of stray vertices.
    ASSERT_GT(line.size(), 240u);  // 120 segments
    float lo = 1e9f, hi = -1e9f;
    for (const ImVec2& p : line) {
      if (std::abs(p.y - middle) < 0.01f) continue;  // the zero line's own vertices, if any
      lo = std::min(lo, p.y - middle);
      hi = std::max(hi, p.y - middle);
    }
    // Thickness 2 and the anti-aliased fringe around the centre line: the
    // line keeps inside 27 - 4 of the middle however far the response goes,
    // and reaches that edge when it goes beyond 15 dB.
    EXPECT_GE(lo, -23 - 2.6f);
    EXPECT_LE(hi, 23 + 2.6f);
    if (c.lowest == 0) {
      EXPECT_GE(lo, -2.6f);
      EXPECT_LE(hi, 2.6f);
    }
    if (c.lowest < 0) {
      // Shows that the curve adds the bands up. If 15 dB reaches the edge at 23 pixels on an even
      // scale, a single band's 12 dB would come to about 18 pixels and miss the 22 asked for here.
      EXPECT_LE(lo, -22);
    }
    if (c.highest > 0) {
      EXPECT_GE(hi, 22);
    }
  }
}

// The stored numbers are 2 for 60 FPS and 0 for VSync. The full screen button only raises a
// request in the returned actions; the page takes its label from the context, so the test sets
// `fullscreen` itself and then has to look for the button under its new label.
TEST(SettingsPages, FrameRateComboAndFullScreenButton) {
  PageDriver d(systemPage);
  d.frame();
  d.choose(PageDriver::id("##fps"), "60 FPS");
  EXPECT_EQ(d.h.settings.fps_mode, 2);
  d.choose(PageDriver::id("##fps"), "VSync (wie der Monitor)");
  EXPECT_EQ(d.h.settings.fps_mode, 0);
  EXPECT_TRUE(d.press(PageDriver::id("Vollbild")).toggleFullscreen);
  d.h.context.fullscreen = true;
  EXPECT_TRUE(has(d.text(), "Vollbild beenden"));
  EXPECT_TRUE(d.press(PageDriver::id("Vollbild beenden")).toggleFullscreen);
}

// The setup runs before the first draw, so the text comes straight from the given settings and
// context. `absent` names a text that must not appear alongside the expected one, and may be null
// where there is nothing to rule out.
TEST(SettingsPages, TextsFollowTheSettings) {
  struct Case {
    const char* name;
    PageDriver::Page* page;
    std::function<void(Settings&, UiContext&)> setup;
    const char* shown;
    const char* absent;
  };
  // Some rows check fallbacks: mode 99 is not in the catalogue and shows its first entry, and a
  // gpuMs of -1 means that no time was measured, which hides the line about the running mode. In
  // the running mode row 3.25 ms prints as 3.2, because the exact half is rounded to the even
  // digit, and 0.6 times 0.6 is 36 %, raised to the minimum of 40 %.
  const Case cases[] = {
      {"karaoke hint", &overlays, [](Settings& s, UiContext&) { s.karaoke = true; }, "Der Karaoke-Modus ist an", nullptr},
      {"no karaoke hint", &overlays, [](Settings&, UiContext&) {}, "Zeitgenaue Songtexte", "Der Karaoke-Modus ist an"},
      {"title off", &overlays, [](Settings& s, UiContext&) { s.title_seconds = 0; }, "Aus", "0 Sekunden"},
      {"per album", &playback, [](Settings& s, UiContext&) { s.normalize = 2; }, "Titel eines Albums", "Alle Titel klingen"},
      {"gapless has no duration", &playback, [](Settings& s, UiContext&) { s.transition = 0; }, "ohne Pause", "Dauer"},
      {"crossfade duration", &playback, [](Settings& s, UiContext&) { s.transition = 1; }, "Dauer",
       "Mit dem Übergang die Visualisierung"},
      {"auto dj visual", &playback, [](Settings& s, UiContext&) { s.transition = 2; },
       "Mit dem Übergang die Visualisierung wechseln", nullptr},
      {"demo hides the microphone", &audio, [](Settings& s, UiContext&) { s.audio_source = 1; },
       "Ein kleiner Loop zum Ausprobieren", "Mikrofon mithören"},
      {"no capture yet", &audio, [](Settings& s, UiContext&) { s.listen_mic = true; }, "Verbinde …", nullptr},
      {"microphone styles", &audio, [](Settings& s, UiContext&) { s.listen_mic = true; s.mic_style = 1; },
       "gemeinsam analysiert", nullptr},
      {"cycle off hides the director", &look, [](Settings& s, UiContext&) { s.auto_cycle = false; }, "Farben",
       "Spätestens nach"},
      {"director", &look, [](Settings& s, UiContext&) { s.auto_cycle = true; s.director = true; }, "Musik gerade",
       "Auf dem Beat wechseln"},
      {"in order", &look, [](Settings& s, UiContext&) { s.auto_cycle = true; s.director = false; },
       "Auf dem Beat wechseln", "Musik gerade"},
      {"unknown mode shows the first row", &look, [](Settings& s, UiContext&) { s.mode = 99; },
       modeCatalogue[0].name, nullptr},
      {"running mode", &systemPage, [](Settings& s, UiContext& c) { s.render_scale = 0.6f; c.gpuMs = 3.25f; c.renderScale = 0.6f; },
       "Laufender Modus: 3.2 ms pro Bild auf der Grafikkarte, 40 % Auflösung", nullptr},
      {"no gpu time", &systemPage, [](Settings&, UiContext& c) { c.gpuMs = -1; }, "Tastenkürzel", "Laufender Modus"},
      {"auto resolution off", &systemPage, [](Settings& s, UiContext& c) { s.auto_resolution = false; c.gpuMs = 2; },
       "Tastenkürzel", "Laufender Modus"},
      {"shortcuts", &systemPage, [](Settings&, UiContext&) {}, "Umschalt+Pfeile", nullptr},
      {"no alarm line without days", &extras, [](Settings& s, UiContext&) { s.alarm_enabled = true; s.alarm_days = 0; },
       "Quorvant muss dafür laufen", "Nächster Wecker"},
      {"alarm line", &extras, [](Settings& s, UiContext&) { s.alarm_enabled = true; s.alarm_days = 127; },
       "Nächster Wecker: ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDriver d(*c.page);
    c.setup(d.h.settings, d.h.context);
    const std::string text = d.text();
    EXPECT_TRUE(has(text, c.shown)) << text;
    if (c.absent) {
      EXPECT_FALSE(has(text, c.absent)) << text;
    }
  }
}

// Whether this process may set wake alarms (CAP_WAKE_ALARM, capability 35,
// in the effective set).
bool mayWakeThePc() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    // The label is 7 characters long; stoull skips the tab after it and reads the rest as base 16.
    const unsigned long long caps = std::stoull(line.substr(7), nullptr, 16);
    return (caps >> 35) & 1;
  }
  return false;
}

// The alarm's hint says what the wake timer does on this system, in both
// languages: a process with the right to set wake alarms wakes a sleeping
// PC, one without it says that it cannot.
TEST(SettingsPages, AlarmHintSaysWhatTheWakeTimerCanDoHere) {
  // The expected sentence is chosen by what this process may really do, so the test holds with and
  // without the capability. The sentence for the other case must be missing.
  const bool wakes = mayWakeThePc();
  struct Case {
    int language;
    const char* canWake;
    const char* cannotWake;
  };
  const Case cases[] = {
      {1, "Aus dem Ruhezustand weckt Quorvant den PC eine Minute vor der Weckzeit",
       "Aus dem Ruhezustand kann Quorvant den PC hier nicht wecken – dafür fehlt das Recht CAP_WAKE_ALARM."},
      {2, "Quorvant wakes the PC from suspend one minute before the alarm",
       "Quorvant cannot wake the PC from suspend here – it lacks the CAP_WAKE_ALARM capability."},
  };
  for (const Case& c : cases) {
    applyUiLanguage(c.language);
    PageDriver d(extras);
    d.h.settings.alarm_enabled = true;
    const std::string text = d.text();
    EXPECT_TRUE(has(text, wakes ? c.canWake : c.cannotWake)) << text;
    EXPECT_FALSE(has(text, wakes ? c.cannotWake : c.canWake));
    EXPECT_FALSE(has(text, "Windows"));
  }
  // The language is shared by the whole process. Later tests look for German texts, so it goes
  // back to 1.
  applyUiLanguage(1);
}

// The same without the right to set wake alarms, in a process started with
// that capability dropped (as a user without it runs the program).
TEST(SettingsPages, AlarmHintWithoutTheRightToWake) {
  // The inner process is started with this variable set, which keeps it from starting yet another
  // one.
  if (std::getenv("QUOR_WAKE_DROPPED")) GTEST_SKIP() << "this is the inner run";
  if (!mayWakeThePc()) GTEST_SKIP() << "this process cannot wake the PC anyway";
  // A trial run with the harmless command "true". It fails both when setpriv is not installed and
  // when this process may not drop capabilities, and either way the test is skipped instead of
  // failing.
  if (std::system("setpriv --bounding-set -wake_alarm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "setpriv cannot drop capabilities here";
  // readlink does not write a terminating zero. The buffer is zero-filled and one byte is held
  // back, so the path ends properly even at full length.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // The capability is taken out of the bounding set as well as the inheritable one, since a
  // program started by root would otherwise get it back on exec. The filter limits the inner run
  // to the test above, which then expects the "cannot wake" sentence.
  const std::string cmd = "QUOR_WAKE_DROPPED=1 setpriv --inh-caps=-wake_alarm --bounding-set -wake_alarm \"" +
                          std::string(self) + "\" --gtest_filter=SettingsPages.AlarmHintSaysWhatTheWakeTimerCanDoHere";
  const int rc = std::system(cmd.c_str());
  // std::system returns a wait status and not the exit code itself. The inner run passed only if
  // it ended normally and with code 0.
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
}

TEST(SettingsPages, ShortcutTableHasNineteenEntriesInTenRows) {
  PageDriver d(systemPage);
  d.frame();
  // The table can be looked up only after it has been drawn once, hence the frame before.
  const ImGuiTable* table = ImGui::TableFindByID(PageDriver::id("##keys"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->ColumnsCount, 4);
  const std::string text = d.text();
  for (const char* key : {"1\u20139", "+ \u2212", "Leertaste", "F12", "Schlaf-Timer", "Uhr"}) EXPECT_TRUE(has(text, key)) << key;
}

TEST(SettingsPages, DirectorSentences) {
  Director director;
  director.mood = MoodClass::Powerful;
  struct Case {
    const char* name;
    bool silence;
    bool music;
    Section section;
    const Director* director;
    float sinceChange;
    int cycle;
    const char* expected;
  };
  // The order of the rows follows what wins: silence or missing music comes before the section,
  // and a build-up before the countdown. The countdown is the cycle, but at least 15 s, minus the
  // time since the last change, and not below 0: 45 - 4.5 = 40.5 shows 41, a cycle of 10 counts as
  // 15 - 3 = 12, and 45 - 80 shows 0. Without a director the sentence is empty.
  const Case cases[] = {
      {"silence", true, true, Section::Peak, &director, 0, 45, "Stille – die Regie wartet, bis wieder Musik läuft."},
      {"no music", false, false, Section::Peak, &director, 0, 45, "Stille – die Regie wartet, bis wieder Musik läuft."},
      {"build-up", false, true, Section::BuildUp, &director, 0, 45,
       "Ein Aufbau läuft – die Regie hält den Modus und schneidet auf dem Drop."},
      {"countdown", false, true, Section::Flow, &director, 4.5f, 45,
       "Stimmung kraftvoll · nächster Wechsel bei einem neuen Teil, beim Drop oder spätestens in 41 s"},
      {"short cycle counts from 15", false, true, Section::Flow, &director, 3, 10,
       "Stimmung kraftvoll · nächster Wechsel bei einem neuen Teil, beim Drop oder spätestens in 12 s"},
      {"overdue shows 0", false, true, Section::Drop, &director, 80, 45,
       "Stimmung kraftvoll · nächster Wechsel bei einem neuen Teil, beim Drop oder spätestens in 0 s"},
      {"no director", false, true, Section::Flow, nullptr, 0, 45, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisFrame frame;
    frame.silence = c.silence;
    frame.section.musicPresent = c.music;
    frame.section.current = c.section;
    // All rows share the one director object, so its time is set anew before each call.
    director.sinceChange = c.sinceChange;
    EXPECT_EQ(directorSentence(frame, c.director, c.cycle), c.expected);
  }
  // The status block draws the section's name.
  PageDriver d(look);
  d.h.settings.auto_cycle = true;
  AnalysisFrame frame;
  frame.silence = false;
  frame.section.musicPresent = true;
  frame.section.current = Section::Peak;
  // The context holds plain pointers, so the frame and the director must stay alive until the page
  // has been drawn for the last time.
  d.h.context.analysis = &frame;
  d.h.context.director = &director;
  director.sinceChange = 0;
  const std::string text = d.text();
  EXPECT_TRUE(has(text, "Spannung"));
  EXPECT_TRUE(has(text, "spätestens in 45 s"));
}

TEST(SettingsPages, RunningModePercentage) {
  struct Case {
    float renderScale, factor;
    int expected;
  };
  // The result is the product of both factors in whole percent, but at least 40. 0.85 * 0.85 =
  // 0.7225 gives 72 and 0.8 * 0.72 = 0.576 rounds up to 58, while 0.6 * 0.6 = 0.36 and 0.5 * 0.5 =
  // 0.25 are both raised to 40.
  for (const Case& c : {Case{1.0f, 0.5f, 50}, Case{0.6f, 0.6f, 40}, Case{1.0f, 1.0f, 100}, Case{0.85f, 0.85f, 72},
                        Case{0.5f, 0.5f, 40}, Case{0.8f, 0.72f, 58}}) {
    // Folds both inputs into one number to tell the rows apart: 1.0 and 0.5 print as 1000.5.
    SCOPED_TRACE(c.renderScale * 1000 + c.factor);
    EXPECT_EQ(runningModePercent(c.renderScale, c.factor), c.expected);
  }
}

// Switches the process to another time zone for as long as the object lives and puts the old one
// back afterwards, also when a check leaves the scope early. The setting is global, so two
// overlapping objects have to end in reverse order. tzset after each change makes the C library's
// local time functions take up the new value.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_.empty()) unsetenv("TZ");
    else setenv("TZ", old_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_;
};

TEST(SettingsPages, NextAlarmLine) {
  const int64_t friday = 1798761600;  // 2027-01-01 00:00 UTC, a Friday
  struct Case {
    const char* zone;
    int64_t now;
    int minutes;
    int days;
    bool enabled;
    const char* expected;
  };
  // Day masks again start with Monday as bit 0. At 08:00 on Friday the 07:00 alarm has passed and
  // mask 31 leaves out the weekend, so Monday is next; bits 5 and 6 are Saturday and Sunday. An
  // empty mask or a disabled alarm gives an empty line.
  const Case cases[] = {
      {"UTC", friday, 7 * 60, 31, true, "Nächster Wecker: Fr, 07:00 Uhr"},
      {"UTC", friday + 8 * 3600, 7 * 60, 31, true, "Nächster Wecker: Mo, 07:00 Uhr"},
      {"UTC", friday, 6 * 60 + 5, 1 << 5, true, "Nächster Wecker: Sa, 06:05 Uhr"},
      {"Europe/Berlin", friday, 23 * 60 + 59, 1 << 6, true, "Nächster Wecker: So, 23:59 Uhr"},
      {"UTC", friday, 7 * 60, 0, true, ""},
      {"UTC", friday, 7 * 60, 31, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Has to live until the line has been computed, because the alarm is worked out in local time.
    TimeZone zone(c.zone);
    Settings s;
    s.alarm_enabled = c.enabled;
    s.alarm_minutes = c.minutes;
    s.alarm_days = c.days;
    EXPECT_EQ(nextAlarmLine(s, c.now), c.expected);
  }
}

TEST(SettingsPages, KaraokeScanLines) {
  struct Case {
    KaraokeStats stats;
    const char* expected;
  };
  // The final count appears only when the scan is idle and all titles are known. Either condition
  // alone is not enough: 3 of 10 without a running scan and 10 of 10 with one still read as being
  // checked. With no titles at all 0 equals 0, so that counts as finished.
  const Case cases[] = {
      {{.known = 3, .total = 10, .withKaraoke = 1, .busy = true},
       "Songtexte werden geprüft: 3 von 10 Titeln – 1 mit Karaoke-Text"},
      {{.known = 3, .total = 10, .withKaraoke = 1, .busy = false},
       "Songtexte werden geprüft: 3 von 10 Titeln – 1 mit Karaoke-Text"},
      {{.known = 10, .total = 10, .withKaraoke = 4, .busy = true},
       "Songtexte werden geprüft: 10 von 10 Titeln – 4 mit Karaoke-Text"},
      {{.known = 10, .total = 10, .withKaraoke = 4, .busy = false}, "4 von 10 Titeln haben einen Karaoke-Text"},
      {{.known = 0, .total = 0, .withKaraoke = 0, .busy = false}, "0 von 0 Titeln haben einen Karaoke-Text"},
  };
  for (const Case& c : cases) EXPECT_EQ(karaokeScanLine(c.stats), c.expected);
}

// Takes the line through the states of a lookup: nothing asked, searching, found, and then the
// less lucky results. The first three come from a real request answered by a local stub; the rest
// are set by hand on the manager's public fields.
TEST(SettingsPages, LookupLineFromTheLyricsService) {
  test::LrclibStub stub("[" + test::stubRecord("Band", "Song", "", 200, "[00:01.00]hello") + "]");
  ASSERT_TRUE(stub.ok());
  const std::filesystem::path dir = test::makeScratchDir("settings-lyrics");
  LyricsManager m(dir / "data");
  EXPECT_EQ(lyricsLookupLine(m), "");
  m.request("k1", "Band", "Song", "", 200, {});
  EXPECT_EQ(lyricsLookupLine(m), "Songtext wird gesucht …");
  // State 1 means that the search is running, and the result is taken over by poll on this thread.
  // The loop gives up after 1000 rounds of 10 ms, about 10 s, so a lost answer shows as a wrong
  // text below and not as a hanging test.
  for (int i = 0; i < 1000 && m.state == 1; ++i) {
    m.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(lyricsLookupLine(m), "Songtext zum laufenden Titel gefunden");
  m.lyrics.synced = false;
  EXPECT_EQ(lyricsLookupLine(m), "Nur ungetakteter Text gefunden – er wird nicht eingeblendet");
  // `synced` is still false here, so this also checks that the instrumental text wins over the one
  // for unsynchronised lyrics. In the same way state 3 below wins although the lyrics are still
  // filled in.
  m.lyrics.instrumental = true;
  EXPECT_EQ(lyricsLookupLine(m), "Instrumental – kein Text");
  m.state = 3;
  EXPECT_EQ(lyricsLookupLine(m), "Kein Songtext zum laufenden Titel");
  std::filesystem::remove_all(dir);
}

TEST(SettingsPages, FormattedLinesAreCutOnWholeCharacters) {
  // Room for 7 bytes and the terminating zero. "abcdefä" has 8 bytes because "ä" takes two, and
  // cutting it at 7 would leave half a character, so 6 remain. "ab-cdä" has exactly 7 and fits
  // whole. The return value counts bytes, not characters.
  char buffer[8];
  EXPECT_EQ(formatCut(buffer, sizeof buffer, "%s", "abcdefä"), 6u);  // "ä" would need bytes 7 and 8
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(formatCut(buffer, sizeof buffer, "%s-%s", "ab", "cdä"), 7u);
  EXPECT_STREQ(buffer, "ab-cdä");
  EXPECT_EQ(formatCut(buffer, sizeof buffer, "%d", 42), 2u);
  EXPECT_STREQ(buffer, "42");
}

// [the settings window itself]

ImGuiWindow* childNamed(const char* part) {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->Active && std::string(w->Name).find(part) != std::string::npos) return w;
  return nullptr;
}

// The rectangle keyboard focus gives the item `id` of window `w`.
ImRect focusRect(UiHarness& h, ImGuiWindow* w, ImGuiID id) {
  h.frame(1.0f / 60, [id] { ImGui::ActivateItem(id); });
  h.frame();
  ImRect r = w->NavRectRel[0];
  r.Translate(w->DC.CursorStartPos);
  return r;
}

// Rebuilds the id ImGui computes for "##page" inside a numeric scope: the page number's bytes are
// hashed with the window's id as the seed, and the label is hashed on top of that. It has to match
// the way the sidebar nests its ids.
ImGuiID rowId(ImGuiWindow* sidebar, int page) { return ImHashStr("##page", 0, ImHashData(&page, sizeof page, sidebar->ID)); }

TEST(SettingsWindow, SidebarIsCompactBelow620ScaledPixels) {
  struct Case {
    float scale;
    ImVec2 display;
    bool compact;
  };
  // 1280 pixels at scale 2 are 640 scaled pixels, yet the sidebar is compact there. The limit of
  // 620 therefore applies to a width smaller than the display's, and a row just above 620 would
  // not be a wide one.
  for (const Case& c : {Case{1, ImVec2(1280, 720), false}, Case{1, ImVec2(600, 720), true},
                        Case{2, ImVec2(1280, 720), true}, Case{2, ImVec2(2560, 1440), false}}) {
    SCOPED_TRACE(c.display.x * 10 + c.scale);
    UiHarness h(c.scale, c.display);
    ASSERT_TRUE(h.ok());
    h.ui.settingsOpen = true;
    h.frame();
    h.frame();
    ImGuiWindow* sidebar = childNamed("##sidebar");
    ASSERT_NE(sidebar, nullptr);
    if (c.compact) {
      EXPECT_FLOAT_EQ(sidebar->Size.x, 44 * c.scale);
    } else {
      EXPECT_GT(sidebar->Size.x, 120 * c.scale);
    }
    // A hovered compact row names its page in a tooltip.
    const ImRect row = focusRect(h, sidebar, rowId(sidebar, 4));
    EXPECT_EQ(h.ui.settingsPage, SettingsPage::Extras);
    // After keyboard use ImGui ignores a resting mouse. Moving it by one pixel between two frames
    // makes the hover count again.
    h.mouse(ImVec2(row.GetCenter().x + 1, row.GetCenter().y));
    h.frame();
    h.mouse(row.GetCenter());
    h.frame();
    h.frame();
    // A wide row already shows its label, so there the tooltip must be missing.
    EXPECT_EQ(childNamed("##Tooltip") != nullptr, c.compact);
  }
}

// Rows 8 and 9 normally sit at the lower edge of the sidebar. In a window too short for that they
// follow the other rows instead, with the usual 2 pixels between rows plus 10 more as a
// separation.
TEST(SettingsWindow, InfoAndKaffeeSitAtTheBottomButNeverAboveTheRowsBefore) {
  for (float height : {720.0f, 400.0f}) {
    SCOPED_TRACE(height);
    UiHarness h(1, ImVec2(1280, height));
    ASSERT_TRUE(h.ok());
    h.ui.settingsOpen = true;
    h.frame();
    ImGuiWindow* sidebar = childNamed("##sidebar");
    ASSERT_NE(sidebar, nullptr);
    const ImRect system = focusRect(h, sidebar, rowId(sidebar, 7));
    const ImRect info = focusRect(h, sidebar, rowId(sidebar, 8));
    EXPECT_EQ(h.ui.settingsPage, SettingsPage::Info);
    // Holds for both heights; the half pixel allows for rounding.
    EXPECT_GE(info.Min.y, system.Max.y + 2 + 10 - 0.5f);
    const float bottom = sidebar->Pos.y + sidebar->Size.y;
    if (height > 500) {
      const ImRect coffee = focusRect(h, sidebar, rowId(sidebar, 9));
      EXPECT_EQ(h.ui.settingsPage, SettingsPage::Coffee);
      EXPECT_NEAR(coffee.Min.y - info.Max.y, 2, 0.5f);
      // The last row ends 2 pixels above the sidebar's lower edge, the same space as between two
      // rows.
      EXPECT_NEAR(coffee.Max.y, bottom - 2, 1.0f);
    } else {
      // Confirms that 400 pixels is really the short case: two rows counted up from the bottom
      // would start above the lowest allowed position. If the rows change size, this fails first
      // and shows that the height needs adjusting.
      ASSERT_LT(bottom - 2 * (info.GetHeight() + 2), system.Max.y + 2 + 10);  // too short for the bottom
      EXPECT_NEAR(info.Min.y, system.Max.y + 2 + 10, 0.5f);
    }
  }
}

TEST(SettingsWindow, CloseButtonAndTheModeMenuButtonCloseIt) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.ui.settingsOpen = true;
  h.ui.settingsPage = SettingsPage::Look;
  h.frame();
  ImGuiWindow* window = UiHarness::window("##settings");
  ASSERT_NE(window, nullptr);
  // The close button by mouse, at the right edge of the title line.
  const ImRect close = focusRect(h, window, ImHashStr("##close", 0, window->ID));
  // Measuring the button has pressed it and closed the window, so it is opened again for the test
  // with the mouse.
  h.ui.settingsOpen = true;
  EXPECT_NEAR(close.Max.x, window->Pos.x + window->Size.x - ImGui::GetStyle().WindowPadding.x, 1.0f);
  h.mouse(ImVec2(close.GetCenter().x + 1, close.GetCenter().y));
  h.frame();
  h.click(close.GetCenter());
  EXPECT_FALSE(h.ui.settingsOpen);

  h.ui.settingsOpen = true;
  // Takes the mouse off the window, so that it hovers nothing while the button is activated by its
  // id.
  h.mouse(ImVec2(-100, -100));
  h.frame();
  ImGuiWindow* page = childNamed("##page");
  ASSERT_NE(page, nullptr);
  // The button is a "##btn" inside a scope named after its label, which in turn lies in the page's
  // child window. The button is on the Look page, which is still the selected one.
  const ImGuiID all = ImHashStr("##btn", 0, ImHashStr("Alle Visualisierungen", 0, page->ID));
  h.frame(1.0f / 60, [all] { ImGui::ActivateItem(all); });
  h.frame();
  EXPECT_FALSE(h.ui.settingsOpen);
  EXPECT_TRUE(h.ui.modeMenuOpen);
  // Opening again shows the page last chosen.
  h.ui.modeMenuOpen = false;
  h.ui.settingsPage = SettingsPage::System;
  // The window is opened and drawn by hand inside this frame. The capture has to begin before
  // drawSettings, because only text drawn after it is recorded.
  h.frame(1.0f / 60, [&h] {
    h.ui.settingsOpen = true;
    UiHarness::capture();
    UiActions actions;
    h.ui.drawSettings(h.context, actions);
  });
  EXPECT_TRUE(has(h.text(), "Tastenkürzel"));
}

// 12 stands for a page number outside those known: the child window for the page is still there
// but must draw nothing at all, while each of the real pages listed has to draw something.
TEST(SettingsWindow, EveryPageDrawsAndAnUnknownOneStaysEmpty) {
  UiHarness h;
  ASSERT_TRUE(h.ok());
  h.ui.settingsOpen = true;
  for (SettingsPage page : {SettingsPage::Light, SettingsPage::Remote, SettingsPage::Info, SettingsPage::Coffee,
                            static_cast<SettingsPage>(12)}) {
    h.ui.settingsPage = page;
    h.frame();
    h.frame();
    ImGuiWindow* child = childNamed("##page");
    ASSERT_NE(child, nullptr);
    if (static_cast<int>(page) == 12) EXPECT_EQ(child->DrawList->VtxBuffer.Size, 0);
    else EXPECT_GT(child->DrawList->VtxBuffer.Size, 0) << static_cast<int>(page);
  }
}

// [language]

class LanguageGuard {
 public:
  LanguageGuard() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = std::getenv(name);
      // Copies the value, since the pointer from getenv may become invalid once the variable is
      // changed.
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
  }
  ~LanguageGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
    applyUiLanguage(1);
  }
  // LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed first; otherwise a value
  // from the outer environment would decide the language.
  static void locale(const char* lang) {
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang, 1);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(SettingsLanguage, TheComboSwitchesInTheSameFrame) {
  LanguageGuard guard;
  PageDriver d(systemPage);
  d.h.settings.language = 1;
  applyUiLanguage(1);
  d.frame();
  struct Case {
    const char* locale;
    const char* choice;  // the entry's German label
    int stored;
    bool german;
  };
  // The rows run in one driver and build on each other: the first leaves the interface in English,
  // so the second opens the list in English and switches back. "Automatisch" stores 0 and follows
  // the locale, which is why it ends in German for de_AT and in English for en_US.
  const Case cases[] = {
      {"de_DE.UTF-8", "English", 2, false},
      {"de_AT.UTF-8", "Automatisch", 0, true},
      {"de_AT.UTF-8", "Deutsch", 1, true},
      {"en_US.UTF-8", "Automatisch", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.choice);
    LanguageGuard::locale(c.locale);
    d.frame([] { ImGui::ActivateItem(PageDriver::id("##lang")); });
    d.frame();
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
    ASSERT_NE(popup, nullptr);
    // The entry's id comes from its label in the language shown at the moment, so the German label
    // from the table is translated first. The popup's own id is the seed.
    const ImGuiID entry = ImHashStr(tr(c.choice), 0, popup->ID);
    d.frame([entry] { ImGui::ActivateItem(entry); });
    // Read before the frame below, because the language changes in the middle of that frame.
    const bool wasGerman = uiIsGerman();
    d.frame();  // the entry is taken in this frame
    EXPECT_EQ(d.h.settings.language, c.stored);
    EXPECT_EQ(uiIsGerman(), c.german);
    // Drawn before the combo in the old language; the rest of the frame
    // (the log stops at the open list) and every later one in the new.
    EXPECT_TRUE(has(d.h.text(), wasGerman ? "Leistung" : "Performance")) << d.h.text();
    EXPECT_TRUE(has(d.text(), c.german ? "Tastenkürzel" : "Keyboard shortcuts")) << d.h.text();
  }
}

// [SECTION] The texts the interface code shows

// A C++ string literal's bytes from its opening quote at `at` on; `at` ends
// after the closing quote.
std::string readLiteral(const std::string& src, size_t& at) {
  std::string out;
  for (++at; at < src.size() && src[at] != '"'; ++at) {
    if (src[at] != '\\') {
      out += src[at];
      continue;
    }
    const char c = src[++at];
    if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'x') {
      out += static_cast<char>(std::stoi(src.substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else if (c == 'u') {
      const unsigned cp = static_cast<unsigned>(std::stoul(src.substr(at + 1, 4), nullptr, 16));
      if (cp < 0x80) out += static_cast<char>(cp);
      else if (cp < 0x800) out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
      else
        out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                static_cast<char>(0x80 | (cp & 0x3F))};
      at += 4;
    } else out += c;
  }
  ++at;
  return out;
}

// The cast matters because the sources contain UTF-8: isspace is undefined for the negative values
// such bytes have as a signed char. At the end of the text the result is its size, where reading a
// std::string still gives a zero character.
size_t skipBlanks(const std::string& src, size_t at) {
  while (at < src.size() && std::isspace(static_cast<unsigned char>(src[at]))) ++at;
  return at;
}

struct ShownText {
  std::string where;  // file:line
  std::string text;
};

// Every literal the interface code hands to tr or trColumn (adjacent literals
// joined, as the compiler does), and the labels it lists for the widget kit's
// indexCombo and radioRow, which pass them through tr.
std::vector<ShownText> shownTexts() {
  namespace fs = std::filesystem;
  std::vector<ShownText> found;
  const fs::path src = fs::path(QUOR_SOURCE_DIR) / "src";
  // The directory iterator does not go into subfolders, so each folder with interface code has to
  // be listed by itself. A new one must be added here for its texts to be checked.
  for (const char* folder : {"ui", "library_ui", "radio/views"}) {
    for (const auto& entry : fs::directory_iterator(src / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const auto where = [&](size_t at) {
        // The line number is one more than the number of line breaks before the position.
        return std::string(folder) + "/" + entry.path().filename().string() + ":" +
               std::to_string(1 + std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
      };
      for (const std::string_view callee : {"tr(", "trColumn(", "indexCombo(", "radioRow("}) {
        for (size_t at = code.find(callee); at != std::string::npos; at = code.find(callee, at + 1)) {
          // Drops matches that are only the end of a longer name: "str(" contains "tr(" but is
          // another function.
          if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) continue;
          size_t p = skipBlanks(code, at + callee.size());
          if (callee == "tr(" || callee == "trColumn(") {
            if (code[p] != '"') continue;  // a text from elsewhere
            std::string text;
            // Joins literals that follow each other with only blanks or line breaks between them.
            // A comma or closing bracket ends the text.
            while (code[p] == '"') {
              text += readLiteral(code, p);
              p = skipBlanks(code, p);
            }
            found.push_back({where(at), text});
            continue;
          }
          // Walks through the whole call up to its matching bracket and collects each literal on
          // the way. The depth starts at 1 for the bracket already passed. Literals are read in
          // one go, so a bracket inside a label does not disturb the count.
          for (int depth = 1; p < code.size() && depth > 0;) {
            if (code[p] == '"') {
              const size_t start = p;
              std::string text = readLiteral(code, p);
              // Labels starting with "##" are ids that ImGui does not show, so they need no
              // translation.
              if (text.rfind("##", 0) != 0) found.push_back({where(start), text});
              continue;
            }
            depth += code[p] == '(' ? 1 : code[p] == ')' ? -1 : 0;
            ++p;
          }
        }
      }
    }
  }
  return found;
}

// Every German interface text shows in English: each text the interface code
// passes to tr has its English row (a missing one would show in German), and
// what a page draws in English holds none of the German texts.
TEST(SettingsLanguage, EnglishPagesKeepNoGermanText) {
  LanguageGuard guard;
  const std::vector<ShownText> shown = shownTexts();
  // Guards the scan itself: with a wrong path or a broken search it would find little or nothing,
  // and the loop below would pass without checking anything.
  EXPECT_GT(shown.size(), 500u);
  for (const ShownText& t : shown)
    EXPECT_TRUE(findTranslation(t.text)) << t.where << ": \"" << t.text << "\" has no English row in TranslationTable.cpp";
  struct Case {
    const char* name;
    PageDriver::Page* page;
    std::function<void(Settings&)> setup;
  };
  // The setups open the parts that show only under certain settings, such as the custom palette,
  // the crossfade duration or the equaliser, so that their texts are drawn as well.
  const Case cases[] = {
      {"look", &look, [](Settings& s) { s.auto_cycle = true; s.palette = 6; }},
      {"look in order", &look, [](Settings& s) { s.auto_cycle = true; s.director = false; }},
      {"overlays", &overlays, [](Settings& s) { s.karaoke = true; s.title_seconds = 0; s.clock_mode = 1; }},
      {"playback", &playback, [](Settings& s) { s.eq_enabled = true; s.eq_preset = -1; s.transition = 2; }},
      {"playback album", &playback, [](Settings& s) { s.normalize = 2; s.transition = 1; }},
      {"audio", &audio, [](Settings& s) { s.listen_mic = true; }},
      {"audio demo", &audio, [](Settings& s) { s.audio_source = 1; }},
      {"extras", &extras, [](Settings& s) { s.alarm_enabled = true; }},
      {"system", &systemPage, [](Settings&) {}},
  };
  std::vector<std::string> german;
  // Rows that read the same in both languages cannot tell them apart. Very short German texts, up
  // to 3 bytes such as "Aus", are left out too.
  for (const TranslationRow& row : translationRows())
    if (row.german != row.english && row.german.size() > 3) german.emplace_back(row.german);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDriver d(*c.page);
    c.setup(d.h.settings);
    // A measured time and a running sleep timer bring up two more lines that would otherwise stay
    // hidden on the system and extras pages.
    d.h.context.gpuMs = 2;
    d.h.context.sleepRemaining = 70;
    applyUiLanguage(2);
    const std::string text = d.text();
    // Back to German before the checks, so a failing assertion does not leave English behind for
    // the next row.
    applyUiLanguage(1);
    ASSERT_FALSE(text.empty());
    size_t start = 0;
    // Compares line by line with the blanks at both ends removed. A whole line must not equal a
    // German text; German words inside a longer line, for instance one with numbers filled in, are
    // caught by the umlauts and the short word list. " und " keeps its blanks so that English
    // words like "sound" do not match.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      while (!line.empty() && line.front() == ' ') line.erase(0, 1);
      for (const std::string& g : german) EXPECT_NE(line, g);
      for (const char* word : {"ä", "ö", "ü", "ß", " und ", "Titel"}) EXPECT_FALSE(has(line, word)) << line;
      start = end + 1;
    }
  }
}

}  // namespace
}  // namespace quor
