// Drawing helpers of the party overlays (the party card and the wish
// notices), usable by any overlay on a draw list. Main thread.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quor {

// A square cover with rounded corners, or the note placeholder without a texture.
void drawRoundedImage(ImDrawList* list, uint32_t texture, ImVec2 topLeft, float side, float radius, float alpha);
// A one-line label anchored at its right edge and vertical centre; returns its width.
float drawPill(ImDrawList* list, ImFont* font, float fontSize, ImVec2 anchor, std::string_view text, float maxWidth,
               float scale, float alpha);
// The scale of both overlays: the interface scale, grown or shrunk with the display height.
float partyScale(float uiScale, float displayHeight);
// The wish notice's first text ("%s wünscht sich " or "Neuer Wunsch: "), translated.
std::string wishLead(const std::string& guestName);
// The wished title in the quotes of the interface language: „…“ in German,
// “…” in English.
std::string wishQuoted(const std::string& title);
// The wish notice's second line: the artist and where the track landed.
std::string wishSecondLine(const std::string& artist, int position);

}  // namespace quor
