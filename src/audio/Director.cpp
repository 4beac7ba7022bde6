// [SECTION] Tables
// [SECTION] Per-frame decision
// [SECTION] Mode choice
#include "audio/Director.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/base/TextUtil.h"

namespace quor {

// [SECTION] Tables

namespace {

// Matched as substrings of the lower-cased genre, so "tech house" is found through "house" and
// "meditat" below covers "meditation" and "meditative".
constexpr std::string_view kEnergeticWords[] = {"techno", "trance",  "house",   "drum",      "metal",      "hard",
                                                "punk",   "electro", "dance",   "rave",      "dubstep",    "edm",
                                                "hardstyle", "industrial", "gabber", "jungle"};
constexpr std::string_view kCalmWords[] = {"classical", "klassik",  "ambient", "jazz",       "chanson",
                                           "acoustic",  "folk",     "ballad",  "new age",    "soundtrack",
                                           "chill",     "lounge",   "piano",   "meditat",    "easy listening",
                                           "opera",     "blues",    "soul"};

// Counts steps on the scale from calm to powerful, so it depends on the order of the enum values.
int classDistance(MoodClass a, MoodClass b) {
  return std::abs(static_cast<int>(a) - static_cast<int>(b));
}

}  // namespace

const char* moodName(MoodClass m) {
  switch (m) {
    case MoodClass::Calm: return "ruhig";
    case MoodClass::Medium: return "mittel";
    case MoodClass::Powerful: return "kraftvoll";
  }
  return "mittel";
}

MoodClass modeEnergyClass(ModeId id) {
  const ModeInfo* row = findModeRow(id);
  return row ? row->energy : MoodClass::Medium;
}

int Director::genreClass(std::string_view genre) {
  const std::string text = asciiLower(genre);
  // Energetic words are tested first and win when both kinds occur: "dance ballad" gives 1.
  for (std::string_view w : kEnergeticWords)
    if (text.find(w) != std::string::npos) return 1;
  for (std::string_view w : kCalmWords)
    if (text.find(w) != std::string::npos) return -1;
  return 0;
}

void Director::reset() {
  // Makes the next update take its score directly as both averages. The mood is kept, so its
  // hysteresis goes on from the old class.
  seeded = false;
  sinceChange = 0.0f;
  divergenceTime = 0.0f;
  pendingTime = -1.0f;
  pendingMode = -1;
}

// [SECTION] Per-frame decision

ModeId Director::update(const AnalysisFrame& frame, float dt, ModeId currentMode, std::string_view genre,
                        float cycleSeconds) {
  // A bad time step counts as 0; a NaN would otherwise stay in the timers and averages.
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  sinceChange += dt;
  // Silence drops a waiting cut and freezes scores and mood, while sinceChange keeps growing.
  if (frame.silence) {
    pendingTime = -1.0f;
    return -1;
  }

  // 75 BPM or less gives 0, 120 gives 0.5, 165 or more gives 1. An unknown tempo counts as the
  // middle.
  const float tempo = frame.bpm > 0.0f ? std::clamp((frame.bpm - 75.0f) / 90.0f, 0.0f, 1.0f) : 0.5f;
  // Example: energetic genre, dynamics 0.6, bass 0.5 and 120 BPM give 0.12 + 0.33 + 0.1875 + 0.1 =
  // 0.7375.
  const float score = std::clamp(0.12f * static_cast<float>(genreClass(genre)) + 0.55f * frame.dynamics +
                                     0.25f * std::min(1.5f * frame.bass, 1.0f) + 0.2f * tempo,
                                 0.0f, 1.0f);
  if (!seeded) {
    scoreFast = scoreSlow = score;
    seeded = true;
  }
  // The averages follow with time constants of 3 and 25 seconds. The exponential makes this
  // independent of the frame rate.
  scoreFast += (1.0f - std::exp(-dt / 3.0f)) * (score - scoreFast);
  scoreSlow += (1.0f - std::exp(-dt / 25.0f)) * (score - scoreSlow);

  // Mood with hysteresis: the middle class is left only past 0.36 / 0.64 and
  // re-entered only inside 0.42 / 0.58.
  const MoodClass old = mood;
  if (scoreSlow < 0.36f) mood = MoodClass::Calm;
  else if (scoreSlow > 0.64f) mood = MoodClass::Powerful;
  else if (mood == MoodClass::Calm && scoreSlow > 0.42f) mood = MoodClass::Medium;
  else if (mood == MoodClass::Powerful && scoreSlow < 0.58f) mood = MoodClass::Medium;

  // The gap has to last without a break: one frame inside 0.16 restarts the count.
  if (std::fabs(scoreFast - scoreSlow) > 0.16f) divergenceTime += dt;
  else divergenceTime = 0.0f;

  const bool buildUp = frame.section.current == Section::BuildUp;
  // While a cut waits for its beat no other is chosen, so the picked mode stays fixed.
  if (pendingTime < 0.0f) {
    const bool surge = divergenceTime > 1.5f && sinceChange > 15.0f;
    // True only in the frame in which the mood switches; a lasting misfit by two classes is caught
    // by mismatch.
    const bool moodChange = mood != old && sinceChange > 10.0f;
    const bool mismatch = classDistance(mood, modeEnergyClass(currentMode)) > 1 && sinceChange > 8.0f;
    const bool dropCut = (frame.drop || frame.section.impactNow > 0.0f) && sinceChange > 6.0f;
    // The maximum is at least 15 seconds. With cycleSeconds 30 it is 30, or 50 during a build-up,
    // where only this limit or a drop can start a cut.
    const bool limit = sinceChange > std::max(15.0f, cycleSeconds) + (buildUp ? 20.0f : 0.0f);
    if (dropCut) {
      sinceChange = 0.0f;
      divergenceTime = 0.0f;
      return pickMode(MoodClass::Powerful, currentMode);
    }
    if (((surge || moodChange || mismatch) && !buildUp) || limit) {
      int wanted = static_cast<int>(mood);
      // A sudden rise asks for one class more than the slow mood, Medium becoming Powerful; the
      // top class stays.
      if (surge && scoreFast > scoreSlow + 0.1f) wanted = std::min(wanted + 1, 2);
      pendingMode = pickMode(static_cast<MoodClass>(wanted), currentMode);
      pendingTime = 0.0f;
    }
  }

  // Not an else branch: a cut chosen just above happens in this same frame if it has a beat.
  // Without any beat it comes after 2 seconds.
  if (pendingTime >= 0.0f) {
    pendingTime += dt;
    if (frame.beat || pendingTime > 2.0f) {
      const ModeId chosen = pendingMode;
      pendingMode = -1;
      pendingTime = -1.0f;
      sinceChange = 0.0f;
      divergenceTime = 0.0f;
      // pickMode returns the current mode when it finds no other. The timers have restarted even
      // then, so the search is not repeated every frame.
      return chosen == currentMode ? -1 : chosen;
    }
  }
  return -1;
}

// [SECTION] Mode choice

ModeId Director::pickMode(MoodClass wanted, ModeId currentMode) {
  ModeId candidates[kModeCount];
  int count = 0;
  // Each pass is looser and runs only if the previous one found nothing: right class and not
  // recent, right class, then at most one class away. The current mode is excluded throughout.
  for (int pass = 1; pass <= 3 && count == 0; ++pass) {
    for (const ModeInfo& m : modeCatalogue) {
      if (m.id == currentMode) continue;
      const MoodClass c = modeEnergyClass(m.id);
      bool take = false;
      if (pass == 1) take = c == wanted && std::find(std::begin(recent), std::end(recent), m.id) == std::end(recent);
      else if (pass == 2) take = c == wanted;
      else take = classDistance(c, wanted) <= 1;
      if (take) candidates[count++] = m.id;
    }
  }
  if (count == 0) return currentMode;
  // Unsigned wrap-around is intended. The low bits of such a generator repeat quickly, hence the
  // shift: seed 1 becomes 1015568748, shifted 3967065, which picks index 1 of 4.
  seed = seed * 1664525u + 1013904223u;
  const ModeId choice = candidates[(seed >> 8) % static_cast<uint32_t>(count)];
  // Moves from the back so that no entry is overwritten before it is copied. The mode being left
  // is recorded, not the choice.
  for (int i = 3; i > 0; --i) recent[i] = recent[i - 1];
  recent[0] = currentMode;
  return choice;
}

}  // namespace quor
