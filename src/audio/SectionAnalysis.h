// Song-structure follower: onset strength, energy within the range this track
// has shown so far, build-up toward a drop, the breath before it, the impact
// of the drop, a fading ending, calm passages, and from these a small state
// machine of song sections. One per live analyser, fed once per frame with
// its gain-independent band levels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/base/Color.h"

namespace quor {

enum class Section : int32_t {
  Calm = 0,
  Flow = 1,
  BuildUp = 2,
  Drop = 3,
  Peak = 4,
  Outro = 5,
};

// German display name ("Ruhe", "Im Fluss", ...), shown through tr, and the
// colour the settings page shows it in.
const char* sectionName(Section s);
Color3 sectionColor(Section s);

struct SectionState {
  float onset = 0.0f;       // 0..1 over all bands
  float onsetLow = 0.0f;    // 0..1, low band group
  float onsetHigh = 0.0f;   // 0..1, high band group
  float energyFast = 0.0f;  // 0..1 within the track's range
  float energy = 0.0f;      // 0..1 relative to the track
  float energySlow = 0.0f;  // 0..1
  float slope = 0.0f;       // -1..1, rising > 0
  float buildUp = 0.0f;
  float breath = 0.0f;
  float impact = 0.0f;      // of the last drop, decaying with 0.55 s
  float outro = 0.0f;
  float calm = 1.0f;
  float impactNow = 0.0f;   // 0, or 0.05..1 in the frame of a drop
  Section current = Section::Calm;
  Section previous = Section::Calm;
  float secondsInSection = 0.0f;
  bool musicPresent = false;
};

// A follower with separate rise and fall times.
struct SectionFollower {
  float rise;
  float fall;
  float value;
  void follow(float target, float dt);
};

// A single-time-constant follower read with a floor.
struct SectionLevel {
  float timeConstant;
  float floor;
  float value;
  void follow(float target, float dt);
  float get() const { return value > floor ? value : floor; }
};

// The running energy range of a track.
struct AdaptiveRange {
  float timeConstant = 45.0f;
  float minimumWidth = 0.2f;
  float lo = 0.0f;
  float hi = 0.0f;
  bool seeded = false;
  float normalize(float x) const;
};

class SectionAnalyzer {
 public:
  SectionAnalyzer() = default;

  // bands: gain-independent levels 0..1, lowest first; drop: the live
  // analyser's drop flag; musicPresent: some band reached -70 dB.
  const SectionState& update(std::span<const float> bands, bool drop, bool musicPresent, float dt);

  const SectionState& current() const { return state; }

  SectionState state;

 private:
  void updateSection(float dt);

  std::vector<float> previousBands;
  bool armed = false;
  float sinceArm = 0.0f;
  float armTime = 0.0f;
  SectionFollower energyFollowFast{0.02f, 0.12f, 0.0f};
  SectionFollower energyFollowMid{0.9f, 2.2f, 0.0f};
  SectionFollower energyFollowSlow{9.0f, 18.0f, 0.0f};
  SectionFollower energyFollowShort{0.1f, 0.5f, 0.0f};
  SectionFollower energyFollowLong{2.5f, 3.5f, 0.0f};
  SectionFollower lowFollowFast{0.1f, 0.5f, 0.0f};
  SectionFollower lowFollowSlow{2.5f, 3.5f, 0.0f};
  AdaptiveRange range;
  SectionLevel onsetScale{6.0f, 0.004f, 0.0f};
  SectionLevel onsetLowScale{4.0f, 0.002f, 0.0f};
  SectionLevel onsetHighScale{4.0f, 0.002f, 0.0f};
  SectionFollower onsetFollow{0.01f, 0.12f, 0.0f};
  SectionFollower onsetLowFollow{0.01f, 0.1f, 0.0f};
  SectionFollower onsetHighFollow{0.01f, 0.08f, 0.0f};
  SectionFollower density{1.5f, 2.5f, 0.0f};
  SectionFollower densitySlow{12.0f, 12.0f, 0.0f};
  SectionFollower brightness{0.15f, 0.3f, 0.3f};
  SectionFollower brightnessSlow{4.0f, 4.0f, 0.3f};
  SectionFollower energyLag{1.2f, 1.2f, 0.0f};
  SectionFollower slopeFollow{0.5f, 0.5f, 0.0f};
  SectionFollower calmFollow{1.5f, 1.0f, 1.0f};
  SectionFollower outroFollow{0.8f, 2.5f, 0.0f};
  SectionFollower breathFollow{0.05f, 0.25f, 0.0f};
  float buildUpValue = 0.0f;
  float impactValue = 0.0f;
  float cooldown = 0.0f;
  Section pendingSection = Section::Calm;
  bool pendingValid = false;
  float confirmTime = 0.0f;
};

// Minimum time in a section before an ordinary change.
float sectionMinDwell(Section s);

}  // namespace quor
