/*
 * Reduces a cover's RGBA pixels to three colours. It samples a fixed grid, groups the samples into
 * clusters by k-means, picks three clusters that are large, colourful and unlike each other, then
 * brightens them and orders them from dark to light. The functions share no state, and the same
 * pixels give the same palette.
 */
#include "nowplaying/CoverPalette.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quor {

namespace {

constexpr int kGrid = 40;
// The divisor 12 in the seed formula of coverPalette is twice this number, so the two change
// together.
constexpr int kCentres = 6;

// The work is done in doubles; only the result is a Color3.
struct Rgb {
  double r = 0, g = 0, b = 0;
};
struct HsvD {
  double h = 0, s = 0, v = 0;
};

double luma(const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// Squared distance with weights that add up to 1, so black to white gives 1. Comparing needs no
// root; the separation step takes it.
double distance(const Rgb& a, const Rgb& b) {
  const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 0.3 * dr * dr + 0.59 * dg * dg + 0.11 * db * db;
}

HsvD toHsv(const Rgb& c) {
  const double mx = std::max({c.r, c.g, c.b});
  const double mn = std::min({c.r, c.g, c.b});
  const double delta = mx - mn;
  HsvD out;
  out.v = mx;
  out.s = mx > 1e-5 ? delta / mx : 0.0;
  // Greys have no hue; returning here leaves it at 0 and avoids dividing by almost nothing.
  if (delta < 1e-5) return out;
  double h6;
  // Adding 6 before fmod keeps reds that lean to blue positive: (1, 0, 0.5) gives 5.5, a hue of
  // about 0.917.
  if (mx == c.r) h6 = std::fmod((c.g - c.b) / delta + 6.0, 6.0);
  else if (mx == c.g) h6 = (c.b - c.r) / delta + 2.0;
  else h6 = (c.r - c.g) / delta + 4.0;
  out.h = h6 / 6.0;
  return out;
}

Rgb hsvToRgb(double h, double s, double v) {
  const double h6 = 6.0 * h;
  const double fl = std::floor(h6);
  // The double modulo brings any hue into sectors 0 to 5: a hue of 1 lands in sector 0 like 0, and
  // negative hues wrap around.
  const int i = ((static_cast<int>(fl) % 6) + 6) % 6;
  const double f = h6 - fl;
  const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

}  // namespace

Palette3 defaultCoverPalette() {
  return {Color3{0.42f, 0.66f, 1.0f}, Color3{0.65f, 0.48f, 1.0f}, Color3{1.0f, 0.56f, 0.64f}};
}

Hsv rgbToHsv(const Color3& c) {
  const HsvD d = toHsv(Rgb{c.r, c.g, c.b});
  return Hsv{static_cast<float>(d.h), static_cast<float>(d.s), static_cast<float>(d.v)};
}

Palette3 coverPalette(int32_t width, int32_t height, const uint8_t* pixels, size_t byteCount) {
  // Dividing instead of multiplying width, height and 4 avoids overflow. A 100 x 100 picture needs
  // 40000 bytes; 39999 give 99 full rows and so the default palette.
  if (width <= 0 || height <= 0 || pixels == nullptr ||
      byteCount / 4 / static_cast<size_t>(width) < static_cast<size_t>(height))
    return defaultCoverPalette();

  // The same 1600 samples whatever the picture's size.
  std::vector<Rgb> samples;
  samples.reserve(kGrid * kGrid);
  const int64_t W = width, H = height;
  for (int j = 0; j < kGrid; ++j) {
    // Takes the middle of each grid cell: a height of 400 gives rows 5, 15 up to 395. Pictures
    // smaller than the grid repeat pixels.
    const int64_t y = std::min((j * H + H / 2) / kGrid, H - 1);
    for (int i = 0; i < kGrid; ++i) {
      const int64_t x = std::min((i * W + W / 2) / kGrid, W - 1);
      const uint8_t* p = pixels + (y * W + x) * 4;
      samples.push_back(Rgb{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0});
    }
  }

  // Seeds spread over the brightness range; a stable sort keeps the result
  // reproducible between builds.
  std::vector<Rgb> sorted = samples;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Rgb& a, const Rgb& b) { return luma(a) < luma(b); });
  const size_t m = samples.size() - 1;
  std::array<Rgb, kCentres> centre{};
  // The middles of six equal brightness bands: with 1600 samples, m is 1599 and the seeds are
  // entries 133 up to 1465.
  for (int k = 0; k < kCentres; ++k) centre[k] = sorted[m * static_cast<size_t>(2 * k + 1) / 12];

  std::array<int, kCentres> count{};
  std::vector<int> owner(samples.size());
  for (int iteration = 0; iteration < 10; ++iteration) {
    count.fill(0);
    std::array<double, kCentres> sr{}, sg{}, sb{};
    for (size_t n = 0; n < samples.size(); ++n) {
      int best = 0;
      double bestD = std::min(distance(samples[n], centre[0]), 1e9);
      for (int k = 1; k < kCentres; ++k) {
        const double d = distance(samples[n], centre[k]);
        // On a tie the lower index wins, so in a cover of one colour cluster 0 takes all samples
        // and the others stay empty.
        if (d < bestD) {
          bestD = d;
          best = k;
        }
      }
      owner[n] = best;
      ++count[best];
      sr[best] += samples[n].r;
      sg[best] += samples[n].g;
      sb[best] += samples[n].b;
    }
    // An empty cluster keeps its centre, which also avoids a division by zero.
    for (int k = 0; k < kCentres; ++k)
      if (count[k] > 0)
        centre[k] = Rgb{sr[k] / count[k], sg[k] / count[k], sb[k] / count[k]};
  }

  std::array<double, kCentres> weight{};
  for (int k = 0; k < kCentres; ++k) {
    if (count[k] == 0) continue;
    const HsvD hsv = toHsv(centre[k]);
    // The exponent softens the lead of large areas: a quarter of the samples counts about 0.44.
    // The added constants keep grey and black clusters above zero.
    weight[k] = std::pow(static_cast<double>(count[k]) / static_cast<double>(samples.size()), 0.6) * (hsv.s + 0.2) *
                (hsv.v + 0.35);
  }

  std::array<int, 3> picked{};
  std::array<bool, kCentres> taken{};
  for (int j = 0; j < 3; ++j) {
    // Starting below zero lets even empty clusters, whose weight is 0, be picked, so three
    // distinct clusters are found for a plain cover too.
    double bestScore = -1.0;
    int best = 0;
    for (int k = 0; k < kCentres; ++k) {
      if (taken[k]) continue;
      double separation = 1.0;
      // The closest colour already picked decides. From a distance of one third on, a colour
      // counts as fully separate; the first pick goes by weight alone.
      for (int q = 0; q < j; ++q)
        separation = std::min(separation, std::min(3.0 * std::sqrt(distance(centre[k], centre[picked[q]])), 1.0));
      const double score = (separation + 0.05) * weight[k];
      if (score > bestScore) {
        bestScore = score;
        best = k;
      }
    }
    picked[j] = best;
    taken[best] = true;
  }

  std::array<Rgb, 3> lifted{};
  for (int j = 0; j < 3; ++j) {
    HsvD hsv = toHsv(centre[picked[j]]);
    hsv.v = std::max(hsv.v, 0.62);
    // Near-greys keep their saturation so that no tint is made up. Otherwise 0.2 rises to 0.45,
    // 0.6 to 0.69, and 0.9 is capped at 1.
    if (hsv.s > 0.12) hsv.s = std::min(std::max(1.15 * hsv.s, 0.45), 1.0);
    lifted[j] = hsvToRgb(hsv.h, hsv.s, hsv.v);
  }
  std::stable_sort(lifted.begin(), lifted.end(), [](const Rgb& a, const Rgb& b) { return luma(a) < luma(b); });
  Palette3 out{};
  for (int j = 0; j < 3; ++j)
    out[j] = Color3{static_cast<float>(lifted[j].r), static_cast<float>(lifted[j].g), static_cast<float>(lifted[j].b)};
  return out;
}

}  // namespace quor
