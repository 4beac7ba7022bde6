// The auto-hiding media bar at the bottom of the display.
//
// [SECTION] Facts of the frame
// [SECTION] Bar window and fade
// [SECTION] Row 1: transport, cover, texts, volume
// [SECTION] Row 2: seek bar or the idle buttons
#include "app/base/Folders.h"
#include "app/base/Translation.h"
#include "audio/MediaController.h"
#include "ui/Icons.h"
#include "ui/MediaBarModel.h"
#include "ui/Ui.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/WidgetKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace quor {

// [SECTION] Facts of the frame

namespace {

// Gathers player, session and queue into one value, so that layout, texts and the play button's
// icon are all decided from the same state within a frame.
MediaBarFacts factsOf(const MediaController& media, const NowPlayingInfo& nowPlaying) {
  MediaBarFacts f;
  const Player& player = media.player;
  f.kind = player.current.kind;
  f.state = player.state;
  f.title = player.current.title;
  f.artist = player.current.artist;
  f.errorText = player.errorText;
  // Either a title or an artist is enough. This looks at the controller's own session info, while
  // the session texts below come from `nowPlaying`.
  f.sessionReports = !media.sessionInfo.title.empty() || !media.sessionInfo.artist.empty();
  f.systemSession = nowPlaying.systemSession;
  f.sessionTitle = nowPlaying.title;
  f.sessionArtist = nowPlaying.artist;
  f.sessionApp = nowPlaying.sourceApp;
  f.sessionPlaying = nowPlaying.playing;
  f.queueEmpty = media.queue.entries.empty();
  f.stationChosen = media.currentStation.has_value();
  return f;
}

// A horizontal band from `a` to `b` in two colours, rounded like the track.
void gradientBar(ImDrawList* list, ImVec2 a, ImVec2 b, ImU32 left, ImU32 right, float rounding) {
  // Less than a pixel wide draws nothing, as at the very start of a track.
  if (b.x - a.x < 1) return;
  list->PushClipRect(a, b, true);
  // The colours go clockwise from the upper left corner, so left, right, right, left gives a
  // purely horizontal gradient.
  list->AddRectFilledMultiColor(a, b, left, right, right, left);
  list->PopClipRect();
  (void)rounding;  // the library has no rounded gradient; the band is thin
}

}  // namespace

// [SECTION] Bar window and fade

void Ui::drawMediaBar(UiContext& context, UiActions& actions) {
  if (!context.media) return;
  MediaController& media = *context.media;
  Player& player = media.player;
  Settings& settings = context.settings;
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float s = uiScale;
  const float fs = ImGui::GetFontSize();

  const MediaBarFacts facts = factsOf(media, nowPlaying);
  const MediaBarLayout layout = mediaBarLayout(facts);
  const bool radio = layout == MediaBarLayout::Radio;
  // The height of the second row is needed before the bar's rectangle can be computed: idle it
  // holds text buttons of frame height, otherwise the 14 unit strip of the seek bar.
  const float rowTwo = layout == MediaBarLayout::Idle ? fs + 2 * style.FramePadding.y : 14 * s;
  const BarRect bar = mediaBarRect(io.DisplaySize.x, io.DisplaySize.y, s, rowTwo);

  const bool near = pointerNearMediaBar(bar, s, context.focused, io.MousePos.x, io.MousePos.y);
  // The bar fades in while the pointer is near it or the rest of the interface is visible, and out
  // otherwise; the alpha is kept from frame to frame.
  mediaBarAlpha = mediaBarFade(mediaBarAlpha, near || uiVisible ? 1.0f : 0.0f, io.DeltaTime);
  // The room other windows leave free at the bottom; the mode menu subtracts it from its height.
  // It is set before the return below, so it drops to 0 when the bar has faded out.
  mediaBarReserve = mediaBarAlpha > 0.05f ? 16 * s + bar.height : 0;
  // An invisible bar is not submitted at all, so its buttons cannot catch clicks meant for the
  // picture.
  if (mediaBarAlpha < 0.01f) return;
  const float alpha = mediaBarAlpha;

  ImGui::SetNextWindowPos(ImVec2(bar.left, bar.top), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(bar.width, bar.height), ImGuiCond_Always);
  // This alpha reaches ImGui's own widgets. Colours handed raw to the draw list do not pass
  // through it, which is why the packColor calls below multiply by `alpha` themselves.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14 * s, 10 * s));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  // ImGui wants End even after Begin returned false, and the two style variables must come off on
  // this path as well.
  if (!ImGui::Begin("##mediabar", nullptr, flags)) {
    ImGui::End();
    ImGui::PopStyleVar(2);
    return;
  }
  ImDrawList* list = ImGui::GetWindowDrawList();

  // [SECTION] Row 1: transport, cover, texts, volume

  const ImVec2 rowStart = ImGui::GetCursorScreenPos();
  // Top of the first row, which is 40 units high. The 32 unit buttons are placed 4 lower, (40 -
  // 32) / 2, to sit in its middle.
  const float R = rowStart.y;
  const float contentW = ImGui::GetContentRegionAvail().x;
  const double behind = radio ? player.radioBehindLive() : 0;
  const double buffered = radio ? player.radioBuffered() : 0;

  ImGui::SetCursorScreenPos(ImVec2(rowStart.x, R + 4 * s));
  // For radio the two outer buttons move 15 s within the buffered sound instead of changing the
  // title, and are disabled when there is nowhere to go.
  if (radio) {
    ImGui::BeginDisabled(!radioBackEnabled(buffered));
    if (roundIconButton("##prev", IconPrevious, 32 * s, false, tr("15 s zurück (Umschalt+←)"))) player.radioSeekBy(-15);
    ImGui::EndDisabled();
  } else if (roundIconButton("##prev", IconPrevious, 32 * s, false, tr("Zurück"))) {
    media.previous();
  }
  ImGui::SameLine(0, 2 * s);
  // SameLine supplies the x position; y is set by hand each time because the neighbours differ in
  // height.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, R));
  // One answer for icon and tooltip, so they cannot disagree.
  const bool showsPause = mediaBarShowsPause(facts);
  if (roundIconButton("##play", showsPause ? IconPause : IconPlay, 40 * s, false,
                      tr(showsPause ? "Pause (K)" : "Abspielen (K)")))
    media.togglePlay();
  ImGui::SameLine(0, 2 * s);
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, R + 4 * s));
  if (radio) {
    // The same flag picks the tooltip and the action, so the button does what it announces.
    const bool live = radioForwardGoesLive(behind);
    ImGui::BeginDisabled(!radioForwardEnabled(behind));
    if (roundIconButton("##next", IconNext, 32 * s, false, tr(live ? "Live" : "15 s vor (Umschalt+→)"))) {
      if (live) player.radioGoLive();
      else player.radioSeekBy(15);
    }
    ImGui::EndDisabled();
  } else if (roundIconButton("##next", IconNext, 32 * s, false, tr("Weiter"))) {
    media.next();
  }
  ImGui::SameLine(0, 12 * s);
  float columnX = ImGui::GetCursorScreenPos().x;
  // Taken before the cover moves `columnX`; the cover's width is subtracted separately further
  // down.
  const float afterButtons = columnX - rowStart.x;

  const CoverInfo cover = coverInfo();
  const bool hasCover = cover.texture != 0;
  if (hasCover) {
    const ImVec2 a(columnX, R), b2(columnX + 40 * s, R + 40 * s);
    const float radius = 6 * s;
    const ImU32 tint = packColor(ImVec4(1, 1, 1, 1), alpha);
    const auto id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(cover.texture));
    if (radius < 0.5f) list->AddImage(id, a, b2, ImVec2(0, 0), ImVec2(1, 1), tint);
    else list->AddImageRounded(id, a, b2, ImVec2(0, 0), ImVec2(1, 1), tint, radius);
    // 40 for the cover and 10 for the gap, the 50 that the column width gives up below. Change
    // both together.
    columnX += 40 * s + 10 * s;
  }
  // Leaves room on the right for the 90 unit slider, the mute and library buttons at 32 each, and
  // gaps of 8 + 2 + 6 = 16. At scale 1, with 800 of content and 120 for the buttons, the column
  // gets 800 - 120 - 170 = 510; radio takes 36 more for the save button and its gap. A new control
  // on the right must be counted here.
  float columnW = contentW - afterButtons - (90 * s + 2 * 32 * s + 16 * s);
  if (radio) columnW -= 32 * s + 4 * s;
  if (hasCover) columnW -= 50 * s;
  columnW = std::max(columnW, 0.0f);

  // Texts of the column.
  const MediaBarLines lines = mediaBarLines(facts);
  float timeReserve = 0;
  std::string timeText;
  if (layout == MediaBarLayout::File) {
    // During a drag the time follows the pointer, because the player itself moves only on release.
    const double position = seeking ? seekTarget : player.position();
    timeText = formatTimePair(position, player.duration());
    timeReserve = std::ceil(ImGui::CalcTextSize(timeText.c_str()).x) + 12 * s;
  }
  // Centres two text lines with a gap of 2 in the 40 unit row: with a 16 pixel font at scale 1 the
  // first starts at (40 - 32 - 2) / 2 = 3 and the second at 3 + 16 + 2 = 21.
  const float line1Y = R + (40 * s - 2 * fs - 2 * s) / 2;
  const float line2Y = line1Y + fs + 2 * s;
  const float textW = std::max(0.0f, columnW - timeReserve);
  const std::string line1 = ellipsize(lines.line1, textW);
  list->AddText(ImVec2(columnX, line1Y), styleColor(palette::text, 1), line1.c_str());

  float line2X = columnX;
  // In every other state there is no dot, and the second line starts at the column's left edge.
  if (radio && (facts.state == PlayerState::Playing || facts.state == PlayerState::Paused)) {
    const ImVec2 dot(columnX + 4 * s, line2Y + fs / 2);
    float statusW = 0;
    if (radioShowsLive(facts.state, behind)) {
      // Swings between 0.2 and 1.0, about once in 1.6 s, and is multiplied by the bar's alpha so
      // the dot fades along with it.
      const float pulse = 0.6f + 0.4f * std::sin(4.0f * static_cast<float>(context.time));
      list->AddCircleFilled(dot, 3.5f * s, packColor(palette::heart, pulse * alpha));
      list->AddText(ImVec2(columnX + 12 * s, line2Y), styleColor(palette::heart, 1), "LIVE");
      statusW = 12 * s + ImGui::CalcTextSize("LIVE").x;
    } else {
      list->AddCircle(dot, 3.5f * s - 0.5f, packColor(palette::accent, alpha), 0, 1.5f * s);
      const std::string lag = radioLagText(behind);
      list->AddText(ImVec2(columnX + 12 * s, line2Y), styleColor(palette::accent, 1), lag.c_str());
      statusW = 12 * s + ImGui::CalcTextSize(lag.c_str()).x;
      // The lag is a link back to the live edge.
      const ImVec2 keep = ImGui::GetCursorScreenPos();
      ImGui::SetCursorScreenPos(ImVec2(columnX, line2Y));
      // The button lies over text already drawn. Its width is at least 1 because ImGui does not
      // accept an item of zero size here.
      if (ImGui::InvisibleButton("##golive", ImVec2(std::max(statusW, 1.0f), fs))) player.radioGoLive();
      if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", tr("Zeitversetzt – Klick: zurück zu live"));
      }
      // Puts the layout cursor back where it was before the link.
      ImGui::SetCursorScreenPos(keep);
    }
    line2X = columnX + statusW + 8 * s;
  }
  // Takes off 50 units of spare room and whatever the radio status used: a text width of 300 with
  // the line starting 48 further right leaves 202.
  const float line2W = std::max(0.0f, textW - 50 * s - (line2X - columnX));
  // A file without an artist has no second line (ellipsizing nothing gives "…").
  if (!lines.line2.empty()) {
    const std::string line2 = ellipsize(lines.line2, line2W);
    list->AddText(ImVec2(line2X, line2Y), styleColor(lines.error ? palette::warning : palette::muted, 1), line2.c_str());
  }
  if (!timeText.empty()) {
    const float w = ImGui::CalcTextSize(timeText.c_str()).x;
    // Right-aligned in the reserved strip, half a line below the first text line and so about
    // midway between the two.
    list->AddText(ImVec2(columnX + columnW - w, line1Y + fs / 2), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                  timeText.c_str());
  }

  // Right-hand controls after the column.
  float x = columnX + columnW + 8 * s;
  ImGui::SetCursorScreenPos(ImVec2(x, R + 4 * s));
  if (radio) {
    if (roundIconButton("##save", IconSave, 32 * s, false, tr("Song speichern (Musik/Quorvant-Mitschnitte)"))) {
      const SaveSongResult saved = media.saveRadioRecording(recordingsDir());
      // An empty message means there is nothing to tell.
      if (!saved.message.empty()) showToast(saved.message);
    }
    ImGui::SameLine(0, 4 * s);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, R + 4 * s));
  }
  if (roundIconButton("##mute", settings.muted ? IconMute : IconVolume, 32 * s, false,
                      tr(settings.muted ? "Ton an" : "Stumm")))
    settings.muted = !settings.muted;
  ImGui::SameLine(0, 2 * s);
  const float frameH = fs + 2 * style.FramePadding.y;
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, R + (40 * s - frameH) / 2));
  ImGui::SetNextItemWidth(90 * s);
  float percent = settings.volume * 100;
  // The setting is a fraction, the slider shows per cent. Moving the slider also ends muting, so
  // the new volume is heard at once.
  if (valueSliderFloat("##volume", &percent, 0, 100, "%.0f %%")) {
    settings.volume = std::clamp(percent / 100, 0.0f, 1.0f);
    settings.muted = false;
  }
  ImGui::SameLine(0, 6 * s);
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, R + 4 * s));
  if (roundIconButton("##library", IconList, 32 * s, musicPanelOpen, tr("Musik-Bibliothek (M)")))
    musicPanelOpen = !musicPanelOpen;

  // [SECTION] Row 2: seek bar or the idle buttons

  const float row2Y = R + 40 * s + 6 * s;
  ImGui::SetCursorScreenPos(ImVec2(rowStart.x, row2Y));
  const double duration = player.duration();
  // The duration must be above 0, since the position is divided by it below.
  if (layout == MediaBarLayout::File && duration > 0) {
    const float x0 = rowStart.x, W = contentW;
    // The clickable strip is 14 units high, much taller than the 3 or 5 unit line drawn inside it.
    ImGui::InvisibleButton("##seek", ImVec2(std::max(W, 1.0f), 14 * s));
    const bool held = ImGui::IsItemActive();
    const bool hot = held || ImGui::IsItemHovered();
    if (held) {
      seeking = true;
      // The item stays active when the pointer leaves it during a drag, hence the clamp. With the
      // bar from 100 to 500, the pointer at 300 and 200 s of sound, the target is 0.5 x 200 = 100
      // s.
      seekTarget = std::clamp((io.MousePos.x - x0) / W, 0.0f, 1.0f) * static_cast<float>(duration);
    } else if (seeking) {
      // The player seeks once, on release.
      player.seek(seekTarget);
      // Cleared together with the seek, otherwise the player would be sent back to the target in
      // every following frame.
      seeking = false;
    }
    const double shown = seeking ? seekTarget : player.position();
    // Keeps the filled part inside the track even if the position runs past the duration.
    const float f = std::clamp(static_cast<float>(shown / duration), 0.0f, 1.0f);
    const float cy = row2Y + 7 * s;
    const float thick = (hot ? 5 : 3) * s;
    list->AddRectFilled(ImVec2(x0, cy - thick / 2), ImVec2(x0 + W, cy + thick / 2),
                        packColor(ImVec4(1, 1, 1, 1), 0.1f * alpha), thick);
    gradientBar(list, ImVec2(x0, cy - thick / 2), ImVec2(x0 + f * W, cy + thick / 2), packColor(palette::accent, alpha),
                packColor(palette::violet, alpha), thick);
    if (hot) list->AddCircleFilled(ImVec2(x0 + f * W, cy), 6 * s, packColor(palette::text, alpha));
  } else {
    if (seeking) seeking = false;  // the file went away during a drag
    if (layout == MediaBarLayout::Idle) {
      // Only sets a flag for the caller; nothing is opened while the bar is being drawn.
      if (iconTextButton(tr("Dateien"), IconPlus)) actions.openFiles = true;
      ImGui::SameLine();
      if (iconTextButton(tr("Radio"), IconRadio)) {
        musicPanelOpen = true;
        radioTabActive = true;
      }
    } else {
      // Radio, and a file whose length is not above 0, have no seek bar; an item of height 1
      // stands in its place.
      ImGui::Dummy(ImVec2(std::max(contentW, 1.0f), 1));
    }
  }

  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace quor
