// Vector icons drawn on a draw list at run time: any size, any colour, no
// icon font and no images.
#pragma once

#include <imgui.h>

namespace quor {

enum IconId : int {
  IconHeart = 0,
  IconGear = 1,
  IconClose = 2,
  IconSave = 3,
  IconPulse = 4,
  IconPalette = 5,
  IconFilm = 6,
  IconKeyboard = 7,
  IconInfo = 8,
  IconPlay = 9,
  IconPause = 10,
  IconPrevious = 11,
  IconNext = 12,
  IconVolume = 13,
  IconMute = 14,
  IconList = 15,
  IconShuffle = 16,
  IconRepeat = 17,
  IconRepeatOne = 18,
  IconStar = 19,
  IconStarFilled = 20,
  IconPlus = 21,
  IconFolder = 22,
  IconTrash = 23,
  IconRadio = 24,
  IconSearch = 25,
  IconNote = 26,
  IconGrid = 27,
  IconResetView = 28,
  IconPhone = 29,
  IconCaptions = 30,
  IconAlarmClock = 31,
  IconBulb = 32,
};
inline constexpr int kIconCount = 33;

// Icon `id` (0..32; anything else draws nothing) centred at (cx, cy), `size`
// pixels across, strokes `thickness` pixels wide.
void drawIcon(ImDrawList* list, int id, float cx, float cy, float size, ImU32 color, float thickness);
void drawHeart(ImDrawList* list, float cx, float cy, float size, ImU32 color, float thickness);
void drawStar(ImDrawList* list, float cx, float cy, float size, ImU32 color, float thickness, bool filled);
// A filled triangle with its tip at `tip`, its base `size` back along the unit
// direction `d` and its base corners 0.6 x size either side of the axis.
void drawTriangle(ImDrawList* list, ImVec2 tip, ImVec2 d, float size, ImU32 color);

}  // namespace quor
