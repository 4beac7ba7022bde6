// [SECTION] Followers and range
// [SECTION] Frame update
// [SECTION] Section state machine
#include "audio/SectionAnalysis.h"

#include <algorithm>
#include <cmath>

namespace quor {

namespace {

// A NaN passes through std::clamp unchanged, so doubtful input goes through finiteOrZero first.
inline float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

const char* sectionName(Section s) {
  switch (s) {
    case Section::Calm: return "Ruhe";
    case Section::Flow: return "Im Fluss";
    case Section::BuildUp: return "Aufbau";
    case Section::Drop: return "Drop";
    case Section::Peak: return "Höhepunkt";
    case Section::Outro: return "Ausklang";
  }
  // Reached only by a value outside the enumeration, such as an integer cast to Section.
  return "";
}

Color3 sectionColor(Section s) {
  switch (s) {
    case Section::Calm: return {0.55f, 0.68f, 1.0f};
    case Section::Flow: return {0.45f, 0.85f, 0.65f};
    case Section::BuildUp: return {1.0f, 0.72f, 0.35f};
    case Section::Drop: return {1.0f, 0.42f, 0.55f};
    case Section::Peak: return {0.78f, 0.55f, 1.0f};
    case Section::Outro: return {0.6f, 0.75f, 0.85f};
  }
  return {1.0f, 1.0f, 1.0f};
}

float sectionMinDwell(Section s) {
  switch (s) {
    case Section::Calm: return 3.0f;
    case Section::Flow: return 2.5f;
    case Section::BuildUp: return 2.0f;
    case Section::Drop: return 1.2f;
    case Section::Peak: return 4.0f;
    case Section::Outro: return 3.0f;
  }
  return 3.0f;
}

// [SECTION] Followers and range

void SectionFollower::follow(float target, float dt) {
  // The exponential step makes the result independent of frame rate: for a constant target, two
  // steps of dt land where one step of 2·dt does. After one time constant about 63 % of the
  // distance is covered. The lower bound on tau prevents a division by zero.
  const float tau = target > value ? rise : fall;
  value += (1.0f - std::exp(-dt / std::max(tau, 0.0001f))) * (target - value);
}

void SectionLevel::follow(float target, float dt) {
  value += (1.0f - std::exp(-dt / std::max(timeConstant, 0.0001f))) * (target - value);
}

float AdaptiveRange::normalize(float x) const {
  // Before any range is known, the middle is reported, so neither high nor low thresholds react
  // strongly.
  if (!seeded) return 0.5f;
  const float width = std::max(minimumWidth, hi - lo);
  // A range narrower than minimumWidth is widened around its centre, so small wobbles in an even
  // track are not blown up to 0..1. With lo 0.4 and hi 0.5 the width becomes 0.2 and the base
  // 0.35, so 0.45 reads 0.5.
  const float base = std::min(lo, (hi + lo) * 0.5f - width * 0.5f);
  return clamp01((x - base) / width);
}

// [SECTION] Frame update

const SectionState& SectionAnalyzer::update(std::span<const float> bands, bool drop, bool musicPresent, float dt) {
  // A long hitch counts as at most 0.1 s and a non-finite dt as 0, so one bad frame cannot run the
  // timers and followers far ahead.
  dt = std::clamp(finiteOrZero(dt), 0.0f, 0.1f);
  SectionState& st = state;
  // Cleared on entry, so a drop is visible for exactly one update.
  st.impactNow = 0.0f;

  const size_t n = bands.size();
  float e = 0.0f, low = 0.0f, centroidSum = 0.0f;
  float fluxLow = 0.0f, fluxMid = 0.0f, fluxHigh = 0.0f;
  if (n > 1) {
    if (previousBands.size() != n) {
      previousBands.resize(n);
      // On the first frame or after a change of band count, the history starts at the current
      // levels. The differences are then zero and no false onset appears.
      for (size_t i = 0; i < n; ++i) previousBands[i] = std::max(finiteOrZero(bands[i]), 0.0f);
    }
    // The group borders scale with the band count: for 64 bands, low is 0..16, mid 17..42 and high
    // 43..63.
    const size_t lowEnd = static_cast<size_t>(std::lround(static_cast<double>(n) * 0.265625));
    const size_t midEnd = static_cast<size_t>(std::lround(static_cast<double>(n) * 0.671875));
    const float invLast = 1.0f / static_cast<float>(n - 1);
    float sum = 0.0f, sumLow = 0.0f;
    for (size_t i = 0; i < n; ++i) {
      const float raw = bands[i];
      const float v = std::isfinite(raw) && raw > 0.0f ? raw : 0.0f;
      const float d = v - previousBands[i];
      previousBands[i] = v;
      sum += v;
      if (i < lowEnd) sumLow += v;
      centroidSum += static_cast<float>(i) * invLast * v;
      // Only rising bands count as flux; a sound dying away is not an onset.
      if (d > 0.0f) {
        if (i < lowEnd) fluxLow += d;
        else if (i < midEnd) fluxMid += d;
        else fluxHigh += d;
      }
    }
    e = sum / static_cast<float>(n);
    low = sumLow / (lowEnd < 2 ? 1.0f : static_cast<float>(lowEnd));
  }
  const float flux = fluxLow + fluxMid + fluxHigh;

  const bool active = musicPresent && e > 0.025f;
  st.musicPresent = active;
  // n·e is the sum of the band levels, so the quotient is the centre of gravity from 0 (lowest
  // band) to 1 (highest). The test for active keeps e above zero here; otherwise brightness holds
  // its last value.
  if (active) brightness.follow(clamp01(centroidSum / (static_cast<float>(n) * e)), dt);
  brightnessSlow.follow(brightness.value, dt);

  // Onsets, each scaled by its own slow level so that a track's typical
  // onset reads about 0.4.
  const float nn = static_cast<float>(std::max<size_t>(n, 1));
  // The floor inside get() keeps the divisor above zero and stops near-silence from being
  // amplified: with the floor of 0.004, a mean flux of 0.01 is needed to reach 1.
  onsetScale.follow(flux / nn, dt);
  onsetFollow.follow(clamp01((flux / nn) / (2.5f * onsetScale.get())), dt);
  st.onset = onsetFollow.value;
  onsetLowScale.follow(fluxLow / nn, dt);
  onsetLowFollow.follow(clamp01((fluxLow / nn) / (2.5f * onsetLowScale.get())), dt);
  st.onsetLow = onsetLowFollow.value;
  onsetHighScale.follow(fluxHigh / nn, dt);
  onsetHighFollow.follow(clamp01((fluxHigh / nn) / (2.5f * onsetHighScale.get())), dt);
  st.onsetHigh = onsetHighFollow.value;
  density.follow(st.onset, dt);
  densitySlow.follow(density.value, dt);

  // Arming: the followers restart from the music of the moment it starts.
  if (!musicPresent) {
    // Only musicPresent going false disarms. A quiet frame with music still present keeps both the
    // armed flag and the time gathered so far.
    armed = false;
    armTime = 0.0f;
  } else if (!armed && active) {
    armTime += dt;
    if (armTime >= 0.4f) {
      armed = true;
      sinceArm = 0.0f;
    }
    // While arming, fast and slow followers are pinned to the same value, so their differences
    // start at zero and the entry of the music does not look like a rise or a drop.
    energyFollowFast.value = energyFollowMid.value = energyFollowSlow.value = e;
    energyFollowShort.value = energyFollowLong.value = energyLag.value = e;
    densitySlow.value = density.value;
    lowFollowFast.value = lowFollowSlow.value = low;
    brightnessSlow.value = brightness.value;
  }
  sinceArm += dt;
  if (sinceArm < 4.0f) {
    // The slow references stay glued to the current values for four seconds, which keeps the
    // brightness and density terms of the build-up at zero until there is something to compare
    // with.
    brightnessSlow.value = brightness.value;
    densitySlow.value = density.value;
  }

  energyFollowFast.follow(e, dt);
  energyFollowMid.follow(e, dt);
  energyFollowSlow.follow(e, dt);
  energyFollowShort.follow(e, dt);
  energyFollowLong.follow(e, dt);
  lowFollowFast.follow(low, dt);
  lowFollowSlow.follow(low, dt);
  const float lowDelta = lowFollowFast.value - lowFollowSlow.value;

  if (active && armed) {
    const float m = energyFollowMid.value;
    if (!range.seeded) {
      range.lo = m - 0.1f;
      range.hi = m + 0.1f;
      range.seeded = true;
    }
    // A new extreme moves its edge at once; otherwise the edges creep toward the present level, so
    // an old loud passage is gradually forgotten.
    const float a = 1.0f - std::exp(-dt / range.timeConstant);
    if (m > range.hi) range.hi = m;
    else range.hi += (m - range.hi) * a;
    if (m < range.lo) range.lo = m;
    else range.lo += (m - range.lo) * a * 0.5f;  // the floor rises at half speed
  }

  st.energyFast = range.normalize(energyFollowFast.value);
  st.energy = range.normalize(energyFollowMid.value);
  st.energySlow = range.normalize(energyFollowSlow.value);
  const float nShort = range.normalize(energyFollowShort.value);
  const float nLong = range.normalize(energyFollowLong.value);

  energyLag.follow(energyFollowMid.value, dt);
  // The distance of the energy from its delayed copy serves as slope, measured against the track's
  // range. A lead of 0.04 in a range of 0.4 gives a target of 0.22.
  slopeFollow.follow((energyFollowMid.value - energyLag.value) / std::max(range.hi - range.lo, 0.2f) * 2.2f, dt);
  st.slope = std::clamp(slopeFollow.value, -1.0f, 1.0f);
  const float up = std::max(st.slope, 0.0f);
  const float down = std::max(-st.slope, 0.0f);

  // Build-up: denser onsets, brighter sound and rising energy integrate it.
  cooldown = std::max(cooldown - dt, 0.0f);
  const float ramp = clamp01((sinceArm - 4.0f) / 6.0f);
  float g = 0.0f, k = 0.0f;
  if (active && cooldown <= 0.0f) {
    // The ramp fades in the density and brightness terms between 4 and 10 s after arming; rising
    // energy counts without it.
    g = (std::max(density.value - densitySlow.value, 0.0f) * 2.0f * (up * 2.2f + 0.5f) +
         std::max((brightness.value - brightnessSlow.value) * 6.0f, 0.0f) * 0.5f) *
            ramp +
        up * 2.2f;
  } else if (!active) {
    k = 0.5f;
  }
  // Growth and leak are rates per second. A slope of 0.5 alone gives g = 1.1, hence 0.385 - 0.036
  // = about 0.35 per second, which passes the 0.5 entry threshold in roughly 1.4 s.
  buildUpValue = clamp01(buildUpValue + (0.35f * g - 0.3f * (0.9f * down + 0.12f + k)) * dt);
  if (st.energy > 0.92f && st.slope < 0.05f) buildUpValue *= std::exp(-dt / 3.0f);
  st.buildUp = buildUpValue;

  // Breath is a sudden gap in the fast energy while the medium one still stands high. Energy 0.8,
  // fast 0.5 and build-up 0.8 give 6 · 0.12 · 0.8 = 0.58. The gap may itself make active false,
  // hence the test for q as well.
  const float q = std::max(st.energy - st.energyFast - 0.18f, 0.0f);
  breathFollow.follow(active || q > 0.0f ? clamp01(6.0f * q * buildUpValue) : 0.0f, dt);
  st.breath = breathFollow.value;

  // Drop impact: a jump of the low end or of the short-term energy.
  const float drive = std::max((lowDelta - 0.12f) * 3.0f + 0.32f, nShort - nLong);
  const bool strong = drive > 0.32f && lowDelta > 0.05f && st.onsetLow > 0.35f;
  if (active && armed && cooldown <= 0.0f && (strong || drop)) {
    const float s = clamp01(std::max(drive, 0.0f) * 1.2f + 0.45f + st.buildUp * 0.4f);
    impactValue = std::max(impactValue, s);
    st.impactNow = std::max(s, 0.05f);
    // For six seconds no second drop can fire and no build-up can grow. st.buildUp still holds the
    // value from before the reset in this frame.
    cooldown = 6.0f;
    buildUpValue = 0.0f;
  }
  impactValue *= std::exp(-dt / 0.55f);
  st.impact = impactValue;

  outroFollow.follow(
      clamp01(std::max(st.energySlow - st.energy - 0.1f, 0.0f) + down * (st.energySlow + 0.4f) * 1.6f), dt);
  st.outro = outroFollow.value;

  // Calm needs sparse onsets and low energy together, as the factors multiply: density 0.3 and
  // energy 0.2 give 0.9 · 0.75 = 0.68, while energy from 0.8 up gives 0.
  calmFollow.follow(active ? clamp01(1.2f - density.value) * clamp01(1.0f - 1.25f * st.energy) : 1.0f, dt);
  st.calm = calmFollow.value;

  // Runs last, because it decides from the fields set above.
  updateSection(dt);
  return st;
}

// [SECTION] Section state machine

void SectionAnalyzer::updateSection(float dt) {
  SectionState& st = state;
  st.secondsInSection += dt;
  const Section cur = st.current;

  // The order of the tests is the priority. Several thresholds depend on the current section so
  // that a value hovering near one does not flip it: a build-up starts above 0.5 but holds down to
  // 0.25.
  Section c;
  if (!st.musicPresent) {
    c = Section::Calm;
  } else if (st.impactNow > 0.0f) {
    c = Section::Drop;
  } else if (cur == Section::Drop) {
    c = st.energy > 0.62f ? Section::Peak : Section::Flow;
  } else if (st.buildUp > (cur == Section::BuildUp ? 0.25f : 0.5f)) {
    c = Section::BuildUp;
  } else if (st.buildUp < 0.35f &&
             ((cur == Section::Peak && st.energy > 0.58f && st.energySlow > 0.45f) ||
              (cur != Section::Peak && st.slope < 0.25f && st.energy > 0.8f && st.energySlow > 0.6f))) {
    c = Section::Peak;
  } else if (st.calm > (cur == Section::Calm ? 0.45f : 0.8f)) {
    c = Section::Calm;
  } else if ((cur == Section::Peak && st.outro > 0.3f) || (cur == Section::Outro && st.outro > 0.12f)) {
    c = Section::Outro;  // an outro is only entered from a peak
  } else {
    // Calm between 0.68 and 0.8 gets here only after the outro test has failed, so a fading peak
    // may become an outro first.
    c = st.calm <= 0.68f ? Section::Flow : Section::Calm;
  }

  if (c == cur) {
    pendingValid = false;
    confirmTime = 0.0f;
    return;
  }
  bool change = false;
  if (c == Section::Drop) {
    change = true;
  } else if (!st.musicPresent && st.secondsInSection > sectionMinDwell(cur)) {
    change = true;
  } else {
    float dwell = sectionMinDwell(cur);
    // Shortens longer dwells only; a drop keeps its 1.2 s.
    if (c == Section::BuildUp) dwell = std::min(dwell, 1.5f);
    if (st.secondsInSection < dwell) return;
    if (!pendingValid || pendingSection != c) {
      pendingSection = c;
      pendingValid = true;
      confirmTime = 0.0f;
    }
    // Confirmation starts counting after the dwell, and another candidate restarts it. A drop
    // therefore gives way to peak or flow after about 1.2 + 0.7 = 1.9 s.
    confirmTime += dt;
    if (confirmTime < 0.7f) return;
    change = true;
  }
  if (change) {
    st.previous = cur;
    st.current = c;
    st.secondsInSection = 0.0f;
    pendingValid = false;
    confirmTime = 0.0f;
  }
}

}  // namespace quor
