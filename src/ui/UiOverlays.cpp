// The small elements around the picture: top buttons, HUD, hints and the
// toast, splash, software cursor, and the export, alarm and coffee windows.
//
// [SECTION] Drawing helpers
// [SECTION] Top buttons
// [SECTION] HUD
// [SECTION] Hints and toast
// [SECTION] Splash
// [SECTION] Software cursor
// [SECTION] Export, alarm and coffee windows
#include "app/base/Translation.h"
#include "app/base/Version.h"
#include "audio/AnalysisFrame.h"
#include "audio/SampleBuffer.h"
#include "ui/Icons.h"
#include "ui/Ui.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace quor {

namespace {


// [SECTION] Drawing helpers

float glide(float value, float target, float rise, float fall, float dt) {
  // Moves the share 1 - exp(-dt / tau) of the remaining way, so the pace does not depend on the
  // frame rate. With tau 0.06 a dt of 0.06 covers about 63 %. The floor of 0.001 keeps a zero time
  // constant from dividing by zero.
  const float tau = target > value ? rise : fall;
  return value + (1 - std::exp(-dt / std::max(0.001f, tau))) * (target - value);
}

// Cubic ease that starts fast and settles: 0.5 gives 1 - 0.125 = 0.875. The clamp lets drawSplash
// pass times before an element's start or after its end, which yield 0 and 1.
float easeOut(float x) {
  const float c = std::clamp(x, 0.0f, 1.0f);
  return 1 - (1 - c) * (1 - c) * (1 - c);
}

// The export, alarm and coffee windows place themselves anew in each frame, so nothing is moved by
// hand or saved. They mask AlwaysAutoResize out again because they set their own width.
constexpr ImGuiWindowFlags kPlacedWindow = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                           ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_AlwaysAutoResize;

// Widened to pointer size first, so that the cast to ImTextureID does not go between types of
// different sizes.
ImTextureID textureId(uint32_t name) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(name)); }

}  // namespace

// One line centred on the display with a one-pixel shadow.
void drawCenteredText(ImDrawList* list, const char* text, float y, const ImVec4& color, float alpha) {
  if (alpha <= 0.01f) return;
  const float width = std::ceil(ImGui::CalcTextSize(text).x);
  const float x = (ImGui::GetIO().DisplaySize.x - width) / 2;
  list->AddText(ImVec2(x + 1, y + 1), IM_COL32(0, 0, 0, 160), text);
  // Three opacities multiply: the caller's fade, the colour's own and ImGui's global one. A fade
  // of 0.8 under a global alpha of 0.5 draws an opaque colour at 0.4.
  const float a = alpha * color.w * ImGui::GetStyle().Alpha;
  if (a > 0) list->AddText(ImVec2(x, y), packColor(color, a), text);
}

// One HUD row's bar: a faint track and a gradient fill up to the value.
void drawMeterBar(ImDrawList* list, float x0, float x1, float yMid, float value, float halfHeight, float alpha) {
  list->AddRectFilled(ImVec2(x0, yMid - halfHeight), ImVec2(x1, yMid + halfHeight), styleColor(palette::accent, 0.16f * alpha),
                      halfHeight);
  // The clamp keeps values above 1 inside the track. For 0 or less the fill has no width and only
  // the track stays.
  const float xv = x0 + (x1 - x0) * std::clamp(value, 0.0f, 1.0f);
  if (xv <= x0) return;
  const ImU32 left = styleColor(palette::accent, 0.75f * alpha);
  const ImU32 right = styleColor(ImVec4(0.75f, 0.88f, 1.0f, 1), alpha);
  // The corner colours run clockwise from the upper left, so left, right, right, left makes a
  // purely horizontal gradient.
  list->AddRectFilledMultiColor(ImVec2(x0, yMid - halfHeight), ImVec2(xv, yMid + halfHeight), left, right, right, left);
}

// The text-input cursor: a vertical line with serifs at both ends.
void drawTextBeam(ImDrawList* list, ImVec2 p, float b, ImU32 color, float thickness) {
  // The half pixel puts the line on pixel centres. p is the middle of the beam, which reaches 9
  // scaled pixels up and down. drawCursor calls this twice, wide for the outline and then narrow
  // for the light core.
  const float x = p.x + 0.5f;
  const float top = p.y - 9 * b + 0.5f, bottom = p.y + 9 * b + 0.5f;
  list->AddLine(ImVec2(x, top), ImVec2(x, bottom), color, thickness);
  list->AddLine(ImVec2(x - 3.5f * b, top), ImVec2(x + 3.5f * b, top), color, thickness);
  list->AddLine(ImVec2(x - 3.5f * b, bottom), ImVec2(x + 3.5f * b, bottom), color, thickness);
}

// [SECTION] Top buttons

void Ui::drawTopButtons(UiContext& context) {
  const float a = uiScale;
  const ImGuiIO& io = ImGui::GetIO();
  const float W = io.DisplaySize.x;
  const float dt = io.DeltaTime;

  bool heartHovered = false;
  // The button is drawn with the alpha of the previous frame, since hovering is known only after
  // the call. The new alpha is worked out below and shows one frame later.
  if (floatingRoundButton("##heart", ImVec2(18 * a, 18 * a), 44 * a, IconHeart, heartAlpha, palette::heart, heartHovered)) {
    settingsOpen = true;
    settingsPage = SettingsPage::Coffee;
  }
  if (heartHovered) ImGui::SetTooltip("%s", tr("Einen Kaffee ausgeben"));
  // Hovering wins with full opacity. Otherwise the heart stays at 0.55 while the interface is
  // visible or context.time is below 300, even if the other buttons have faded out.
  const float heartTarget = heartHovered ? 1.0f : uiVisible || context.time < 300 ? 0.55f : 0.0f;
  heartAlpha = glide(heartAlpha, heartTarget, 0.06f, 0.6f, dt);

  // hudInset comes from drawMeters and moves the row left of the HUD panel. At scale 1 and width
  // 1920 with the HUD on, x0 is 1920 - 18 - 260 - 40 = 1602: the gear ends at 1642 and the panel
  // begins at 1652.
  const float x0 = W - 18 * a - hudInset - 40 * a;
  bool anyHovered = false, hovered = false;
  char tip[128];
  if (floatingRoundButton("##gear", ImVec2(x0, 18 * a), 40 * a, IconGear, topButtonsAlpha, palette::accent, hovered))
    settingsOpen = !settingsOpen;
  if (hovered) {
    std::snprintf(tip, sizeof tip, "%s (S)", tr("Einstellungen"));
    ImGui::SetTooltip("%s", tip);
  }
  anyHovered = anyHovered || hovered;
  // Each further button sits 50 to the left: 40 for its width and 10 for the gap.
  if (floatingRoundButton("##modes", ImVec2(x0 - 50 * a, 18 * a), 40 * a, IconGrid, topButtonsAlpha, palette::accent, hovered))
    modeMenuOpen = !modeMenuOpen;
  if (hovered) {
    std::snprintf(tip, sizeof tip, "%s (V)", tr("Visualisierungen"));
    ImGui::SetTooltip("%s", tip);
  }
  anyHovered = anyHovered || hovered;
  View* v = context.view;
  // Tests the targets and not the current view. Without a view there is nothing to reset, and the
  // neutral zoom is 1, not 0.
  const bool moved = v && (std::abs(v->targetYaw) >= 0.001f || std::abs(v->targetPitch) >= 0.001f ||
                           std::abs(v->targetZoom - 1) >= 0.001f);
  if (moved) {
    if (floatingRoundButton("##resetview", ImVec2(x0 - 100 * a, 18 * a), 40 * a, IconResetView, topButtonsAlpha,
                            palette::accent, hovered)) {
      // With the targets back at neutral, the test above fails in the next frame and the button
      // disappears.
      v->targetYaw = v->targetPitch = 0;
      v->targetZoom = 1;
    }
    if (hovered) {
      std::snprintf(tip, sizeof tip, "%s (R)", tr("Ansicht zurücksetzen"));
      ImGui::SetTooltip("%s", tip);
    }
    anyHovered = anyHovered || hovered;
  }
  // The buttons on the right share one alpha, so hovering one of them brightens the whole group.
  const float target = anyHovered ? 1.0f : uiVisible ? 0.7f : 0.0f;
  topButtonsAlpha = glide(topButtonsAlpha, target, 0.08f, 0.4f, dt);
}

// [SECTION] HUD

void Ui::drawMeters(UiContext& context) {
  // Cleared before the early return, so that the top buttons move back to the edge when the HUD is
  // switched off.
  hudInset = 0;
  if (!context.settings.show_hud) return;
  const float a = uiScale;
  // Panel width plus a gap of 10. It is set before the check of uiAlpha, so the space stays
  // reserved while the HUD is faded out and the top buttons do not jump.
  hudInset = 10 * a + 250 * a;
  const float W = ImGui::GetIO().DisplaySize.x;
  // The height is 14 of padding above and below plus six rows of 22. Another row in the table
  // needs 22 more here, and a larger bound in the loops.
  const ImVec2 min(W - 18 * a - 250 * a, 18 * a), max(W - 18 * a, 18 * a + 28 * a + 132 * a);
  if (uiAlpha <= 0.01f) return;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddRectFilled(min, max, styleColor(ImVec4(0.02f, 0.04f, 0.07f, 1), 0.72f * uiAlpha), 10 * a);
  list->AddRect(min, max, styleColor(palette::border, 0.26f * uiAlpha), 10 * a, 0, 1.0f);

  ImFont* font = monoFont ? monoFont : ImGui::GetFont();
  const float size = monoFont ? monoFont->FontSize : ImGui::GetFontSize();
  const AnalysisFrame* f = context.analysis;
  // Stands in when there is no analysis yet, so that the rows below need no null checks. The
  // reference binds to one or the other without a copy.
  const AnalysisFrame none;
  const AnalysisFrame& frame = f ? *f : none;
  struct Row {
    const char* label;
    float bar;  // rows 2 to 5 only
    char text[16];
  } rows[6] = {{"BPM", -1, {}}, {"FPS", -1, {}}, {"BASS", frame.bass, {}}, {"MID", frame.mid, {}},
               {"HIGH", frame.high, {}}, {"ENERGY", frame.level, {}}};
  // A tempo of 0 or less counts as unknown and shows dashes.
  if (frame.bpm > 0) std::snprintf(rows[0].text, sizeof rows[0].text, "%.0f", frame.bpm);
  else std::snprintf(rows[0].text, sizeof rows[0].text, "--");
  std::snprintf(rows[1].text, sizeof rows[1].text, "%.0f", context.fps);
  // The number is printed as it is while drawMeterBar clamps: 1.25 reads "1.25" beside a full bar.
  for (int i = 2; i < 6; ++i) std::snprintf(rows[i].text, sizeof rows[i].text, "%.2f", rows[i].bar);
  for (int i = 0; i < 6; ++i) {
    // Centres the text in its row. At scale 1 with a 14 pixel font, row 2 starts at 18 + 14 + 44 +
    // 4 = 80.
    const float y = min.y + 14 * a + 22 * a * static_cast<float>(i) + (22 * a - size) / 2;
    list->AddText(font, size, ImVec2(min.x + 14 * a, y), styleColor(palette::muted, 0.85f * uiAlpha), tr(rows[i].label));
    // Measured with the font and size it is drawn in, so that the numbers keep a common right edge
    // as their digits change.
    const float w = font->CalcTextSizeA(size, FLT_MAX, 0, rows[i].text).x;
    list->AddText(font, size, ImVec2(max.x - 14 * a - w, y), styleColor(palette::text, uiAlpha), rows[i].text);
    // The bar spans 36 % to 74 % of the panel, 90 to 185 pixels from its left edge at scale 1,
    // between the label and the number.
    if (i >= 2)
      drawMeterBar(list, min.x + 0.36f * 250 * a, min.x + 0.74f * 250 * a, y + size / 2, rows[i].bar, 2.5f * a, uiAlpha);
  }
}

// [SECTION] Hints and toast

namespace {

// Whether a window with a background of its own covers part of the
// rectangle in this frame (or did in the last, for those not begun yet).
bool overAnyWindow(ImVec2 min, ImVec2 max) {
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!(w->Active || w->WasActive) || w->Hidden || (w->Flags & ImGuiWindowFlags_NoBackground)) continue;
    // A plain child lies inside its parent, which is tested itself. Submenus carry the child flag
    // too but can reach beyond the parent, so popups and tooltips are still tested.
    if ((w->Flags & ImGuiWindowFlags_ChildWindow) && !(w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)))
      continue;
    // Strict comparisons: a window that merely touches the rectangle does not count.
    if (w->Pos.x < max.x && w->Pos.x + w->Size.x > min.x && w->Pos.y < max.y && w->Pos.y + w->Size.y > min.y) return true;
  }
  return false;
}

}  // namespace

// Checks the height and the width. At scale 1 without a reserve the line needs a display at least
// 44 + 80 = 124 high, and on a width of 1280 the text may be 1244 wide.
bool hintLineFree(ImVec2 display, float scale, float bottomReserve, float textWidth) {
  const float a = scale;
  const float lineTop = display.y - 44 * a - bottomReserve;
  // The heart is the taller of the top buttons: 44 high at 18 from the top.
  return lineTop >= 18 * a + 44 * a + 18 * a && textWidth <= display.x - 2 * 18 * a;
}

// Also keeps the line off a card given as left, top, right, bottom.
bool hintLineFree(ImVec2 display, float scale, float bottomReserve, float textWidth, const float (&card)[4]) {
  if (!hintLineFree(display, scale, bottomReserve, textWidth)) return false;
  // A card without area is not on the screen and blocks nothing.
  if (card[2] <= card[0] || card[3] <= card[1]) return true;
  // The 44 must match the y in drawHints, or the test looks at a different line from the one
  // drawn.
  const float top = display.y - 44 * scale - bottomReserve, bottom = top + ImGui::GetTextLineHeight();
  const float left = (display.x - textWidth) / 2, right = left + textWidth;
  return card[2] <= left || right <= card[0] || card[3] <= top || bottom <= card[1];
}

// Shows one message at a time, in this order: toast, key overview, trouble with the sound source,
// silence hint. Each of the earlier ones returns, so the later ones wait.
void Ui::drawHints(UiContext& context) {
  const ImGuiIO& io = ImGui::GetIO();
  const float dt = io.DeltaTime;
  const Settings& s = context.settings;
  const bool silent = context.analysis && context.analysis->silence;
  // Any sound rearms the silence hint. This stands before the early returns so that it also works
  // while a toast or a window holds the hints back.
  if (!silent) silenceHintTime = -1;
  const float y = io.DisplaySize.y - 44 * uiScale - mediaBarReserve;

  // A toast answers what the user just did: it stays in front of every window.
  // Where its line crosses a window it sits on a plate of the window's panel
  // colour, so that the window's texts do not run through it.
  if (toastTime > 0) {
    toastTime -= dt;
    // The remaining time doubles as opacity: 0.9 until 0.9 seconds are left, then a linear fall to
    // 0.
    const float alpha = std::clamp(toastTime, 0.0f, 0.9f);
    ImDrawList* front = ImGui::GetForegroundDrawList();
    const float a = uiScale;
    const ImVec2 size = ImGui::CalcTextSize(toastText.c_str());
    // Built from the same rounded-up width that drawCenteredText uses, so the text sits centred on
    // the plate with 12 at the sides and 6 above and below.
    const ImVec2 min(std::floor((io.DisplaySize.x - std::ceil(size.x)) / 2) - 12 * a, y - 6 * a);
    const ImVec2 max(min.x + std::ceil(size.x) + 24 * a, y + size.y + 6 * a);
    if (alpha > 0.01f && overAnyWindow(min, max)) {
      // Scales the text's peak of 0.9 up to 1: the plate is opaque while the toast stands and
      // fades together with it.
      const float plate = std::min(1.0f, alpha / 0.9f);
      front->AddRectFilled(min, max, packColor(palette::panel, plate), 8 * a);
      front->AddRect(min, max, packColor(palette::border, 0.2f * plate), 8 * a, 0, 1.0f);
    }
    drawCenteredText(front, toastText.c_str(), y, palette::text, alpha);
    return;
  }
  // The standing hints lie behind everything else, and only where their
  // line is free: on a small display it would lie over the top buttons, or
  // be cut at both ends.
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  // Draws nothing if the line is too long or would cross one of the two cards. The callers go on
  // as if it had been shown, so the silence hint's clock runs on regardless.
  const auto show = [&](const char* text, const ImVec4& color, float alpha) {
    const float width = std::ceil(ImGui::CalcTextSize(text).x);
    if (hintLineFree(io.DisplaySize, uiScale, mediaBarReserve, width, remoteCardRect) &&
        hintLineFree(io.DisplaySize, uiScale, mediaBarReserve, width, titleCardRect))
      drawCenteredText(list, text, y, color, alpha);
  };
  // The windows reach down to this line: a hint would be written over their
  // lower rows, or shine through them. It waits until they are closed.
  const bool windowsClosed = !settingsOpen && !modeMenuOpen && !musicPanelOpen && !libraryWindow.isOpen() &&
                             !libraryWindow.tagEditorOpen() && !libraryWindow.tagBatchOpen() &&
                             !libraryWindow.albumLookupOpen();
  // Returns before the silence hint's clock advances, so an open window pauses that hint rather
  // than using it up.
  if (!windowsClosed) return;
  // Only for the first 1800 seconds of use, and then at each start. The opacity is 0.8 until
  // context.time reaches 7.4, is 0.5 at 8 and reaches 0 at 9.
  if (s.usage_seconds < 1800 && context.time < 9) {
    show(tr("V: Visualisierungen   ·   S: Einstellungen   ·   M: Musik   ·   Ziehen/Mausrad: Ansicht   ·   F11: Vollbild"),
         palette::text, std::clamp(static_cast<float>(9 - context.time) * 0.5f, 0.0f, 0.8f));
    return;
  }
  if (s.audio_source == 0 && context.source) {
    // Loaded once, so that both tests below judge the same state even if it changes meanwhile.
    const SampleSourceState state = context.source->sourceState.load(std::memory_order_acquire);
    if (state == SampleSourceState::Unavailable) {
      show(tr("System-Sound wird hier nicht unterstützt – in den Einstellungen das Demo-Signal wählen."), palette::warning,
           0.85f);
      return;
    }
    if (state == SampleSourceState::Failed) {
      show(tr("Kein Ausgabegerät gefunden. Quorvant verbindet sich automatisch, sobald eines da ist."), palette::warning,
           0.85f);
      return;
    }
  }
  // The silence hint belongs to the system sound: the demo signal is never silent for long.
  if (s.audio_source == 0 && silent && context.time > 3 && silenceHintTime <= 8) {
    // silenceHintTime is -1 when armed and counts up from 0 while the hint shows. Past 8 the hint
    // stays away until sound has been heard again.
    silenceHintTime = std::max(0.0f, silenceHintTime) + dt;
    const float t = silenceHintTime;
    // Fades in over 0.6 seconds and out from 6.6 to 8, with a peak of 0.55. At 0.3 and at 7.3
    // seconds it is half of that.
    const float alpha = 0.55f * std::min(std::clamp(t / 0.6f, 0.0f, 1.0f), std::clamp((8 - t) / 1.4f, 0.0f, 1.0f));
    show(tr("Spiel Musik ab – Quorvant reagiert auf alles, was dein PC wiedergibt."), palette::muted, alpha);
  }
}

// [SECTION] Splash

void Ui::drawSplash() {
  // A negative time means that no splash is running. Otherwise it stands until 2 seconds, fades
  // until 2.8 and then sets itself to -1.
  if (splashTime < 0) return;
  const ImGuiIO& io = ImGui::GetIO();
  const float a = uiScale;
  float t = splashTime;
  const bool skip = ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false) ||
                    ImGui::IsKeyPressed(GLFW_KEY_SPACE, false) || ImGui::IsKeyPressed(GLFW_KEY_ENTER, false);
  // Skipping jumps to the start of the fade instead of cutting the picture off. During the fade it
  // has no effect.
  if (skip && t < 2) t = 2;
  // A long frame counts as 0.05 seconds at most, so a stall during start does not swallow the
  // animation.
  t += std::min(io.DeltaTime, 0.05f);
  splashTime = t;
  if (t > 2.8f) {
    splashTime = -1;
    return;
  }
  const float x = 1 - std::clamp((t - 2) / 0.8f, 0.0f, 1.0f);
  // Smoothstep over the falling x, so the fade starts and ends softly: x = 0.25 gives about 0.16.
  // Everything below multiplies its opacity by e and so vanishes together.
  const float e = (3 - 2 * x) * x * x;
  const float d = easeOut(t / 0.9f);
  const float W = io.DisplaySize.x, H = io.DisplaySize.y;
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), packColor(ImVec4(0.012f, 0.012f, 0.03f, 1), e));

  const float cx = W / 2, cy = H / 2 - 46 * a;
  const float s = (0.86f + 0.14f * d) * 120 * a;
  // The glow is a stack of faint discs that add up towards the centre. Radii grow from 0.5 to 1.8
  // times the logo size while the opacity falls to 0, so the last disc is skipped.
  for (int i = 0; i < 28; ++i) {
    const float u = static_cast<float>(i) / 27;
    const float alpha = (1 - u) * 0.028f * d * e;
    const float r = (1.3f * u + 0.5f) * s * (0.8f + 0.2f * d);
    if (r < 0.5f || alpha <= 0) continue;
    list->AddCircleFilled(ImVec2(cx, cy), r, packColor(u < 0.5f ? palette::accent : palette::violet, alpha), 64);
  }
  if (logoImage.texture.get() != 0)
    list->AddImage(textureId(logoImage.texture.get()), ImVec2(cx - s / 2, cy - s / 2), ImVec2(cx + s / 2, cy + s / 2),
                   ImVec2(0, 0), ImVec2(1, 1), packColor(ImVec4(1, 1, 1, 1), d * e));

  ImFont* display = uiFonts().display ? uiFonts().display : ImGui::GetFont();
  const float fs = ImGui::GetFontSize();
  const float titleSize = 2.6f * fs;
  const float h = easeOut((t - 0.25f) / 0.6f);
  const char* title = "Quorvant";
  const ImVec2 titleExtent = display->CalcTextSizeA(titleSize, FLT_MAX, 0, title);
  const float titleTop = cy + s / 2 + 26 * a + (1 - h) * 14 * a;
  list->AddText(display, titleSize, ImVec2(cx - titleExtent.x / 2, titleTop), packColor(palette::text, h * e), title);
  const float q = titleTop + titleExtent.y + 8 * a;
  const ImU32 left = packColor(palette::accent, h * e), right = packColor(palette::violet, h * e);
  // The underline grows from the middle to both sides along with the title.
  if (h > 0) list->AddRectFilledMultiColor(ImVec2(cx - 36 * a * h, q), ImVec2(cx + 36 * a * h, q + 2 * a), left, right, right, left);

  char version[64];
  // The translation serves as the format string, so each language must keep exactly one %s.
  std::snprintf(version, sizeof version, tr("Version %s"), kProgramVersion);
  const float versionSize = 1.05f * fs;
  const float v = easeOut((t - 0.45f) / 0.6f);
  const ImVec2 versionExtent = display->CalcTextSizeA(versionSize, FLT_MAX, 0, version);
  list->AddText(display, versionSize, ImVec2(cx - versionExtent.x / 2, q + 14 * a + (1 - v) * 10 * a),
                packColor(palette::muted, v * e), version);
}

// [SECTION] Software cursor

void Ui::drawCursor(UiContext& context) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!context.fullscreen || !context.focused || !ImGui::IsMousePosValid()) return;
  // The shape has to be read before it is set to none below. The widgets choose it during the
  // frame, so this must run after them.
  const ImGuiMouseCursor shape = ImGui::GetMouseCursor();
  // The backend hides the system cursor for "none".
  ImGui::SetMouseCursor(ImGuiMouseCursor_None);
  ImDrawList* list = ImGui::GetForegroundDrawList();
  const ImU32 outline = packColor(ImVec4(0.02f, 0.02f, 0.05f, 1), 0.9f);
  const ImU32 shadow = packColor(ImVec4(0, 0, 0, 1), 0.35f);
  const ImVec2 p = io.MousePos;
  const float b = uiScale;
  if (shape == ImGuiMouseCursor_TextInput) {
    drawTextBeam(list, p, b, outline, 3.5f * b);
    drawTextBeam(list, p, b, packColor(palette::text, 1), 1.5f * b);
    return;
  }
  if (shape == ImGuiMouseCursor_ResizeAll) {
    list->AddCircle(p, 8 * b, outline, 32, 3.5f * b);
    list->AddCircle(p, 8 * b, packColor(palette::text, 1), 32, 1.5f * b);
    list->AddLine(ImVec2(p.x - 3 * b, p.y), ImVec2(p.x + 3 * b, p.y), packColor(palette::text, 1), 1.5f * b);
    list->AddLine(ImVec2(p.x, p.y - 3 * b), ImVec2(p.x, p.y + 3 * b), packColor(palette::text, 1), 1.5f * b);
    return;
  }
  // There is no separate hand picture: over clickable things the arrow takes the accent colour and
  // gets a halo around its tip.
  const bool hand = shape == ImGuiMouseCursor_Hand;
  // Tip, right wing, notch and tail. The tip lies exactly on the mouse position, as that is the
  // point that clicks.
  const ImVec2 arrow[4] = {p, ImVec2(p.x + 13 * b, p.y + 13 * b), ImVec2(p.x + 5.2f * b, p.y + 13.4f * b), ImVec2(p.x, p.y + 18 * b)};
  ImVec2 moved[4];
  for (int i = 0; i < 4; ++i) moved[i] = ImVec2(arrow[i].x + 1.5f * b, arrow[i].y + 2 * b);
  if (hand) list->AddCircleFilled(p, 7 * b, packColor(palette::accent, 0.25f), 24);
  // The arrow is concave at its notch: filled as two convex halves.
  auto fill = [&](const ImVec2* q, ImU32 color) {
    // Both halves share the diagonal from the tip q[0] to the notch q[2].
    const ImVec2 front[3] = {q[0], q[1], q[2]};
    const ImVec2 back[3] = {q[0], q[2], q[3]};
    list->AddConvexPolyFilled(front, 3, color);
    list->AddConvexPolyFilled(back, 3, color);
  };
  fill(moved, shadow);
  fill(arrow, packColor(hand ? palette::accent : palette::text, 1));
  list->AddPolyline(arrow, 4, outline, ImDrawFlags_Closed, 1.2f * b);
}

// [SECTION] Export, alarm and coffee windows

void Ui::drawExportProgress(UiContext& context, UiActions& actions) {
  // A negative progress means that no export is running.
  if (context.exportProgress < 0) return;
  const float a = uiScale;
  const ImVec2 D = ImGui::GetIO().DisplaySize;
  const float ph = std::min(360 * a, D.y / 2);
  // Before the size is known the preview is taken as square, which avoids a division by zero. For
  // 1920 x 1080 and a height of 360 the width becomes 640.
  const float aspect = context.exportHeight > 0 ? static_cast<float>(context.exportWidth) / static_cast<float>(context.exportHeight) : 1.0f;
  const float pw = ph * aspect;
  ImGui::SetNextWindowPos(ImVec2(D.x / 2, D.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // The minimum of 320 keeps a portrait video from squeezing the texts and the button. A height of
  // 0 lets ImGui fit it to the content.
  ImGui::SetNextWindowSize(ImVec2(std::max(320 * a, pw) + 32 * a, 0), ImGuiCond_Always);
  if (ImGui::Begin("##export", nullptr, kPlacedWindow & ~ImGuiWindowFlags_AlwaysAutoResize)) {
    if (uiFonts().large) ImGui::PushFont(uiFonts().large);
    ImGui::TextUnformatted(tr("Video wird erstellt …"));
    if (uiFonts().large) ImGui::PopFont();
    if (context.exportPreview != 0) {
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - pw) / 2));
      // The texture coordinates are flipped vertically because OpenGL counts rows from the bottom.
      ImGui::Image(textureId(context.exportPreview), ImVec2(pw, ph), ImVec2(0, 1), ImVec2(1, 0));
    }
    char percent[16];
    // The cast cuts off, so 99.9 % still reads 99 and 100 appears only at the end.
    std::snprintf(percent, sizeof percent, "%d %%", static_cast<int>(context.exportProgress * 100));
    ImGui::ProgressBar(context.exportProgress, ImVec2(-FLT_MIN, 0), percent);
    if (context.exportSpeed > 0) {
      char speed[64];
      std::snprintf(speed, sizeof speed, tr("%.1f-fache Echtzeit"), context.exportSpeed);
      ImGui::TextColored(palette::muted, "%s", speed);
    }
    // Only raises a flag: the window stays until the caller reports a negative progress.
    if (ImGui::Button(tr("Abbrechen"))) actions.cancelExport = true;
  }
  // ImGui requires End even when Begin returned false, so it stands outside the if.
  ImGui::End();
}

void Ui::drawAlarmToast(UiContext& context, UiActions& actions) {
  if (!context.alarmRinging) return;
  const float a = uiScale;
  const ImVec2 D = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(D.x / 2, 0.18f * D.y), ImGuiCond_Always, ImVec2(0.5f, 0));
  ImGui::SetNextWindowSize(ImVec2(340 * a, 0), ImGuiCond_Always);
  // The toast can appear at any moment and must not take the keyboard focus from the window in
  // use.
  if (ImGui::Begin("##alarm-toast", nullptr, (kPlacedWindow & ~ImGuiWindowFlags_AlwaysAutoResize) | ImGuiWindowFlags_NoFocusOnAppearing)) {
    if (uiFonts().title) ImGui::PushFont(uiFonts().title);
    ImGui::TextUnformatted(tr("Guten Morgen!"));
    if (uiFonts().title) ImGui::PopFont();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ImGui::TextColored(palette::muted, "%02d:%02d", local.tm_hour, local.tm_min);
    // The buttons only report the wish. The toast goes once alarmRinging is cleared by the caller.
    if (ImGui::Button(tr("Schlummern (9 min)"))) actions.snoozeAlarm = true;
    ImGui::SameLine();
    if (ImGui::Button(tr("Aus"))) actions.stopAlarm = true;
  }
  ImGui::End();
}

void Ui::drawCoffeeToast(UiContext& context) {
  Settings& s = context.settings;
  // The conditions decide only about appearing. Once shown, the toast stays until a button is
  // pressed, even if the user goes idle or enters fullscreen.
  if (!coffeeToastShown) {
    // Stage 0 is due after 7200 seconds of use, which is 2 hours, stage 1 after 43200, which is
    // 12. Any other stage never is.
    const bool due = !s.donation_hint_disabled && (s.donation_hint_stage == 0 || s.donation_hint_stage == 1) &&
                     s.usage_seconds >= (s.donation_hint_stage == 0 ? 7200.0 : 43200.0);
    // Appears only while the user is active in a focused, windowed program with the settings
    // closed.
    if (!due || !context.focused || context.fullscreen || settingsOpen || context.idleSeconds >= 1) return;
    coffeeToastShown = true;
  }
  const float a = uiScale;
  const ImVec2 D = ImGui::GetIO().DisplaySize;
  // The pivot (0, 1) pins the lower left corner, so the window grows upwards with its text.
  ImGui::SetNextWindowPos(ImVec2(18 * a, D.y - 18 * a), ImGuiCond_Always, ImVec2(0, 1));
  ImGui::SetNextWindowSize(ImVec2(360 * a, 0), ImGuiCond_Always);
  if (ImGui::Begin("##coffee-toast", nullptr, (kPlacedWindow & ~ImGuiWindowFlags_AlwaysAutoResize) | ImGuiWindowFlags_NoFocusOnAppearing)) {
    const float f = ImGui::GetFontSize();
    const ImVec2 c = ImGui::GetCursorScreenPos();
    // Drawn straight into the draw list, the heart takes no room in the layout. The indent below
    // keeps the text clear of it.
    drawIcon(ImGui::GetWindowDrawList(), IconHeart, c.x + 0.5f * f, c.y + 0.55f * f, f, styleColor(palette::heart, 1), 1.5f * a);
    ImGui::Indent(8 * a + f);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(tr("Gefällt dir Quorvant? Gebaut an langen Abenden – ich freue mich über einen Kaffee."));
    ImGui::PopTextWrapPos();
    ImGui::Unindent(8 * a + f);
    int choice = -1;
    if (ImGui::Button(tr("Kaffee ausgeben"))) choice = 0;
    ImGui::SameLine();
    if (ImGui::Button(tr("Später"))) choice = 1;
    ImGui::SameLine();
    if (ImGui::Button(tr("Nicht mehr fragen"))) choice = 2;
    if (choice >= 0) {
      coffeeToastShown = false;
      // Every answer uses up one stage, capped at 2, where nothing is due any more. Choosing later
      // at stage 0 therefore leaves one more reminder.
      s.donation_hint_stage = std::min(s.donation_hint_stage + 1, 2);
      if (choice == 0) {
        settingsOpen = true;
        settingsPage = SettingsPage::Coffee;
      }
      if (choice == 2) s.donation_hint_disabled = true;
    }
  }
  ImGui::End();
}

}  // namespace quor
