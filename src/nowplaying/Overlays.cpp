/*
 * Computes what the lyrics and clock overlays show and where, from the arguments alone. The clock
 * gets a place from its position number first and is then moved off the meters and the card.
 */
#include "nowplaying/Overlays.h"

#include <algorithm>
#include <cmath>

namespace quor {

int currentLyricsLine(const Lyrics& lyrics, double t) {
  // Finds the first line later than t; the one before it is current. Times 1, 3, 3 with t = 3 give
  // index 2, the last of the equals.
  const auto it = std::upper_bound(lyrics.lines.begin(), lyrics.lines.end(), t,
                                   [](double v, const LyricsLine& l) { return v < l.time; });
  return static_cast<int>(it - lyrics.lines.begin()) - 1;
}

Color3 lyricsGradient(const Color3& a, const Color3& b, const Color3& c, float u, float f) {
  auto mix = [](const Color3& x, const Color3& y, float w) {
    return Color3{x.r + (y.r - x.r) * w, x.g + (y.g - x.g) * w, x.b + (y.b - x.b) * w};
  };
  const Color3 base = u < 0.5f ? mix(a, b, 2 * u) : mix(b, c, 2 * u - 1);
  return Color3{base.r + (1 - base.r) * f, base.g + (1 - base.g) * f, base.b + (1 - base.b) * f};
}

float overlaySizeFactor(float displayHeight, float uiScale) {
  return std::clamp(displayHeight / (900.0f * uiScale), 0.7f, 1.0f);
}

ClockBox clockPlace(int position, float W, float H, float s, float w, float h, float reserve, const float card[4],
                    const float* meters) {
  // Positions 0 to 2 are the top row and 3 to 5 the bottom, each left, centre, right.
  const int p = std::clamp(position, 0, 5);
  const int column = p % 3;
  const bool bottom = p >= 3;
  const float m = 18 * s;
  ClockBox box;
  box.x = column == 0 ? m : column == 1 ? std::floor((W - w) / 2) : W - m - w;
  if (!bottom) box.y = column == 1 ? m : 74 * s;
  else box.y = column == 1 ? H - 44 * s - reserve - 12 * s - h : H - m - reserve - h;
  if (meters) {
    const float mx0 = meters[0], my0 = meters[1], mx1 = meters[2], my1 = meters[3];
    if (mx1 > mx0 && mx1 > box.x && box.x + w > mx0 && my1 > box.y && box.y + h > my0) box.y = my1 + 12 * s;
  }
  const float x0 = card[0], y0 = card[1], x1 = card[2], y1 = card[3];
  // Tests the y already shifted by the meters, so this comes second. An all-zero card fails x1 >
  // x0.
  if (x1 > x0 && x1 > box.x && box.x + w > x0 && y1 > box.y && box.y + h > y0)
    box.y = bottom ? y0 - 12 * s - h : y1 + 12 * s;
  return box;
}

}  // namespace quor
