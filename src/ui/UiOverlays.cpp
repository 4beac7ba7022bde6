// The small elements around the picture: top buttons, HUD, hints and the
// toast, splash, software cursor, and the export, alarm and coffee windows.
#include "ui/Ui.h"

#include "ui/UiFonts.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace quor {

void Ui::drawTopButtons(UiContext&) {}

void Ui::drawMeters(UiContext&) {}

// The toast: one line above the media bar, fading in its last 0.9 s.
void Ui::drawHints(UiContext&) {
  if (toastTime <= 0) return;
  const ImGuiIO& io = ImGui::GetIO();
  toastTime -= io.DeltaTime;
  const float a = std::clamp(toastTime, 0.0f, 0.9f);
  if (a <= 0.01f) return;
  ImDrawList* list = ImGui::GetForegroundDrawList();
  const float y = io.DisplaySize.y - 44 * uiScale - mediaBarReserve;
  const float width = std::ceil(ImGui::CalcTextSize(toastText.c_str()).x);
  const float x = (io.DisplaySize.x - width) / 2;
  list->AddText(ImVec2(x + 1, y + 1), IM_COL32(0, 0, 0, 160), toastText.c_str());
  list->AddText(ImVec2(x, y), styleColor(palette::text, a), toastText.c_str());
}

void Ui::drawSplash() {}

void Ui::drawCursor(UiContext&) {}

void Ui::drawExportProgress(UiContext&, UiActions&) {}

void Ui::drawAlarmToast(UiContext&, UiActions&) {}

void Ui::drawCoffeeToast(UiContext&) {}

}  // namespace quor
