// The decisions of the lyrics and clock overlays, apart from their drawing:
// which line is current, the colours of the sung part, where the clock goes.
#pragma once

#include "nowplaying/Lyrics.h"
#include "app/base/Color.h"

namespace quor {

// The last line whose time is at most t (lines sorted by time); -1 before
// the first.
int currentLyricsLine(const Lyrics& lyrics, double t);

// The gradient a -> b -> c at u in [0, 1], lifted toward white by f.
Color3 lyricsGradient(const Color3& a, const Color3& b, const Color3& c, float u, float f);

// The size factor of the card and the clock: clamp(H / (900 s), 0.7, 1).
float overlaySizeFactor(float displayHeight, float uiScale);

struct ClockBox {
  float x = 0, y = 0;
};
// Where a w x h clock goes for `position` (clamped to 0..5) on a W x H
// display; `reserve` is the media bar's height times its fade; `card` the
// phone-remote card {x0, y0, x1, y1}, all 0 when none; `meters` the HUD's
// meter panel the same way (null or all 0 when it is off). The clock keeps
// below the meters, then clear of the card.
ClockBox clockPlace(int position, float W, float H, float uiScale, float w, float h, float reserve,
                    const float card[4], const float* meters = nullptr);

}  // namespace quor
