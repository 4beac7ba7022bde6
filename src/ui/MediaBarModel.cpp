/*
 * Decides what the media bar shows from the facts passed in, and keeps no state: even the fade
 * takes its current value and returns the next. The layout is worked out first, and the pause test
 * and the text lines build on it.
 */
#include "ui/MediaBarModel.h"

#include "app/base/Translation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quor {

// The player's own file or station comes first; the session gets the bar only with nothing queued
// and no station chosen.
MediaBarLayout mediaBarLayout(const MediaBarFacts& f) {
  if (f.kind == PlaybackKind::File) return MediaBarLayout::File;
  if (f.kind == PlaybackKind::Radio) return MediaBarLayout::Radio;
  if (f.sessionReports && f.queueEmpty && !f.stationChosen) return MediaBarLayout::Session;
  return MediaBarLayout::Idle;
}

bool mediaBarShowsPause(const MediaBarFacts& f) {
  if (mediaBarLayout(f) == MediaBarLayout::Session) return f.sessionPlaying;
  return playsOrBuffers(f.state);
}

MediaBarLines mediaBarLines(const MediaBarFacts& f) {
  MediaBarLines out;
  const MediaBarLayout layout = mediaBarLayout(f);
  // Tests the facts, not the layout: another application's record fills the lines even when a
  // non-empty queue makes the layout Idle.
  if (f.kind == PlaybackKind::None && f.systemSession) {
    out.line1 = !f.sessionTitle.empty() ? f.sessionTitle : f.sessionApp;
    out.line2 = f.sessionArtist;
    if (!f.sessionApp.empty()) out.line2 += out.line2.empty() ? f.sessionApp : "  ·  " + f.sessionApp;
    return out;
  }
  if (layout == MediaBarLayout::File || layout == MediaBarLayout::Radio || f.state == PlayerState::Error) {
    out.line1 = !f.title.empty() ? f.title : f.artist;
    if (!f.title.empty()) out.line2 = f.artist;
    if (f.state == PlayerState::Buffering) out.line2 = tr("Puffern …");
    if (f.state == PlayerState::Error) {
      out.line2 = trMessage(f.errorText);
      out.error = true;
    }
    if (out.line1.empty()) out.line1 = tr(layout == MediaBarLayout::Radio ? "Radio" : "Unbekannter Titel");
    return out;
  }
  out.line1 = tr("Keine Musik geladen");
  out.line2 = tr("Dateien öffnen oder Radio wählen");
  return out;
}

std::string formatPlayTime(double seconds) {
  // Cuts fractions off: 59.9 gives "0:59" and 125 gives "2:05".
  const long long whole = static_cast<long long>(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string formatTimePair(double position, double duration) {
  return formatPlayTime(position) + " / " + formatPlayTime(duration);
}

bool radioBackEnabled(double buffered) { return buffered >= kRadioMinBuffered; }
bool radioForwardEnabled(double behindLive) { return behindLive >= kRadioLiveLag; }
// Together with the enabling limit, the button jumps to live for lags from 3.5 to 18 seconds.
bool radioForwardGoesLive(double behindLive) { return behindLive <= kRadioLiveLabelLag; }

bool radioShowsLive(PlayerState state, double behindLive) {
  return state == PlayerState::Playing && behindLive < kRadioLiveLag;
}

std::string radioLagText(double behindLive) {
  // Adding a half before the cut rounds: 89.5 gives "-1:30".
  const long long whole = static_cast<long long>(std::max(0.0, behindLive) + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "-%lld:%02lld", whole / 60, whole % 60);
  return text;
}

BarRect mediaBarRect(float displayW, float displayH, float s, float rowTwo) {
  BarRect r;
  r.width = std::min(displayW - 32 * s, 680 * s);
  r.left = (displayW - r.width) / 2;
  r.height = 66 * s + rowTwo;
  // A second row makes the bar grow upwards, its bottom staying 16 * s above the display's edge.
  // rowTwo is added as given, not scaled.
  r.top = displayH - r.height - 16 * s;
  return r;
}

bool pointerNearMediaBar(const BarRect& bar, float s, bool focused, float x, float y) {
  // There is no lower limit: below the bar counts as near.
  return focused && y > bar.top - 50 * s && x > bar.left - 40 * s && x < bar.left + bar.width + 40 * s;
}

float mediaBarFade(float alpha, float target, float dt) {
  const float tau = target > alpha ? 0.08f : 0.5f;
  // Covers the same share of the way in equal time at any frame rate: fading in, about 63% after
  // 0.08 seconds. It cannot overshoot while dt is not negative.
  return alpha + (target - alpha) * (1.0f - std::exp(-dt / std::max(tau, 0.001f)));
}

}  // namespace quor
