// The 33 icons as paths in units of the icon size around its centre.
#include "ui/Icons.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace quor {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Looks at the alpha bits alone, so any colour at alpha 0 counts, whatever its red, green and
// blue.
bool invisible(ImU32 color) { return (color & IM_COL32_A_MASK) == 0; }

// Draws in icon units: (0, 0) is the centre, x grows to the right and y downwards, and the icon
// spans about -0.5 to 0.5. With cx = 100 and s = 24, dx = 0.5 lands at x = 112. The draw list is
// borrowed, and drawIcon has checked it for null before it builds a Pen.
struct Pen {
  ImDrawList* list;
  float cx, cy, s;
  ImU32 color;
  // In pixels, unlike the coordinates and radii: strokes do not grow with s.
  float th;

  ImVec2 p(float dx, float dy) const { return ImVec2(cx + dx * s, cy + dy * s); }
  void line(float x0, float y0, float x1, float y1, float thick) const { list->AddLine(p(x0, y0), p(x1, y1), color, thick); }
  void line(float x0, float y0, float x1, float y1) const { line(x0, y0, x1, y1, th); }
  // Segment count 0 lets ImGui choose one to suit the radius in pixels.
  void circle(float dx, float dy, float r) const { list->AddCircle(p(dx, dy), r * s, color, 0, th); }
  void disc(float dx, float dy, float r) const {
    // A dot under half a pixel in radius is left out. The keyboard's keys, 0.035 in radius,
    // therefore vanish below a size of about 14.3 pixels.
    if (r * s < 0.5f) return;
    list->AddCircleFilled(p(dx, dy), r * s, color, 0);
  }
  // The first point is the top left corner and the second the bottom right; rounding is in icon
  // units too and is scaled here.
  void rect(float x0, float y0, float x1, float y1, float rounding) const {
    list->AddRect(p(x0, y0), p(x1, y1), color, rounding * s, 0, th);
  }
  void box(float x0, float y0, float x1, float y1, float rounding) const {
    list->AddRectFilled(p(x0, y0), p(x1, y1), color, rounding * s);
  }
  void triangle(float x0, float y0, float x1, float y1, float x2, float y2) const {
    list->AddTriangleFilled(p(x0, y0), p(x1, y1), p(x2, y2), color);
  }
  // Angles are in radians from the right-hand side and run clockwise on screen, because y points
  // down.
  void arc(float dx, float dy, float r, float a0, float a1) const {
    list->PathArcTo(p(dx, dy), r * s, a0, a1, 0);
    // PathStroke also empties the list's path, so the next shape starts afresh; points left behind
    // would be joined to it.
    list->PathStroke(color, 0, th);
  }
  // Takes points in icon units and scales them here, so callers must not pass them through p
  // first.
  void polyline(std::initializer_list<ImVec2> points, bool closed) const {
    for (const ImVec2& q : points) list->PathLineTo(p(q.x, q.y));
    list->PathStroke(color, closed ? ImDrawFlags_Closed : 0, th);
  }
  void speaker() const {
    const ImVec2 pts[] = {p(-0.44f, -0.14f), p(-0.24f, -0.14f), p(0, -0.36f), p(0, 0.36f), p(-0.24f, 0.14f), p(-0.44f, 0.14f)};
    // The speaker is concave at its neck: filled as two convex parts.
    const ImVec2 body[] = {pts[0], pts[1], pts[4], pts[5]};
    // Shares the edge from pts[1] to pts[4] with the body, which closes the two parts into one
    // outline.
    const ImVec2 cone[] = {pts[1], pts[2], pts[3], pts[4]};
    list->AddConvexPolyFilled(body, 4, color);
    list->AddConvexPolyFilled(cone, 4, color);
  }
  // The arc stops 0.3 radians short of a full turn (5.983) and starts at 0.5, leaving a gap of 0.8
  // on the right for the arrowhead. The direction (0.3, 0.95) is the clockwise tangent at the
  // arc's end, so the head points along the ring.
  void repeatRing() const {
    arc(0, 0, 0.36f, 0.5f, 5.983f);
    drawTriangle(list, p(0.34f, -0.16f), ImVec2(0.3f, 0.95f), 0.17f * s, color);
  }
};

}  // namespace

// With the tip at (20, 0), d = (1, 0) and size 10, the base corners are (10, 6) and (10, -6). The
// direction is not normalised here: a longer d would stretch both the length and the width.
void drawTriangle(ImDrawList* list, ImVec2 tip, ImVec2 d, float size, ImU32 color) {
  const ImVec2 n(-d.y, d.x);
  const ImVec2 back(tip.x - d.x * size, tip.y - d.y * size);
  list->AddTriangleFilled(tip, ImVec2(back.x + n.x * 0.6f * size, back.y + n.y * 0.6f * size),
                          ImVec2(back.x - n.x * 0.6f * size, back.y - n.y * 0.6f * size), color);
}

void drawHeart(ImDrawList* list, float cx, float cy, float s, ImU32 color, float thickness) {
  if (invisible(color)) return;
  auto p = [&](float dx, float dy) { return ImVec2(cx + dx * s, cy + dy * s); };
  // Each row is one cubic curve: two control points, then the end point. A curve starts where the
  // one before it ended, so the order of the rows matters; the last three mirror the first three,
  // and the last one returns to the starting point at the bottom.
  static constexpr float kSegments[6][6] = {
      {-0.18f, 0.28f, -0.5f, 0.06f, -0.5f, -0.16f},  {-0.5f, -0.36f, -0.33f, -0.46f, -0.21f, -0.46f},
      {-0.1f, -0.46f, -0.02f, -0.38f, 0, -0.3f},     {0.02f, -0.38f, 0.1f, -0.46f, 0.21f, -0.46f},
      {0.33f, -0.46f, 0.5f, -0.36f, 0.5f, -0.16f},   {0.5f, 0.06f, 0.18f, 0.28f, 0, 0.42f},
  };
  list->PathLineTo(p(0, 0.42f));
  for (const auto& c : kSegments) list->PathBezierCubicCurveTo(p(c[0], c[1]), p(c[2], c[3]), p(c[4], c[5]), 0);
  list->PathStroke(color, ImDrawFlags_Closed, thickness);
}

void drawStar(ImDrawList* list, float cx, float cy, float s, ImU32 color, float thickness, bool filled) {
  if (invisible(color)) return;
  ImVec2 points[10];
  for (int i = 0; i < 10; ++i) {
    // Ten points 36 degrees apart, starting straight up at -90 degrees; even ones are the outer
    // tips and odd ones the notches between them.
    const float a = static_cast<float>(i) * kPi / 5 - kPi / 2;
    const float r = (i % 2 == 0 ? 0.48f : 0.2f) * s;
    points[i] = ImVec2(cx + std::cos(a) * r, cy + std::sin(a) * r);
  }
  if (!filled) {
    list->AddPolyline(points, 10, color, ImDrawFlags_Closed, thickness);
    return;
  }
  // The star is concave, so it is filled as a fan of triangles around its centre; the modulo joins
  // the last point to the first. The thickness plays no part here.
  for (int i = 0; i < 10; ++i) list->AddTriangleFilled(ImVec2(cx, cy), points[i], points[(i + 1) % 10], color);
}

void drawIcon(ImDrawList* list, int id, float cx, float cy, float s, ImU32 color, float th) {
  // Must come before the drawing, since the cases use the list unchecked. With kIconCount at 33,
  // both -1 and 33 are turned away.
  if (!list || id < 0 || id >= kIconCount || invisible(color)) return;
  const Pen d{list, cx, cy, s, color, th};
  switch (id) {
    case IconHeart: drawHeart(list, cx, cy, s, color, th); break;
    case IconGear: {
      for (int i = 0; i < 32; ++i) {
        const float a = static_cast<float>(i) * 2 * kPi / 32;
        // Points go in pairs: 1 and 2 lie on the outer radius, 3 and 4 on the inner, and so on,
        // which makes 8 teeth out of 32 points. For i = 0, -1 & 2 is 2, so that point is inner and
        // pairs up with 31.
        const float r = (((i - 1) & 2) == 0 ? 0.46f : 0.34f) * s;
        list->PathLineTo(ImVec2(cx + std::cos(a) * r, cy + std::sin(a) * r));
      }
      list->PathStroke(color, ImDrawFlags_Closed, th);
      d.circle(0, 0, 0.14f);
      break;
    }
    case IconClose:
      d.line(-0.3f, -0.3f, 0.3f, 0.3f);
      d.line(0.3f, -0.3f, -0.3f, 0.3f);
      break;
    case IconSave:
      d.rect(-0.42f, -0.42f, 0.42f, 0.42f, 0.12f);
      d.rect(-0.22f, -0.42f, 0.18f, -0.12f, 0);
      d.rect(-0.24f, 0.08f, 0.24f, 0.42f, 0);
      break;
    case IconPulse: d.polyline({{-0.48f, 0}, {-0.22f, 0}, {-0.1f, -0.36f}, {0.06f, 0.36f}, {0.18f, 0}, {0.48f, 0}}, false); break;
    case IconPalette:
      d.circle(0, 0, 0.44f);
      d.disc(-0.18f, -0.14f, 0.07f);
      d.disc(0.08f, -0.24f, 0.07f);
      d.disc(0.24f, 0, 0.07f);
      d.disc(-0.1f, 0.2f, 0.09f);
      break;
    case IconFilm:
      d.rect(-0.44f, -0.36f, 0.44f, 0.36f, 0.08f);
      d.line(-0.22f, -0.36f, -0.22f, 0.36f);
      d.line(0.22f, -0.36f, 0.22f, 0.36f);
      d.line(-0.44f, 0, -0.22f, 0);
      d.line(0.22f, 0, 0.44f, 0);
      break;
    case IconKeyboard:
      d.rect(-0.46f, -0.3f, 0.46f, 0.3f, 0.08f);
      for (float x : {-0.27f, -0.09f, 0.09f, 0.27f}) d.disc(x, -0.1f, 0.035f);
      d.line(-0.2f, 0.12f, 0.2f, 0.12f);
      break;
    case IconInfo:
      d.circle(0, 0, 0.44f);
      d.line(0, -0.04f, 0, 0.24f);
      d.disc(0, -0.2f, 0.05f);
      break;
    case IconPlay: d.triangle(-0.28f, -0.4f, 0.42f, 0, -0.28f, 0.4f); break;
    case IconPause:
      d.box(-0.32f, -0.38f, -0.08f, 0.38f, 0.06f);
      d.box(0.08f, -0.38f, 0.32f, 0.38f, 0.06f);
      break;
    case IconPrevious:
      d.box(-0.4f, -0.36f, -0.28f, 0.36f, 0);
      d.triangle(0.36f, -0.38f, -0.24f, 0, 0.36f, 0.38f);
      break;
    case IconNext:
      d.box(0.28f, -0.36f, 0.4f, 0.36f, 0);
      // The mirror image of the previous icon; the box swaps its x values as well, so that its
      // left edge still comes first.
      d.triangle(-0.36f, -0.38f, 0.24f, 0, -0.36f, 0.38f);
      break;
    case IconVolume:
      d.speaker();
      // Both waves share a centre just right of the cone and open 0.9 radians, about 52 degrees,
      // to either side of the horizontal.
      d.arc(0.02f, 0, 0.2f, -0.9f, 0.9f);
      d.arc(0.02f, 0, 0.38f, -0.9f, 0.9f);
      break;
    case IconMute:
      d.speaker();
      d.line(0.14f, -0.16f, 0.44f, 0.16f);
      d.line(0.44f, -0.16f, 0.14f, 0.16f);
      break;
    case IconList:
      d.line(-0.42f, -0.3f, 0.42f, -0.3f);
      d.line(-0.42f, 0, 0.42f, 0);
      // Shorter than the two lines above it, to leave room for the dot, whose left edge is at
      // 0.24.
      d.line(-0.42f, 0.3f, 0.1f, 0.3f);
      d.disc(0.32f, 0.3f, 0.08f);
      break;
    case IconShuffle:
      // The control points share their height with the nearer end, so both curves start and finish
      // level. They end at 0.34, just inside the arrowheads, whose bases lie at 0.48 - 0.16 =
      // 0.32.
      list->AddBezierCubic(d.p(-0.46f, 0.3f), d.p(-0.05f, 0.3f), d.p(-0.05f, -0.3f), d.p(0.34f, -0.3f), color, th, 0);
      list->AddBezierCubic(d.p(-0.46f, -0.3f), d.p(-0.05f, -0.3f), d.p(-0.05f, 0.3f), d.p(0.34f, 0.3f), color, th, 0);
      drawTriangle(list, d.p(0.48f, -0.3f), ImVec2(1, 0), 0.16f * s, color);
      drawTriangle(list, d.p(0.48f, 0.3f), ImVec2(1, 0), 0.16f * s, color);
      break;
    case IconRepeat: d.repeatRing(); break;
    case IconRepeatOne:
      d.repeatRing();
      d.disc(0, 0, 0.1f);
      break;
    case IconStar: drawStar(list, cx, cy, s, color, th, false); break;
    case IconStarFilled: drawStar(list, cx, cy, s, color, th, true); break;
    case IconPlus:
      d.line(-0.36f, 0, 0.36f, 0);
      d.line(0, -0.36f, 0, 0.36f);
      break;
    case IconFolder:
      d.polyline({{-0.44f, -0.3f}, {-0.12f, -0.3f}, {0, -0.18f}, {0.44f, -0.18f}, {0.44f, 0.34f}, {-0.44f, 0.34f}}, true);
      break;
    case IconTrash:
      d.line(-0.38f, -0.26f, 0.38f, -0.26f);
      d.rect(-0.12f, -0.4f, 0.12f, -0.26f, 0);
      d.rect(-0.28f, -0.2f, 0.28f, 0.42f, 0.06f);
      break;
    case IconRadio:
      d.disc(0, 0, 0.09f);
      for (float r : {0.24f, 0.42f}) {
        d.arc(0, 0, r, -0.7f, 0.7f);
        // The same arc turned by half a circle, so the waves open to the left as well.
        d.arc(0, 0, r, kPi - 0.7f, kPi + 0.7f);
      }
      break;
    case IconSearch:
      d.circle(-0.08f, -0.08f, 0.28f);
      // Starts about 0.3 from the lens centre, just outside its radius of 0.28, so the handle does
      // not reach into the glass.
      d.line(0.13f, 0.13f, 0.42f, 0.42f, th * 1.3f);
      break;
    case IconNote:
      d.disc(-0.2f, 0.28f, 0.14f);
      d.line(-0.07f, 0.28f, -0.07f, -0.4f);
      list->PathLineTo(d.p(-0.07f, -0.4f));
      list->PathBezierQuadraticCurveTo(d.p(0.3f, -0.3f), d.p(0.32f, 0), 0);
      list->PathStroke(color, 0, th);
      break;
    case IconGrid:
      // Squares of 0.36 from -0.42 and from 0.06 leave a gap of 0.12 and end at 0.42, which keeps
      // the grid centred.
      for (const ImVec2 corner : {ImVec2(-0.42f, -0.42f), ImVec2(0.06f, -0.42f), ImVec2(-0.42f, 0.06f), ImVec2(0.06f, 0.06f)})
        d.rect(corner.x, corner.y, corner.x + 0.36f, corner.y + 0.36f, 0.08f);
      break;
    case IconResetView:
      d.arc(0, 0, 0.36f, -2.4f, 2.0f);
      // The tip sits on the arc's end at 2.0 radians, and (-0.91, -0.42) is the clockwise tangent
      // there. A change of the end angle must change all three.
      drawTriangle(list, d.p(0.36f * std::cos(2.0f), 0.36f * std::sin(2.0f)), ImVec2(-0.91f, -0.42f), 0.16f * s, color);
      break;
    case IconPhone:
      d.rect(-0.34f, -0.42f, 0.08f, 0.42f, 0.08f);
      d.line(-0.18f, 0.3f, -0.08f, 0.3f);
      d.arc(0.08f, -0.05f, 0.2f, -0.75f, 0.75f);
      d.arc(0.08f, -0.05f, 0.36f, -0.75f, 0.75f);
      break;
    case IconCaptions:
      d.rect(-0.46f, -0.36f, 0.46f, 0.36f, 0.1f);
      d.line(-0.28f, 0.06f, 0.28f, 0.06f);
      d.line(-0.18f, 0.2f, 0.18f, 0.2f);
      break;
    case IconAlarmClock:
      d.circle(0, 0.04f, 0.36f);
      d.line(0, 0.04f, 0, -0.16f);
      d.line(0, 0.04f, 0.14f, 0.12f);
      d.line(-0.42f, -0.26f, -0.26f, -0.42f);
      d.line(0.42f, -0.26f, 0.26f, -0.42f);
      break;
    case IconBulb:
      // Runs clockwise over the top from the lower left (135 degrees) to the lower right (405), so
      // the right neck point has to follow first; the other order would cross the outline.
      list->PathArcTo(d.p(0, -0.1f), 0.3f * s, 3 * kPi / 4, 9 * kPi / 4, 0);
      list->PathLineTo(d.p(0.14f, 0.26f));
      list->PathLineTo(d.p(-0.14f, 0.26f));
      list->PathStroke(color, ImDrawFlags_Closed, th);
      d.line(-0.12f, 0.38f, 0.12f, 0.38f);
      break;
    // Not reached while every id below kIconCount has a case; an icon added without one would draw
    // nothing.
    default: break;
  }
}

}  // namespace quor
