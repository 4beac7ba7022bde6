// The LED effects and the Ambilight sampling.
//
// [SECTION] Colour helpers
// [SECTION] Frame: sizing, Auto, laying onto the strip
// [SECTION] Effects
// [SECTION] Build-up and sparkles
// [SECTION] Ambilight
//
// Every step runs in float in the order written here; the reference model in
// the tests repeats that order, so both must change together.
#include "light/LedEffect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "audio/AnalysisFrame.h"
#include "render/Image.h"

namespace quor {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

Color3 add(Color3 a, Color3 b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Color3 sub(Color3 a, Color3 b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Color3 scale(Color3 a, float s) { return {a.r * s, a.g * s, a.b * s}; }
Color3 maxOf(Color3 a, Color3 b) { return {std::max(a.r, b.r), std::max(a.g, b.g), std::max(a.b, b.b)}; }
Color3 towardWhite(Color3 c, float f) { return {c.r + (1.0f - c.r) * f, c.g + (1.0f - c.g) * f, c.b + (1.0f - c.b) * f}; }

// Resets a buffer to zeros only when its length changes, so a steady strip
// never allocates.
template <typename T>
void sizeTo(std::vector<T>& v, std::size_t count) {
  if (v.size() != count) v.assign(count, T{});
}

// The gamma step by definition: a power per channel.
std::uint8_t gammaByte(float v) {
  // The cast truncates, so adding 0.5 rounds to the nearest byte: v = 0.5 gives 0.2176 x 255 + 0.5
  // = 55.998, hence 55. At v = 1 the sum is 255.5, and the clamp brings it back to 255.
  return static_cast<std::uint8_t>(std::clamp(std::pow(v, 2.2f) * 255.0f + 0.5f, 0.0f, 255.0f));
}

// The same step without a power per channel: the gamma curve rises, so a
// byte is fixed by the smallest value that reaches it. Those 256 values are
// found once by bisecting the float bit patterns of 0..1 with gammaByte
// itself; a fine index gives the byte at the start of each step, and at
// most a compare or two moves it on.
struct GammaTable {
  static constexpr int kIndex = 65536;
  std::array<float, 257> first{};  // first[b]: the smallest v giving b or more; above 1 when none does
  // One entry more than kIndex, because v = 1 indexes kIndex itself.
  std::vector<std::uint8_t> start;

  GammaTable() : start(kIndex + 1) {
    // For floats from 0 up, the bit patterns sort like the values, so bisecting the integers finds
    // the exact smallest float.
    auto bits = [](float f) { std::uint32_t u; std::memcpy(&u, &f, 4); return u; };
    auto fromBits = [](std::uint32_t u) { float f; std::memcpy(&f, &u, 4); return f; };
    for (int b = 1; b <= 256; ++b) {
      if (b == 256 || gammaByte(1.0f) < b) {
        first[static_cast<std::size_t>(b)] = 2.0f;
        continue;
      }
      std::uint32_t lo = 0, hi = bits(1.0f);  // gammaByte(1) >= b, so the answer is at most hi
      // Every value below lo gives less than b and hi always reaches b; where they meet is the
      // smallest value that reaches b.
      while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (gammaByte(fromBits(mid)) >= b) hi = mid;
        else lo = mid + 1;
      }
      first[static_cast<std::size_t>(b)] = fromBits(lo);
    }
    // Needs first complete, since look reads it. Starting each search at byte 0 is slow but
    // happens just here.
    for (int i = 0; i <= kIndex; ++i)
      start[static_cast<std::size_t>(i)] = look(static_cast<float>(i) / static_cast<float>(kIndex), 0);
  }
  std::uint8_t look(float v, int b) const {
    while (b < 255 && v >= first[static_cast<std::size_t>(b + 1)]) ++b;
    return static_cast<std::uint8_t>(b);
  }
  // v within 0..1; v * kIndex is exact, so the index never passes v's byte.
  std::uint8_t operator()(float v) const {
    return look(v, start[static_cast<std::size_t>(v * static_cast<float>(kIndex))]);
  }
};

const GammaTable kGamma;

// The gain comes before the gamma step, and the clamp keeps the product within the range the
// table's index allows.
inline std::uint8_t toByte(float channel, float gain) {
  return kGamma(std::clamp(gain * channel, 0.0f, 1.0f));
}

}  // namespace

// [SECTION] Colour helpers


namespace {

// Takes 35 % of the smallest channel away from all three and stretches the rest so that the
// largest keeps its value. {1.0, 0.6, 0.4} has m = 0.14 and span 0.86 and becomes about {1.0,
// 0.53, 0.30}; a grey stays as it is.
inline Color3 boost(Color3 c) {
  const float big = std::max({c.r, c.g, c.b});
  // Black would otherwise divide 0 by 0.
  if (!(big > 0.0f)) return c;
  const float m = 0.35f * std::min({c.r, c.g, c.b});
  const float span = big - m;
  auto f = [&](float ch) { return std::clamp((ch - m) / span * big, 0.0f, 1.0f); };
  return {f(c.r), f(c.g), f(c.b)};
}

// Straight into the strip's bytes: returning the three bytes packed costs a
// stall per LED.
inline void putLed(LedColor& out, Color3 c, float gain) {
  out[0] = toByte(c.r, gain);
  out[1] = toByte(c.g, gain);
  out[2] = toByte(c.b, gain);
}

// Two straight blends that meet at palette[1]: t = 0.75 gives 2 x 0.75 - 1 = 0.5, halfway between
// palette[1] and palette[2].
inline Color3 gradient(const Palette3& palette, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  if (t < 0.5f) return add(palette[0], scale(sub(palette[1], palette[0]), 2.0f * t));
  return add(palette[1], scale(sub(palette[2], palette[1]), 2.0f * t - 1.0f));
}

// Boosted after blending, because a mix of two strong colours can turn out greyish.
inline Color3 col(const Palette3& palette, float t) { return boost(gradient(palette, t)); }

}  // namespace

Color3 gradientColor(const Palette3& palette, float t) { return gradient(palette, t); }
Color3 boostSaturation(Color3 c) { return boost(c); }

LedColor toLedBytes(Color3 c, float gain) {
  LedColor out;
  putLed(out, c, gain);
  return out;
}

// [SECTION] Frame: sizing, Auto, laying onto the strip

LedEffect::LedEffect() { comets_.reserve(8); }

// A xorshift generator: a state of 0 would stay 0 for good, so rng_ must start at another value.
// Dividing 24 bits by 2^24 is exact in a float and stays below 1, so scaling by a length gives a
// valid index.
float LedEffect::nextRandom() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

// Computes the colours again just when the palette or the length changes. The reference points at
// a member that the next call may rewrite.
const std::vector<Color3>& LedEffect::gradientAlong(const Palette3& palette, std::size_t count) {
  if (alongValid_ && along_.size() == count && palette == alongPalette_) return along_;
  along_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float t = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
    along_[i] = col(palette, t);
  }
  alongPalette_ = palette;
  alongValid_ = true;
  return along_;
}

// The effects share these buffers and index them by LED without checks, so this must run before
// any of them. A new length also clears their trails.
void LedEffect::sizeBuffers(std::size_t count) {
  sizeTo(target_, count);
  sizeTo(smooth_, count);
  sizeTo(sparks_, count);
  sizeTo(level_, count);
  sizeTo(wave_, count);
  sizeTo(heat_, count);
}

const LedBytes& LedEffect::render(const AnalysisFrame& analysis, const Palette3& palette, int ledCount,
                                  const LedEffectParams& params, float dt) {
  const int n = std::max(ledCount, 0);
  // The returned reference is to this member, which the next render or renderAmbilight call
  // overwrites.
  bytes_.assign(static_cast<std::size_t>(n), LedColor{0, 0, 0});
  if (n == 0) return bytes_;

  // Mirrored directions compute just one half, rounded up so that an odd strip has its middle LED:
  // 7 LEDs need 4 values, 8 also need 4.
  const bool halved = params.direction == 2 || params.direction == 3;
  const int count = halved ? (n + 1) / 2 : n;
  sizeBuffers(static_cast<std::size_t>(count));

  const float speedC = std::clamp(params.speed, 0.1f, 4.0f);
  // Wrapping keeps the float precise. 1000 is a whole number of turns for the sines of Pulse and
  // Glitter, and 0.3 x 1000 = 300 is one for Breathe, so those show no jump.
  phase_ = std::fmod(phase_ + (analysis.level * 0.25f + 0.05f) * dt * speedC, 1000.0f);

  const bool drop = analysis.drop || analysis.section.impactNow > 0.0f;
  if (drop && params.dropFlash) flash_ = 1.0f;
  // Decays in the same call that sets it. After 0.1 s about half is left, and after roughly 0.66 s
  // it falls below the 0.01 at which it is no longer drawn.
  flash_ = flash_ * std::exp(-7.0f * dt);

  if (params.effect == static_cast<int>(LedEffectId::Auto)) {
    const int s = static_cast<int>(analysis.section.current);
    // The cycle moves on only when section 1 is entered, so one effect runs through the whole
    // section and the next such section gets another.
    if (s != lastSection_) {
      if (s == 1) flowCycle_ = (flowCycle_ + 1) % 3;
      lastSection_ = s;
    }
    static constexpr int kFlow[3] = {0, 5, 4};
    // Without music, Breathe runs whatever the section says. Sections 3 and 4 get Wave, and a
    // section not named here gets Pulse.
    if (!analysis.section.musicPresent || s == 0) renderEffect(7, analysis, palette, params, dt, target_);
    else if (s == 1) renderEffect(kFlow[flowCycle_], analysis, palette, params, dt, target_);
    else if (s == 2) renderBuildUp(analysis, palette, params, dt, target_);
    else if (s == 3 || s == 4) renderEffect(2, analysis, palette, params, dt, target_);
    else renderEffect(1, analysis, palette, params, dt, target_);

    const float e5 = std::exp(-5.0f * dt);
    float v;
    // A drop cuts straight to the new effect (v = 1). Otherwise smooth_ follows target_ with a
    // time constant of 0.4 s, which blends one section's effect into the next.
    if (drop) {
      colourFlash_ = e5;
      v = 1.0f;
    } else {
      colourFlash_ = colourFlash_ * e5;
      v = 1.0f - std::exp(-2.5f * dt);
    }
    const Color3 fc = scale(col(palette, 0.5f), colourFlash_);
    const bool flashing = colourFlash_ > 0.01f;
    for (int i = 0; i < count; ++i) {
      smooth_[i] = add(smooth_[i], scale(sub(target_[i], smooth_[i]), v));
      // The colour flash goes into target_ alone. Written to smooth_, it would linger in the blend
      // after it has faded.
      target_[i] = flashing ? maxOf(smooth_[i], fc) : smooth_[i];
    }
  } else {
    renderEffect(params.effect, analysis, palette, params, dt, target_);
  }

  const bool flashing = flash_ > 0.01f;
  for (int i = 0; i < n; ++i) {
    int k = i;
    // Maps LED i to a computed value. Direction 2 puts value 0 in the middle: of 8 LEDs, 3 and 4
    // are both 0.5 from the centre and take value 0, while LED 0 takes 3. Direction 3 puts value 0
    // at both ends.
    if (params.direction == 1) k = n - 1 - i;
    else if (params.direction == 2) k = static_cast<int>(std::fabs(static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f));
    else if (params.direction == 3) k = std::min(i, n - 1 - i);
    Color3 c = target_[static_cast<std::size_t>(std::min(k, count - 1))];
    // Whitened before the gain, so the brightness setting dims the flash as well.
    if (flashing) c = towardWhite(c, flash_);
    putLed(bytes_[static_cast<std::size_t>(i)], c, params.brightness);
  }
  return bytes_;
}

// [SECTION] Effects

void LedEffect::renderEffect(int effect, const AnalysisFrame& a, const Palette3& palette,
                             const LedEffectParams& params, float dt, std::vector<Color3>& target) {
  const float trailC = std::clamp(params.trail, 0.0f, 1.0f);
  // The trail sets how fast light fades: 0 gives a rate of 16 per second, 1 gives 16 x 0.08 =
  // 1.28. With dt in the exponent the fade takes equally long at any frame rate.
  const float decay = std::exp(-16.0f * std::pow(0.08f, trailC) * dt);
  const float speedC = std::clamp(params.speed, 0.1f, 4.0f);
  const int count = static_cast<int>(target.size());
  if (count == 0) return;
  // Reaches exactly 1 at the last LED; a single LED gets 0 instead of a division by zero.
  auto tOf = [count](int i) { return count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f; };

  switch (effect) {
    case 0: {  // Spectrum: bass at the start, the lowest 85 % of the bands over the strip
      const int bands = static_cast<int>(a.bands.size());
      const std::vector<Color3>& along = gradientAlong(palette, target.size());
      for (int i = 0; i < count; ++i) {
        const float t = tOf(i);
        float v = 0.0f;
        if (bands > 0) {
          // With 64 bands the last LED reads 63 x 0.85 = 53.55, which is band 53 blended 55 %
          // toward band 54.
          const float x = static_cast<float>(bands - 1) * std::clamp(0.85f * t, 0.0f, 1.0f);
          const int x0 = static_cast<int>(x);
          const int x1 = std::min(x0 + 1, bands - 1);
          const float f = x - static_cast<float>(x0);
          v = a.bands[x0] + (a.bands[x1] - a.bands[x0]) * f;
        }
        // Rises at once and falls by decay. The exponent lifts quiet bands: 0.5 becomes about
        // 0.57.
        level_[i] = std::max(level_[i] * decay, std::pow(std::max(v, 0.0f), 0.8f));
        target[i] = scale(along[i], level_[i]);
      }
      break;
    }
    case 1: {  // Pulse
      // The 0.12 keeps the strip faintly lit in silence.
      const float p = std::clamp(a.level * 0.45f + 0.12f + a.beatPulse * 0.6f, 0.0f, 1.0f);
      for (int i = 0; i < count; ++i) {
        const float s = std::sin((static_cast<float>(i) / static_cast<float>(count) + phase_) * kTwoPi) * 0.5f + 0.5f;
        level_[i] = std::max(level_[i] * decay, p);
        target[i] = scale(col(palette, s), level_[i]);
      }
      break;
    }
    case 2: {  // Wave: the pulse travels one LED per shift toward the end
      // The fraction of an LED is carried over to the next frame, so slow speeds still move. At
      // speed 1 a pulse crosses the strip in 1 / 1.6 = 0.625 s.
      waveCarry_ += static_cast<float>(count) * dt * 1.6f * speedC;
      // Compared as floats before the cast, so a very long frame cannot overflow the int; shifting
      // by count already empties the strip.
      const int k = waveCarry_ >= static_cast<float>(count) ? count : static_cast<int>(waveCarry_);
      waveCarry_ -= static_cast<float>(k);
      if (k > 0) {
        // k single shifts at once: the same bytes in linear time.
        if (k < count) std::memmove(wave_.data() + k, wave_.data(), static_cast<std::size_t>(count - k) * sizeof(float));
        // The move leaves the old values in the first k places; uncleared, they would smear the
        // pulse.
        std::fill(wave_.begin(), wave_.begin() + k, 0.0f);
      }
      // The maximum keeps a beat that still waits in place 0 from being overwritten by weaker bass
      // before it is shifted on.
      wave_[0] = std::max(wave_[0], a.beat ? 1.0f : a.bass * 0.15f);
      for (int i = 0; i < count; ++i) {
        level_[i] = std::max(level_[i] * decay, wave_[i]);
        target[i] = scale(col(palette, static_cast<float>(i) / static_cast<float>(count)), std::max(level_[i], 0.04f));
      }
      break;
    }
    case 3: {  // Level: a bar with a falling peak dot
      const float goal = std::clamp(std::pow(std::max(a.level, 0.0f), 0.7f) * 1.1f + a.beatPulse * 0.15f, 0.0f, 1.0f);
      // Rises quickly at 30 per second and falls at 0.6 of the trail's rate, so the bar jumps up
      // and sinks back.
      if (goal > meter_) meter_ += (1.0f - std::exp(-30.0f * dt)) * (goal - meter_);
      else meter_ = goal + (meter_ - goal) * std::exp(-16.0f * std::pow(0.08f, trailC) * dt * 0.6f);
      if (meter_ >= peak_) {
        peakSpeed_ = 0.0f;
        peak_ = meter_;
      } else {
        // The dot falls faster the longer it falls, and starts from rest each time the bar catches
        // it. At speed 1 a fall from 1 to 0 takes about 1.6 s.
        peakSpeed_ += dt * 0.8f * speedC;
        peak_ = std::max(peak_ - peakSpeed_ * dt, meter_);
      }
      const float fill = meter_ * static_cast<float>(count);
      // The 0.5 places the dot by LED centres: a peak of 0.5 on 30 LEDs gives 14.5, so LEDs 14 and
      // 15 share it equally.
      const float dot = peak_ * static_cast<float>(count) - 0.5f;
      const Color3 tip = towardWhite(col(palette, 1.0f), 0.5f);
      const std::vector<Color3>& along = gradientAlong(palette, target.size());
      for (int i = 0; i < count; ++i) {
        const float fi = static_cast<float>(i);
        // The bar's end is blended: a fill of 12.4 lights LEDs 0 to 11 fully and LED 12 at 0.4.
        const float f = std::clamp(fill - fi, 0.0f, 1.0f);
        Color3 c = scale(along[i], f * 0.97f + 0.03f);
        const float d = std::fabs(fi - dot);
        // Near silence the dot is left out, or it would stay lit at the start of the strip.
        if (d < 1.0f && peak_ > 0.02f) c = maxOf(c, scale(tip, 1.0f - d));
        target[i] = c;
      }
      break;
    }
    case 4: {  // Glitter
      float rate = (a.high * 40.0f + 2.0f + a.section.onsetHigh * 80.0f) * speedC * static_cast<float>(count) / 30.0f;
      // sparkle multiplies by dt again, so dividing here makes a beat add a fixed 12 % of the
      // strip, 7.2 sparkles on 60 LEDs, whatever the frame time. The lower bound avoids dividing
      // by zero.
      if (a.beat) rate += static_cast<float>(count) * 0.12f / std::max(0.001f, dt);
      sparkle(palette, rate, dt, sparks_);
      const Color3 base = scale(col(palette, std::sin(phase_ * kTwoPi) * 0.5f + 0.5f), a.level * 0.06f + 0.02f);
      for (int i = 0; i < count; ++i) {
        sparks_[i] = scale(sparks_[i], decay);
        target[i] = add(base, sparks_[i]);
      }
      break;
    }
    case 5: {  // Comet
      // Fades the tails before the heads are drawn, so a head shows at its full brightness.
      for (int i = 0; i < count; ++i) sparks_[i] = scale(sparks_[i], decay);
      // Beats are ignored while eight comets are alive, which also keeps the list within its
      // reserved space.
      if (a.beat && comets_.size() < 8) {
        const float r = nextRandom();
        CometState c;
        c.pos = 0.0f;
        // In LEDs per second, proportional to the length: at speed 1 and dynamics 0 a comet covers
        // 0.56 to 0.98 strips a second.
        c.speed = (r * 0.6f + 0.8f) * static_cast<float>(count) * speedC * (0.7f + a.dynamics * 0.6f);
        c.colourPos = nextCometColour_;
        c.brightness = std::clamp(a.bass * 1.5f, 0.0f, 1.0f) * 0.5f + 0.5f;
        comets_.push_back(c);
        nextCometColour_ = std::fmod(nextCometColour_ + 0.31f, 1.0f);
      }
      const float fcount = static_cast<float>(count);
      for (CometState& m : comets_) {
        m.pos += m.speed * dt;
        const Color3 c = scale(col(palette, m.colourPos), m.brightness);
        const float p = std::max(m.pos, 0.0f);
        // Skipped before the index is formed, since such a comet stays in the list until it is a
        // full LED past the end.
        if (!(p < fcount)) continue;  // the head has left the strip
        const int k = static_cast<int>(p);
        const float fr = p - static_cast<float>(k);
        // The head is split between two LEDs so that it glides: position 12.25 gives LED 12 three
        // quarters and LED 13 one quarter.
        sparks_[k] = maxOf(sparks_[k], scale(c, 1.0f - fr));
        if (k + 1 < count) sparks_[k + 1] = maxOf(sparks_[k + 1], scale(c, fr));
      }
      std::erase_if(comets_, [fcount](const CometState& m) { return m.pos > fcount + 1.0f; });
      const Color3 base = scale(col(palette, 0.0f), a.level * 0.03f + 0.015f);
      for (int i = 0; i < count; ++i) target[i] = maxOf(sparks_[i], base);
      break;
    }
    case 6: {  // Fire: 60 heat steps a second, at most four per frame
      fireCarry_ += dt * 60.0f * speedC;
      const float whole = std::trunc(fireCarry_);
      const int steps = whole >= 4.0f ? 4 : static_cast<int>(whole);
      // Takes off all the steps due, not just those run. After a pause of 0.5 s at speed 1 about
      // 30 are due, 4 run and the rest are dropped, so the fire never races to catch up.
      fireCarry_ -= whole;
      // Short strips cool faster, which keeps the flame in proportion, and loud music cools less.
      // In silence 60 LEDs give 1.3 x 0.044 = 0.057, the most one step can take from an LED.
      const float cooling = (1.3f - std::clamp(a.level, 0.0f, 1.0f) * 0.6f) * (2.16f / static_cast<float>(count) + 0.008f);
      const float sparking = std::min(a.bass * 0.5f + 0.3f + a.beatPulse * 0.4f, 0.95f);
      for (int s = 0; s < steps; ++s) {
        for (int i = 0; i < count; ++i) heat_[i] = std::max(0.0f, heat_[i] - nextRandom() * cooling);
        // Runs from the far end down, so each LED reads heat not yet moved in this step. The other
        // way round, heat would cross the whole strip in a single step.
        for (int c = count - 1; c >= 2; --c) heat_[c] = (heat_[c - 1] + 2.0f * heat_[c - 2]) / 3.0f;
        if (nextRandom() < sparking) {
          // New sparks land on the first three LEDs, or on fewer when the strip is shorter.
          const int k = std::min(static_cast<int>(nextRandom() * static_cast<float>(std::min(count, 3))), count - 1);
          heat_[k] = std::min(heat_[k] + 0.6f + nextRandom() * 0.35f, 1.0f);
        }
      }
      static constexpr Color3 kStops[5] = {
          {0.0f, 0.0f, 0.0f}, {0.75f, 0.05f, 0.0f}, {1.0f, 0.42f, 0.02f}, {1.0f, 0.78f, 0.22f}, {1.0f, 0.95f, 0.7f}};
      const float glow = std::clamp(a.level * 1.4f, 0.0f, 1.0f) * 0.45f + 0.55f;
      for (int i = 0; i < count; ++i) {
        const float x = std::clamp(heat_[i], 0.0f, 1.0f) * 4.0f;
        // Heat 1 gives x = 4; limiting k to 3 keeps kStops[k + 1] in the array, and the remainder
        // of 1 then gives the last stop exactly.
        const int k = std::min(static_cast<int>(x), 3);
        target[i] = scale(add(kStops[k], scale(sub(kStops[k + 1], kStops[k]), x - static_cast<float>(k))), glow);
      }
      break;
    }
    case 7: {  // Breathe: eight beats a breath
      // 480 / bpm is the length of eight beats in seconds: 120 bpm gives 4 s. At 40 bpm or less a
      // fixed 6 s is used.
      float period = a.bpm > 40.0f ? std::clamp(480.0f / a.bpm, 3.0f, 10.0f) : 6.0f;
      period = period / speedC;
      breath_ = std::fmod(breath_ + dt / period, 1.0f);
      // Between 0.1 and a peak that follows the level: 0.1 + 0.5 x 0.45 = 0.325 in silence, 0.6
      // when loud.
      const float b = 0.1f + (0.5f - 0.5f * std::cos(kTwoPi * breath_)) * 0.5f *
                                 (std::clamp(a.level * 1.6f, 0.0f, 1.0f) * 0.55f + 0.45f);
      for (int i = 0; i < count; ++i) {
        const float g = std::fmod(phase_ * 0.3f + tOf(i) * 0.5f, 1.0f);
        // Folds the position into a there and back, so the colour returns through the palette
        // instead of jumping from its end to its start: g = 0.75 gives u = 0.5.
        const float u = g < 0.5f ? 2.0f * g : 2.0f - 2.0f * g;
        target[i] = scale(col(palette, u), b);
      }
      break;
    }
    default:
      // An unknown number leaves target as the previous frame left it.
      break;
  }
}

// [SECTION] Build-up and sparkles

void LedEffect::renderBuildUp(const AnalysisFrame& a, const Palette3& palette, const LedEffectParams& params,
                              float dt, std::vector<Color3>& target) {
  const int count = static_cast<int>(target.size());
  if (count == 0) return;
  const float speedC = std::clamp(params.speed, 0.1f, 4.0f);
  // One tension value from 0 to 1 drives the sparkle rate, the lit length, the shimmer's speed and
  // the brightness.
  const float h = std::clamp(a.section.buildUp + 0.5f * a.section.breath, 0.0f, 1.0f);
  sparkle(palette, (h * 60.0f + 5.0f) * static_cast<float>(count) / 30.0f * speedC, dt, sparks_);
  const float trailC = std::clamp(params.trail, 0.0f, 1.0f);
  const float decay = std::exp(-16.0f * std::pow(0.08f, trailC) * dt);
  // Grows from a tenth of the strip to all of it: h = 0.5 on 60 LEDs lights 60 x 0.55 = 33.
  const float fill = static_cast<float>(count) * (0.9f * h + 0.1f);
  const std::vector<Color3>& along = gradientAlong(palette, target.size());
  for (int i = 0; i < count; ++i) {
    const float fi = static_cast<float>(i);
    const float f = std::clamp(fill - fi, 0.0f, 1.0f);
    // A shimmer between 0.5 and 1 that differs from LED to LED.
    const float w = std::sin(fi * 0.9f + (2.0f * h + 1.0f) * phase_ * 40.0f) * 0.25f + 0.75f;
    sparks_[i] = scale(sparks_[i], decay);
    target[i] = add(scale(along[i], (0.5f * h + 0.25f) * f * w), sparks_[i]);
  }
}

void LedEffect::sparkle(const Palette3& palette, float rate, float dt, std::vector<Color3>& buffer) {
  if (buffer.empty()) return;
  const int size = static_cast<int>(buffer.size());
  // The expected number of sparkles for this frame. 2.3 gives two for certain and a third with
  // probability 0.3, so on average the rate holds at any frame time.
  float a = rate * dt;
  while (a > 0.0f) {
    // The fraction left is the probability of one more sparkle.
    if (a < 1.0f && nextRandom() >= a) break;
    a -= 1.0f;
    const int k = std::min(static_cast<int>(static_cast<float>(size) * nextRandom()), size - 1);
    const Color3 c = col(palette, nextRandom());
    const float m = nextRandom() * 0.4f + 0.6f;
    // The brighter channel wins, so a new sparkle never darkens one still glowing.
    buffer[k] = maxOf(buffer[k], scale(towardWhite(c, 0.3f), m));
  }
}

// [SECTION] Ambilight

EdgePoint edgePosition(const AmbilightLayout& layout, int i, int n) {
  const int nn = std::max(n, 1);
  int sum = 0;
  // A negative side counts as empty here and in the loop below. If all are empty, shape 2 falls
  // through to the single edge at v = 1.
  for (int s : layout.sides) sum += std::max(s, 0);
  EdgePoint p;
  if (layout.shape == 2 && sum > 0) {
    // Brings any start into 0..3, negative ones too: -1 becomes 3.
    const int start = ((layout.start % 4) + 4) % 4;
    for (int k = 0; k < 4; ++k) {
      // Clockwise from 0 visits sides 0, 1, 2, 3. The other way starts with the side that ends at
      // the same corner: 3, 2, 1, 0.
      const int side = layout.clockwise ? (start + k) % 4 : (start - k + 3) % 4;
      const int h = std::max(layout.sides[static_cast<std::size_t>(side)], 0);
      if (i < h) {
        float l = (static_cast<float>(i) + 0.5f) / static_cast<float>(h);
        // Against the clock a side is entered at its far end, so the position along it is
        // mirrored.
        if (!layout.clockwise) l = 1.0f - l;
        p.valid = true;
        switch (side) {
          // (nx, ny) points from the edge into the picture; prepareTaps steps along it to sample
          // deeper.
          case 0: p.u = 0.0f; p.v = l; p.nx = 1.0f; p.ny = 0.0f; break;
          case 1: p.u = l; p.v = 1.0f; p.nx = 0.0f; p.ny = -1.0f; break;
          case 2: p.u = 1.0f; p.v = 1.0f - l; p.nx = -1.0f; p.ny = 0.0f; break;
          default: p.u = 1.0f - l; p.v = 0.0f; p.nx = 0.0f; p.ny = 1.0f; break;
        }
        return p;
      }
      // i becomes the index within the sides that remain: with 10 LEDs on the first side, LED 12
      // is number 2 of the next.
      i -= h;
    }
    return p;  // beyond every side: dark
  }
  // Measured at the LED's centre: the first of four sits at 0.125, or at 0.875 when reversed.
  const float d = (static_cast<float>(i) + 0.5f) / static_cast<float>(nn);
  p.u = layout.reverse ? 1.0f - d : d;
  p.valid = true;
  if (layout.shape == 1) {
    p.v = 0.0f;
    p.ny = 1.0f;
  } else {
    p.v = 1.0f;
    p.ny = -1.0f;
  }
  p.nx = 0.0f;
  return p;
}

namespace {

using V4 = float __attribute__((vector_size(16)));

constexpr float kDepth[4] = {0.01f, 0.05f, 0.10f, 0.16f};
// Adds up to 1 and falls with depth, so the picture's border counts most and an even picture keeps
// its brightness.
constexpr float kWeight[4] = {0.35f, 0.30f, 0.20f, 0.15f};
constexpr float kOffset[3] = {-0.02f, 0.0f, 0.02f};

// The four pixels around (x, y), x and y clamped to 0..1, and the bilinear
// weights between them.
struct TapPoint {
  int x0, x1, y0, y1;
  float tx, ty;
};
TapPoint tapPoint(int w, int h, float x, float y) {
  // Scaled by w - 1, so 1 lands on the last pixel: x = 0.5 at a width of 64 gives 31.5, halfway
  // between pixels 31 and 32.
  const float fx = std::clamp(x, 0.0f, 1.0f) * static_cast<float>(w - 1);
  const float fy = std::clamp(y, 0.0f, 1.0f) * static_cast<float>(h - 1);
  TapPoint t;
  t.x0 = std::clamp(static_cast<int>(fx), 0, w - 1);
  t.y0 = std::clamp(static_cast<int>(fy), 0, h - 1);
  // At the last column x1 equals x0, so no pixel outside the image is addressed.
  t.x1 = std::clamp(t.x0 + 1, 0, w - 1);
  t.y1 = std::clamp(t.y0 + 1, 0, h - 1);
  t.tx = fx - static_cast<float>(t.x0);
  t.ty = fy - static_cast<float>(t.y0);
  return t;
}

struct ByteToFloat {
  std::array<float, 256> v{};
  ByteToFloat() {
    for (int i = 0; i < 256; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i) / 255.0f;
  }
};
const ByteToFloat kByteToFloat;

}  // namespace

void LedEffect::prepareTaps(const AmbilightLayout& layout, int n, int width, int height) {
  // The sample positions depend on nothing but these values. A new layout field that edgePosition
  // reads must be compared here too, or the old positions stay in use.
  const bool same = n == tapCount_ && width == tapWidth_ && height == tapHeight_ && layout.shape == tapLayout_.shape &&
                    layout.sides == tapLayout_.sides && layout.start == tapLayout_.start &&
                    layout.clockwise == tapLayout_.clockwise && layout.reverse == tapLayout_.reverse;
  if (same) return;
  tapLayout_ = layout;
  tapCount_ = n;
  tapWidth_ = width;
  tapHeight_ = height;
  taps_.resize(static_cast<std::size_t>(n) * 12);
  tapValid_.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const EdgePoint p = edgePosition(layout, i, n);
    // An invalid LED still fills its 12 entries, so LED i always begins at i x 12.
    tapValid_[static_cast<std::size_t>(i)] = p.valid ? 1 : 0;
    EdgeTap* out = taps_.data() + static_cast<std::size_t>(i) * 12;
    for (float d : kDepth)
      for (float s : kOffset) {
        // (-ny, nx) runs along the edge, at right angles to the inward direction. On the edge v =
        // 0 with ny = 1 this gives x = u - s and y = d.
        const float x = p.u - s * p.ny + d * p.nx;
        const float y = p.v + s * p.nx + d * p.ny;
        const TapPoint t = tapPoint(width, height, x, y);
        *out++ = EdgeTap{static_cast<std::uint16_t>(t.x0), static_cast<std::uint16_t>(t.x1),
                         static_cast<std::uint16_t>(t.y0), static_cast<std::uint16_t>(t.y1), t.tx, t.ty};
      }
  }
}

const LedBytes& LedEffect::renderAmbilight(const Image& image, const AnalysisFrame& analysis, int ledCount,
                                           const AmbilightLayout& layout, float gain, float smoothing, float beat,
                                           float dt) {
  const int n = std::max(ledCount, 0);
  bytes_.assign(static_cast<std::size_t>(n), LedColor{0, 0, 0});
  // The smoothed colours survive from frame to frame; a new LED count restarts them from black.
  sizeTo(ambient_, static_cast<std::size_t>(n));
  if (n == 0) return bytes_;

  // Four bytes per pixel are needed. A smaller buffer is not read at all, and the strip then fades
  // to black because the target colour stays zero.
  const bool usable = image.width >= 1 && image.height >= 1 &&
                      image.pixels.size() >= static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4u;
  // The share of the way to the new colour taken in this frame. Smoothing 0 follows at 20 per
  // second, 1 at 2 per second: about 27 % or 3 % in a 16 ms frame.
  const float a = 1.0f - std::exp(-dt * 20.0f * std::pow(0.1f, std::clamp(smoothing, 0.0f, 1.0f)));
  // With beat 0 the gain is unchanged; with beat 1 it swings from 0.8 between beats to 1.25 at a
  // full pulse.
  const float g = gain * (1.0f + std::clamp(beat, 0.0f, 1.0f) * (analysis.beatPulse * 0.45f - 0.2f));

  if (usable) {
    prepareTaps(layout, n, image.width, image.height);
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (pixels_.size() != count) pixels_.resize(count);
    const std::uint8_t* src = image.pixels.data();
    for (std::size_t k = 0; k < count; ++k, src += 4)
      pixels_[k] = PixelF{kByteToFloat.v[src[0]], kByteToFloat.v[src[1]], kByteToFloat.v[src[2]], 0.0f};
  }
  const std::size_t w = static_cast<std::size_t>(std::max(image.width, 0));
  // Loads one pixel's four floats as a vector, so PixelF must hold at least 16 bytes; the fourth
  // is just padding.
  auto at = [&](int x, int y) {
    V4 v;
    std::memcpy(&v, &pixels_[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)], sizeof v);
    return v;
  };
  const V4 three = {3.0f, 3.0f, 3.0f, 3.0f};
  for (int i = 0; i < n; ++i) {
    Color3 c{};
    if (usable && tapValid_[static_cast<std::size_t>(i)]) {
      // Twelve bilinear samples (four depths, three offsets along the edge),
      // the three channels side by side.
      V4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
      // Walks the taps in the order prepareTaps wrote them, depth outside and offset inside; the
      // weights fit only while both loops agree.
      const EdgeTap* t = taps_.data() + static_cast<std::size_t>(i) * 12;
      for (int di = 0; di < 4; ++di) {
        const V4 weight = {kWeight[di], kWeight[di], kWeight[di], kWeight[di]};
        for (int si = 0; si < 3; ++si, ++t) {
          const V4 p00 = at(t->x0, t->y0), p10 = at(t->x1, t->y0), p01 = at(t->x0, t->y1), p11 = at(t->x1, t->y1);
          const V4 top = p00 + (p10 - p00) * t->tx;
          const V4 bottom = p01 + (p11 - p01) * t->tx;
          const V4 q = top + (bottom - top) * t->ty;
          // Dividing by three averages the offsets of one depth, so the twelve shares add up to 1.
          sum = sum + (q * weight) / three;
        }
      }
      c = boost(Color3{sum[0], sum[1], sum[2]});
    }
    Color3& amb = ambient_[static_cast<std::size_t>(i)];
    amb = add(amb, scale(sub(c, amb), a));
    // The gain is applied on output and not stored in ambient_, so the beat stays crisp however
    // strong the smoothing is.
    putLed(bytes_[static_cast<std::size_t>(i)], amb, g);
  }
  return bytes_;
}

}  // namespace quor
