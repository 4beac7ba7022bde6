// What the settings window's pages share: the sidebar table, the section
// names of the director's status, and the small pieces of page text that are
// worth computing on their own (each page formats them into a fixed buffer).
#pragma once

#include "ui/SettingsPage.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quor {

struct AnalysisFrame;
struct KaraokeStats;
struct Settings;
class Director;
class LyricsManager;
class Ui;

struct SettingsPageRow {
  int32_t page;
  int32_t icon;
  const char* label;  // German; shown through tr
};
inline constexpr int kSettingsPageCount = 10;
extern const SettingsPageRow settingsPages[kSettingsPageCount];

// One sidebar row; true when it was clicked in this frame.
bool sidebarEntry(const SettingsPageRow& row, bool selected, float width, bool compact);

// A coloured dot and the text wrapped beside it.
void statusLine(const Ui& ui, const ImVec4& color, const char* text);

// printf into a buffer of `capacity` bytes, cut on a whole character when the
// text is longer (translated formats can be).
size_t formatCut(char* buffer, size_t capacity, const char* format, ...) IM_FMTARGS(3);

// The director block's explanation; empty when nothing follows the bar.
std::string directorSentence(const AnalysisFrame& frame, const Director* director, int cycleSeconds);
// No music for the director: silence or no music in the section block.
bool directorQuiet(const AnalysisFrame& frame);

// The resolution the running mode renders at, in whole per cent.
int runningModePercent(float renderScale, float autoFactor);

// "Nächster Wecker: …" for the alarm settings at `now` (Unix seconds, local
// time zone); empty when the alarm does not ring.
std::string nextAlarmLine(const Settings& settings, int64_t now);

// The lyrics lookup's line of the current title; empty while idle.
std::string lyricsLookupLine(const LyricsManager& lyrics);

// The karaoke scan's progress or result line.
std::string karaokeScanLine(const KaraokeStats& stats);

}  // namespace quor
