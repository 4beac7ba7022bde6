// The Kaffee page: a picture card inviting a small donation.
#include "app/base/Translation.h"
#include "platform/open_url.h"
#include "render/Image.h"
#include "ui/Icons.h"
#include "ui/Ui.h"
#include "ui/UiFonts.h"
#include "ui/UiPages.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <cstdint>
#include <cstdio>

namespace quor {

// Draws the donation card and builds the addresses its buttons open. The card is laid out first,
// from the picture's proportions and upwards from its bottom edge; then picture, shade and border
// go to the draw list, and the text and buttons are placed on top at computed positions. Each
// button passes its amount through donationUrl(): 5 appends "/5EUR", while 0 or less gives the
// plain address and leaves the amount open.
std::string donationUrl(int amount) {
  if (amount <= 0) return kDonationUrl;
  return std::string(kDonationUrl) + "/" + std::to_string(amount) + "EUR";
}

void drawCoffeePage(Ui& ui) {
  const float s = ui.uiScale;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float alpha = style.Alpha;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const float W = ImGui::GetContentRegionAvail().x;
  const ImVec2 cursor = ImGui::GetCursorPos();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  if (!ui.coffeeImageTried && ui.initialized) {
    // Most runs never open this page: the picture is decoded when it first
    // shows (and only with the interface's OpenGL objects made).
    ui.coffeeImageTried = true;
    // The flag is set before loading, so a load that yields no picture is not repeated on each
    // frame.
    ui.coffeeImage = loadImageResource("images/coffee.jpg");
  }
  const Texture& picture = ui.coffeeImage;
  // Keeps the picture's proportions: 800 x 600 at a width of 400 gives a height of 300. Without a
  // picture the card is half as high as wide, and this also avoids a division by zero.
  const float Hc = picture.width >= 1 ? W * static_cast<float>(picture.height) / static_cast<float>(picture.width)
                                      : 0.5f * W;
  const float x = p.x, y = p.y, right = x + W, bottom = y + Hc;
  const float radius = 10 * s >= 0.5f ? 10 * s : 0;
  const float fs = ImGui::GetFontSize();

  if (picture.texture.get() != 0)
    list->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(picture.texture.get())), ImVec2(x, y),
                          ImVec2(right, bottom), ImVec2(0, 0), ImVec2(1, 1), packColor(ImVec4(1, 1, 1, 1), alpha),
                          radius);

  // The text block, laid out upwards from the card's bottom.
  const char* caption = tr("Gebaut an langen Abenden. Ich freue mich immer über einen Kaffee.");
  const float textX = x + 16 * s + fs + 8 * s;
  const float wrap = right - 16 * s - textX;
  // In a very narrow window wrap can fall to zero or below, which CalcTextSize would take as no
  // wrapping at all; hence the minimum of 1.
  const float captionH = ImGui::CalcTextSize(caption, nullptr, false, wrap > 1 ? wrap : 1).y;
  // The frame height is measured before the larger padding is pushed below; the 6 units are its 3
  // extra above and 3 below. Change both together.
  const float buttonRow = ImGui::GetFrameHeight() + 6 * s;
  // Top of the caption, found by subtracting from the bottom: margin, note line, gap, button row,
  // gap, caption. With scale 1, a 16 pixel font, a row of 28 and a caption of 16, a bottom of 400
  // gives 307.92.
  const float G = bottom - 14 * s - 0.88f * fs - 10 * s - buttonRow - 10 * s - captionH;

  // Shade over the picture.
  const ImVec4 shade(3 / 255.0f, 3 / 255.0f, 10 / 255.0f, 1);
  const float top = G - 44 * s;
  const float mid = top + 0.45f * (bottom - top);
  const float low = bottom - 10 * s;
  const ImU32 a0 = styleColor(shade, 0), a1 = styleColor(shade, 224 / 255.0f), a2 = styleColor(shade, 242 / 255.0f);
  if (mid > top) list->AddRectFilledMultiColor(ImVec2(x, top), ImVec2(right, mid), a0, a0, a1, a1);
  if (low > mid) list->AddRectFilledMultiColor(ImVec2(x, mid), ImVec2(right, low), a1, a1, a2, a2);
  // Multi-colour rectangles cannot have round corners, so the gradient stops 10 units above the
  // bottom and this rounded strip covers the rest in the gradient's final colour.
  list->AddRectFilled(ImVec2(x, bottom - 20 * s), ImVec2(right, bottom), a2, radius, ImDrawFlags_RoundCornersBottom);
  list->AddRect(ImVec2(x + 0.5f, y + 0.5f), ImVec2(right - 0.5f, bottom - 0.5f), styleColor(palette::border, 0.2f),
                radius);

  drawIcon(list, 0, x + 16 * s + fs / 2, G + 0.55f * fs, fs, styleColor(palette::heart, 1), 1.5f * s);
  ImGui::SetCursorScreenPos(ImVec2(textX, G));
  // The wrap position is counted from the window's edge, not the screen's, so it is derived from
  // the cursor after that has been moved to the text.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
  ImGui::TextColored(palette::muted, "%s", caption);
  ImGui::PopTextWrapPos();

  ImGui::SetCursorScreenPos(ImVec2(x + 16 * s, G + captionH + 10 * s));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14 * s, style.FramePadding.y + 3 * s));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(1, 1, 1, 0.07f));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(1.0f, 0.561f, 0.639f, 0.22f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(1.0f, 0.561f, 0.639f, 0.34f));
  for (int amount : {1, 2, 5}) {
    char label[32];
    std::snprintf(label, sizeof label, "%d €", amount);
    if (ImGui::Button(label, ImVec2(56 * s, 0))) openUrl(donationUrl(amount));
    if (ImGui::IsItemHovered()) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      ImGui::SetTooltip(tr("PayPal: %d €"), amount);
    }
    // Also runs after the last amount, which puts the button for a free amount in the same row.
    ImGui::SameLine();
  }
  if (ImGui::Button(tr("Anderer Betrag"))) openUrl(donationUrl(0));
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", tr("Den Betrag wählst du bei PayPal."));
  }
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar();

  const char* note = tr("Die Knöpfe öffnen PayPal.");
  list->AddText(fontForPixels(13.2f * s), 13.2f * s, ImVec2(x + 16 * s, bottom - 14 * s - 0.88f * fs),
                styleColor(palette::muted, 1), note);

  // The widgets above left the cursor inside the card. Going back to the saved start plus the
  // card's height, then submitting an item, makes the window's content reach past the card.
  ImGui::SetCursorPos(ImVec2(cursor.x, cursor.y + Hc));
  ImGui::Dummy(ImVec2(W, 4 * s));
}

}  // namespace quor
