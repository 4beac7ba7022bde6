// The theme: the library's dark set with the interface's own sizes and
// colours, every size multiplied by the interface scale.
#include "ui/UiStyle.h"

#include "ui/UiFonts.h"

namespace quor {

namespace {
// Keeps one scale for the whole interface and rebuilds ImGui's style from it. Applying a theme
// stores the scale first, then resets the style, fills in sizes and colours and finally asks the
// fonts to follow. The stored scale is readable even before an ImGui context exists. The colour
// helpers turn palette entries into the packed form that draw lists take.
float gThemeScale = 1;

ImVec4 white(float alpha) { return ImVec4(1, 1, 1, alpha); }
ImVec4 rgba(const ImVec4& rgb, float alpha) { return ImVec4(rgb.x, rgb.y, rgb.z, alpha); }
}  // namespace

ImU32 packColor(const ImVec4& rgb, float alpha) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(rgb.x, rgb.y, rgb.z, alpha));
}

ImU32 styleColor(const ImVec4& rgb, float alpha) {
  // Draw lists do not apply the style alpha to colours handed to them, so it is multiplied in
  // here. Without a context there is no style to read and 1 stands in.
  const float styleAlpha = ImGui::GetCurrentContext() ? ImGui::GetStyle().Alpha : 1.0f;
  return packColor(rgb, alpha * styleAlpha);
}

float themeScale() { return gThemeScale; }

void applyTheme(float scale) {
  gThemeScale = scale;
  // Without a context only the scale is remembered; style and fonts stay untouched until the theme
  // is applied again.
  if (!ImGui::GetCurrentContext()) return;
  ImGuiStyle& style = ImGui::GetStyle();
  // Starting from a fresh style keeps repeated calls from compounding: ScaleAllSizes multiplies
  // what it finds, so 1.5 applied twice would otherwise give 2.25.
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  // The library's own sizes scale first; the interface's values are then set
  // exactly, since the library rounds some of them down while scaling.
  style.ScaleAllSizes(scale);
  // Pairs are given at scale 1: at 1.5 the window padding of 18 by 16 becomes 27 by 24.
  auto v = [scale](float x, float y) { return ImVec2(x * scale, y * scale); };
  style.WindowPadding = v(18, 16);
  style.WindowRounding = 14 * scale;
  style.WindowBorderSize = 1 * scale;
  style.ChildRounding = 10 * scale;
  style.PopupRounding = 10 * scale;
  style.PopupBorderSize = 1 * scale;
  style.FramePadding = v(10, 6);
  style.FrameRounding = 8 * scale;
  style.FrameBorderSize = 1 * scale;
  style.ItemSpacing = v(10, 9);
  style.ItemInnerSpacing = v(8, 6);
  style.ScrollbarSize = 10 * scale;
  style.ScrollbarRounding = 8 * scale;
  style.GrabMinSize = 12 * scale;
  style.GrabRounding = 8 * scale;
  style.TabRounding = 6 * scale;
  style.TabBorderSize = 0;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = palette::text;
  c[ImGuiCol_TextDisabled] = palette::muted;
  // These three share one colour so that a title bar blends into its window, focused or not.
  c[ImGuiCol_WindowBg] = c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = rgba(palette::panel, 0.94f);
  c[ImGuiCol_ChildBg] = c[ImGuiCol_BorderShadow] = c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = ImVec4(0.05f, 0.06f, 0.11f, 0.98f);
  c[ImGuiCol_Border] = c[ImGuiCol_Separator] = c[ImGuiCol_TableBorderLight] = rgba(palette::border, 0.20f);
  c[ImGuiCol_FrameBg] = white(0.05f);
  c[ImGuiCol_FrameBgHovered] = white(0.08f);
  c[ImGuiCol_FrameBgActive] = white(0.12f);
  c[ImGuiCol_ScrollbarGrab] = white(0.08f);
  c[ImGuiCol_ScrollbarGrabHovered] = white(0.12f);
  c[ImGuiCol_ScrollbarGrabActive] = white(0.20f);
  c[ImGuiCol_CheckMark] = c[ImGuiCol_SliderGrab] = c[ImGuiCol_NavHighlight] = palette::accent;
  c[ImGuiCol_SliderGrabActive] = palette::violet;
  c[ImGuiCol_Button] = white(0.05f);
  c[ImGuiCol_ButtonHovered] = white(0.12f);
  c[ImGuiCol_ButtonActive] = white(0.18f);
  c[ImGuiCol_Header] = rgba(palette::accent, 0.16f);
  c[ImGuiCol_HeaderHovered] = rgba(palette::accent, 0.24f);
  c[ImGuiCol_HeaderActive] = rgba(palette::accent, 0.32f);
  c[ImGuiCol_TabHovered] = white(0.05f);
  // Tabs are drawn by the widget kit; the library's own stay invisible.
  c[ImGuiCol_Tab] = c[ImGuiCol_TabActive] = c[ImGuiCol_TabUnfocused] = c[ImGuiCol_TabUnfocusedActive] =
      ImVec4(0, 0, 0, 0);
  c[ImGuiCol_TableHeaderBg] = white(0.05f);
  c[ImGuiCol_TableRowBgAlt] = white(0.02f);

  // Comes last and only with a context; text would otherwise keep the old size beside newly scaled
  // frames.
  requestFontScale(scale);
}

}  // namespace quor
