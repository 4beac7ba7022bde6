// The director ("Regie"): picks the visual mode by itself. It scores how
// powerful the music is (dynamics, bass, tempo, genre text), sorts it into
// one of three moods and cuts to a mode of a matching energy class on a drop,
// a mood change or drift, or after a maximum time, waiting for a beat before
// each cut except the cut on a drop. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "audio/AnalysisFrame.h"
#include "render/ModeCatalogue.h"

namespace quor {

// The German word shown after "Stimmung".
const char* moodName(MoodClass m);

// The energy class of a mode (its catalogue row); an unknown id is Medium.
MoodClass modeEnergyClass(ModeId id);

class Director {
 public:
  // The mode to switch to, or -1 for no change.
  ModeId update(const AnalysisFrame& frame, float dt, ModeId currentMode, std::string_view genre,
                float cycleSeconds);
  // A mode of the wanted class (see the candidate passes); records
  // currentMode as the newest recent mode.
  ModeId pickMode(MoodClass wanted, ModeId currentMode);
  // +1 energetic, -1 calm, 0 neither.
  static int genreClass(std::string_view genre);
  // Forgets the timing; seed, mood and recent modes stay.
  void reset();

  // Read by the interface (mood, time until the latest change).
  uint32_t seed = 1;
  float scoreFast = 0.5f;
  float scoreSlow = 0.5f;
  bool seeded = false;
  float sinceChange = 0.0f;
  float divergenceTime = 0.0f;
  float pendingTime = -1.0f;  // -1: no cut pending
  ModeId pendingMode = -1;
  MoodClass mood = MoodClass::Medium;
  ModeId recent[4] = {-1, -1, -1, -1};  // newest first
};

}  // namespace quor
