/*
 * Derives the backup folder from the library, places a tool window before it begins and draws its
 * heading.
 */
#include "library_ui/ToolWindow.h"

#include "library/Library.h"
#include "ui/UiFonts.h"

#include <imgui.h>

#include <algorithm>

namespace quor {

std::filesystem::path tagBackupFolder(const Library* library) {
  return library ? library->dataFolder / "tag-backups" : std::filesystem::path();
}

void placeToolWindow(bool& shownBefore, float w, float h, float minW, float minH, float s) {
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  const float dw = std::max(d.x, 1.0f), dh = std::max(d.y, 1.0f);
  // Forced once per flag, so later frames leave the user's own move and resize alone.
  if (!shownBefore) {
    ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, d.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(d.x - 24 * s, w), std::min(d.y - 24 * s, h)), ImGuiCond_Always);
    shownBefore = true;
  }
  // The minimum yields to the display: minW 600 on a width of 500 becomes 500, never above the
  // maximum.
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(dw, minW), std::min(dh, minH)), ImVec2(dw, dh));
}

void toolTitle(const char* text) {
  ImFont* large = uiFonts().large;
  if (large) ImGui::PushFont(large);
  ImGui::TextUnformatted(text);
  if (large) ImGui::PopFont();
}

}  // namespace quor
