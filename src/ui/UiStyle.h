// The interface's look: the palette every drawn element takes its colours
// from, and the theme that sizes the library's style for a scale.
#pragma once

#include <imgui.h>

namespace quor {

namespace palette {
inline const ImVec4 text{0.918f, 0.941f, 1.0f, 1.0f};
inline const ImVec4 muted{0.663f, 0.702f, 0.839f, 1.0f};
inline const ImVec4 accent{0.416f, 0.659f, 1.0f, 1.0f};
inline const ImVec4 violet{0.655f, 0.482f, 1.0f, 1.0f};
inline const ImVec4 heart{1.0f, 0.561f, 0.639f, 1.0f};
inline const ImVec4 warning{1.0f, 0.72f, 0.36f, 1.0f};
inline const ImVec4 success{0.42f, 0.86f, 0.6f, 1.0f};
inline const ImVec4 panel{0.035f, 0.043f, 0.086f, 1.0f};
inline const ImVec4 border{0.55f, 0.62f, 0.85f, 1.0f};
}  // namespace palette

// A palette colour at `alpha`, times the library's global style alpha, packed.
ImU32 styleColor(const ImVec4& rgb, float alpha);
// The same without the style alpha (for overlays that keep their own fade).
ImU32 packColor(const ImVec4& rgb, float alpha);

// The scale the theme was last applied for (b in the widget kit); 1 before.
float themeScale();

// Resets the library's style to its dark defaults, sets the interface's table
// on top and multiplies every size by `scale`. When the scale differs from the
// one the fonts were baked for, they are baked again before the next frame.
void applyTheme(float scale);

}  // namespace quor
