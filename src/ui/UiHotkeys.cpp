// Keyboard shortcuts and the view's drag and zoom, the first two steps of
// every frame.
//
// [SECTION] Shortcuts
// [SECTION] View
#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "ui/ModeMenu.h"
#include "ui/Ui.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quor {

// [SECTION] Shortcuts

namespace {

// Without `repeat`, a held key counts once, on the frame it goes down. Callers that pass true also
// get the library's key repeat.
bool pressed(int key, bool repeat = false) { return ImGui::IsKeyPressed(key, repeat); }

int categoryOf(ModeId mode) { return modeCatalogue[modeRowOf(mode)].category; }

// The sleep timer's next step from the minutes left (negative: off).
int nextSleepMinutes(double secondsLeft) {
  // A ring driven by the time left, not by a stored step: off gives 15, and each press soon after
  // the last goes on to 30, 60, 90 and then 0 (off). With 40 minutes left, the press picks 90.
  if (secondsLeft < 0) return 15;
  const double m = secondsLeft / 60;
  if (m <= 15) return 30;
  if (m <= 30) return 60;
  if (m <= 60) return 90;
  return 0;
}

}  // namespace

void Ui::handleHotkeys(UiContext& context, UiActions& actions) {
  const ImGuiIO& io = ImGui::GetIO();
  // While a text field or another widget is in use, no shortcut may fire, or typing an "s" would
  // open the settings.
  if (io.WantTextInput || ImGui::IsAnyItemActive()) return;
  Settings& s = context.settings;

  if (pressed(GLFW_KEY_S) || pressed(GLFW_KEY_F1)) settingsOpen = !settingsOpen;
  if (pressed(GLFW_KEY_ESCAPE)) {
    // One press closes one thing, in this order; fullscreen is left only when none of the three is
    // open.
    if (libraryWindow.isOpen()) libraryWindow.setOpen(false);
    else if (modeMenuOpen) modeMenuOpen = false;
    else if (settingsOpen) settingsOpen = false;
    else if (context.fullscreen) actions.toggleFullscreen = true;
  }
  if (pressed(GLFW_KEY_F11)) actions.toggleFullscreen = true;
  if (ImGui::IsMouseDoubleClicked(0) && !io.WantCaptureMouse) actions.toggleFullscreen = true;
  if (pressed(GLFW_KEY_V)) modeMenuOpen = !modeMenuOpen;

  // Shift with the arrows moves in the loaded file or station instead of the mode.
  MediaController* media = context.media;
  // Without a controller this is None, so the arrows below fall through to changing the mode.
  const PlaybackKind loaded = media ? media->player.current.kind : PlaybackKind::None;
  const bool seekKeys = io.KeyShift && loaded != PlaybackKind::None;
  bool modeKey = false;
  if (seekKeys && loaded == PlaybackKind::File) {
    Player& p = media->player;
    if (pressed(GLFW_KEY_RIGHT, true)) p.seek(p.position() + 10);
    // Clamped at the start: from second 4 this seeks to 0, not to -6.
    if (pressed(GLFW_KEY_LEFT, true)) p.seek(std::max(p.position() - 10, 0.0));
  } else if (seekKeys && loaded == PlaybackKind::Radio) {
    Player& p = media->player;
    if (pressed(GLFW_KEY_RIGHT)) {
      // A step of 10 is taken only if it leaves more than 2 of delay; otherwise the press jumps to
      // live. From 30 behind: 20, 10, live.
      if (p.radioBehindLive() > 12) p.radioSeekBy(10);
      else p.radioGoLive();
    }
    if (pressed(GLFW_KEY_LEFT) && p.radioBuffered() > 1) p.radioSeekBy(-10);
  } else {
    // No repeat here, unlike seeking in a file: a held arrow moves one mode.
    if (pressed(GLFW_KEY_RIGHT)) {
      s.mode = nextModeId(s.mode);
      modeKey = true;
    }
    if (pressed(GLFW_KEY_LEFT)) {
      s.mode = previousModeId(s.mode);
      modeKey = true;
    }
  }
  // Outside the chain above, so Space changes the mode even where Shift and the arrows would seek.
  if (pressed(GLFW_KEY_SPACE)) {
    s.mode = nextModeId(s.mode);
    modeKey = true;
  }
  if (pressed(GLFW_KEY_DOWN)) {
    s.mode = adjacentCategoryMode(s.mode, +1);
    modeKey = true;
  }
  if (pressed(GLFW_KEY_UP)) {
    s.mode = adjacentCategoryMode(s.mode, -1);
    modeKey = true;
  }
  // The open menu follows a mode that moved into another category.
  if (modeKey && modeMenuCategory != -1 && categoryOf(s.mode) != modeMenuCategory) modeMenuCategory = -1;

  // The digits count within the category picked in the open menu, otherwise within that of the
  // current mode. This must follow the mode keys, which may have just cleared the menu's category
  // to -1.
  const int category = modeMenuOpen && modeMenuCategory != -1 ? modeMenuCategory : categoryOf(s.mode);
  const ModeRows rows = modesInCategory(category);
  for (int n = 1; n <= 9; ++n) {
    // A digit beyond the category's rows does nothing: with 4 rows, 4 takes rows[3] and 5 is
    // ignored.
    if (pressed(GLFW_KEY_0 + n) && n <= rows.count) s.mode = rows[n - 1].id;
  }

  if (pressed(GLFW_KEY_P)) s.palette = (s.palette + 1) % 7;
  if (pressed(GLFW_KEY_C)) s.color_cycle = !s.color_cycle;
  if (pressed(GLFW_KEY_H)) s.show_hud = !s.show_hud;
  if (pressed(GLFW_KEY_T)) s.always_on_top = !s.always_on_top;
  if (pressed(GLFW_KEY_Z)) {
    const int minutes = nextSleepMinutes(context.sleepRemaining);
    // 0 is a request too: it turns the timer off.
    actions.sleepMinutes = minutes;
    if (minutes == 0) {
      showToast(tr("Schlaf-Timer aus"));
    } else {
      char text[96];
      std::snprintf(text, sizeof text, tr("Schlaf-Timer: %d Minuten"), minutes);
      showToast(text);
    }
  }
  if (pressed(GLFW_KEY_Y)) {
    // Karaoke needs the lyrics, so the key only explains itself and leaves lyrics_mode alone.
    if (s.karaoke) {
      showToast(tr("Im Karaoke-Modus bleiben die Songtexte an"));
    } else {
      s.lyrics_mode = s.lyrics_mode == 0 ? 1 : 0;
      showToast(tr(s.lyrics_mode != 0 ? "Songtexte an" : "Songtexte aus"));
    }
  }
  if (pressed(GLFW_KEY_U)) {
    if (s.clock_mode != 0) {
      // Remembered so that the next press brings back the same clock mode.
      lastClockMode = s.clock_mode;
      s.clock_mode = 0;
    } else {
      s.clock_mode = lastClockMode;
    }
    showToast(tr(s.clock_mode != 0 ? "Uhr an" : "Uhr aus"));
  }
  if (pressed(GLFW_KEY_F12)) actions.takeScreenshot = true;

  // Everything above works without a controller; the keys below need one or belong to the music
  // interface.
  if (!media) return;
  if (pressed(GLFW_KEY_K)) media->togglePlay();
  if (pressed(GLFW_KEY_M)) musicPanelOpen = !musicPanelOpen;
  if (pressed(GLFW_KEY_L)) {
    libraryWindow.setOpen(!libraryWindow.isOpen());
    // Tested after the toggle: opening the library closes the panel and the menu, closing it
    // leaves them as they are.
    if (libraryWindow.isOpen()) {
      musicPanelOpen = false;
      modeMenuOpen = false;
    }
  }
  if (pressed(GLFW_KEY_PERIOD)) media->next();
  if (pressed(GLFW_KEY_COMMA)) media->previous();
  if (pressed(GLFW_KEY_EQUAL, true) || pressed(GLFW_KEY_KP_ADD, true)) {
    s.volume = std::min(s.volume + 0.05f, 1.0f);
    // Turning up also lifts the mute; turning down does not.
    s.muted = false;
  }
  if (pressed(GLFW_KEY_MINUS, true) || pressed(GLFW_KEY_KP_SUBTRACT, true)) s.volume = std::max(s.volume - 0.05f, 0.0f);
}

// [SECTION] View

void Ui::updateView(UiContext& context) {
  if (!context.view) return;
  View& v = *context.view;
  const ImGuiIO& io = ImGui::GetIO();
  const int mode = context.settings.mode;
  // A new mode starts from the neutral view at once: current and target values are both set, so
  // nothing glides over from the old mode.
  if (mode != lastViewMode) {
    lastViewMode = mode;
    v.yaw = v.pitch = v.targetYaw = v.targetPitch = 0;
    v.zoom = v.targetZoom = 1;
  }
  // Only the press has to land outside the interface; the drag then goes on across it until the
  // button is let go or a widget becomes active.
  if (ImGui::IsMouseClicked(0) && !io.WantCaptureMouse) viewDragging = true;
  if (!io.MouseDown[0] || ImGui::IsAnyItemActive()) viewDragging = false;
  if (viewDragging) {
    // A larger interface scale turns less per pixel: at scale 2, k is 0.003 and 100 pixels turn by
    // 0.3. The floor of 0.5 keeps a tiny scale from making k huge.
    const float k = 0.006f / std::max(0.5f, uiScale);
    v.targetYaw += k * io.MouseDelta.x;
    v.targetPitch = std::clamp(v.targetPitch + k * io.MouseDelta.y, -1.35f, 1.35f);
    if (io.MouseDelta.x != 0 || io.MouseDelta.y != 0) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
  }
  // The exponential makes zoom steps multiply, about 1.13 per wheel step, so one up and one down
  // cancel out within the limits.
  if (io.MouseWheel != 0 && !io.WantCaptureMouse)
    v.targetZoom = std::clamp(v.targetZoom * std::exp(0.12f * io.MouseWheel), 0.4f, 5.0f);
  // Repeats the guard of handleHotkeys, whose early return does not reach this method.
  const bool resetKey = !io.WantTextInput && !ImGui::IsAnyItemActive() && pressed(GLFW_KEY_R);
  if ((ImGui::IsMouseClicked(2) && !io.WantCaptureMouse) || resetKey) {
    // Only the targets are reset, so the view glides back instead of jumping.
    v.targetYaw = v.targetPitch = 0;
    v.targetZoom = 1;
  }
  // The share of the remaining way covered this frame, independent of the frame rate: about 0.15
  // at 60 frames a second, and two such steps equal one of 0.28 at 30. It stays below 1, so the
  // view never overshoots.
  const float f = 1 - std::exp(-10 * io.DeltaTime);
  v.yaw += f * (v.targetYaw - v.yaw);
  v.pitch += f * (v.targetPitch - v.pitch);
  v.zoom += f * (v.targetZoom - v.zoom);
}

}  // namespace quor
