// The ten-band equaliser: its gain at each band centre against the filter
// design and against sox's own peaking equaliser, the pre-gain, the flat
// pass-through and the clamping of gains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "TestDirs.h"
#include "audio/Equalizer.h"
#include "sound_peers.h"

using namespace quor;

namespace {

// Value-initialising the array leaves the other bands at 0 dB, so a test sees one filter alone.
// The index is not checked, so band must stay below kEqBands.
std::array<float, kEqBands> oneBand(int band, float db) {
  std::array<float, kEqBands> g{};
  g[band] = db;
  return g;
}

// Steady-state gain in dB of the equaliser for a sine at f.
double measuredGainDb(Equalizer& eq, double f, uint32_t rate) {
  const uint64_t n = rate;  // one second: the lowest band settles well before
  std::vector<float> x(n);
  for (uint64_t i = 0; i < n; ++i) x[i] = 0.1f * float(std::sin(2 * M_PI * f * double(i) / rate));
  std::vector<float> y = x;
  // Feeds the sine in blocks of 256 frames, the last one shorter: at 44100 Hz that is 172 full
  // blocks and one of 68. The filter state has to carry over from call to call, or each block
  // would start a new transient.
  for (uint64_t i = 0; i < n; i += 256) eq.process(y.data() + i, std::min<uint64_t>(256, n - i), 1, rate);
  double ex = 0, ey = 0;
  // Only the second half counts, so the filter's settling does not enter the result. The sums are
  // energies, hence 10·log10: doubling the amplitude gives a ratio of 4, about 6.02 dB.
  for (uint64_t i = n / 2; i < n; ++i) {
    ex += double(x[i]) * x[i];
    ey += double(y[i]) * y[i];
  }
  return 10.0 * std::log10(ey / ex);
}

}  // namespace

TEST(Equalizer, GainAtEachBandCentreFollowsTheDesign) {
  for (uint32_t rate : {44100u, 48000u}) {
    for (int b = 0; b < kEqBands; ++b) {
      for (float db : {-9.0f, 9.0f}) {
        Equalizer eq;
        eq.setGains(oneBand(b, db), true);
        const float centre = std::min(kEqBandCentres[b], 0.45f * float(rate));
        // A peaking filter gives exactly its gain at its centre.
        EXPECT_NEAR(equalizerResponseDb(oneBand(b, db), centre, float(rate)), db, 0.01) << b;
        double got = measuredGainDb(eq, centre, rate);
        // preGain() is a linear factor and is read after the measurement, because process() is
        // what takes up new gains. For a 9 dB boost the pre-gain is close to -9 dB and the
        // expected level near 0; for a cut it is 1 and the level stays at -9 dB.
        double want = db + 20.0 * std::log10(eq.preGain());
        EXPECT_NEAR(got, want, 0.05) << "band " << b << " at " << rate << " Hz, " << db << " dB";
      }
    }
  }
}

TEST(Equalizer, PreGainKeepsBoostsBelowFullScale) {
  Equalizer eq;
  float x[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  eq.setGains(oneBand(5, 6.0f), true);
  eq.process(x, 4, 1, 48000);
  EXPECT_NEAR(eq.preGain(), std::pow(10.0f, -6.0f / 20.0f), 1e-4f);
  auto two = oneBand(5, 6.0f);
  two[6] = 6.0f;
  eq.setGains(two, true);
  eq.process(x, 4, 1, 48000);
  // A single 6 dB band gives 10^(-6/20), about 0.501. Asking for less than 0.49 proves that the
  // pre-gain follows the peak of the combined response and not the largest band setting.
  EXPECT_LT(eq.preGain(), 0.49f);  // the two responses add up between the centres
  // Cuts only: no pre-gain.
  eq.setGains(oneBand(2, -8.0f), true);
  eq.process(x, 4, 1, 48000);
  EXPECT_EQ(eq.preGain(), 1.0f);
}

TEST(Equalizer, FlatOrDisabledPassesUnchanged) {
  struct Case {
    std::array<float, kEqBands> gains;
    bool enabled;
  };
  std::array<float, kEqBands> tiny{};
  tiny.fill(0.05f);
  tiny[3] = -0.05f;
  // Gains of ±0.05 dB count as flat, just like exact zeros; a 9 dB band is ignored while the
  // equaliser is disabled.
  const Case cases[] = {{tiny, true}, {oneBand(4, 9.0f), false}, {{}, true}};
  for (const auto& c : cases) {
    Equalizer eq;
    eq.setGains(c.gains, c.enabled);
    std::vector<float> x(1000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(0.1 * double(i)));
    std::vector<float> y = x;
    // The length is given in frames: 500 stereo frames cover all 1000 samples. The comparison
    // below is exact, so even a filter with almost no effect would fail it.
    eq.process(y.data(), 500, 2, 48000);
    EXPECT_EQ(x, y);
    EXPECT_FALSE(eq.active());
  }
}

TEST(Equalizer, ClampsGainsAndAppliesChangesAtTheNextBlock) {
  Equalizer eq;
  auto g = oneBand(0, 20.0f);
  g[1] = -30.0f;
  // NaN must not reach the coefficients, since a recursive filter would keep it in its state; it
  // becomes 0 dB, while finite values are limited to ±12 dB.
  g[2] = NAN;
  eq.setGains(g, true);
  EXPECT_EQ(eq.gain(0), 12.0f);
  EXPECT_EQ(eq.gain(1), -12.0f);
  EXPECT_EQ(eq.gain(2), 0.0f);
  float x[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  eq.process(x, 8, 1, 48000);
  EXPECT_TRUE(eq.active());
  eq.setGains(std::array<float, kEqBands>{}, true);
  EXPECT_TRUE(eq.active());  // the audio thread has not seen it yet
  float y[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  eq.process(y, 8, 1, 48000);
  EXPECT_FALSE(eq.active());
  EXPECT_EQ(y[0], 1.0f);
}

TEST(Equalizer, TopBandMovesBelowNyquist) {
  auto g = oneBand(9, 6.0f);
  EXPECT_NEAR(equalizerResponseDb(g, 16000.0f, 44100.0f), 6.0f, 0.01f);
  // At 32 kHz the band sits at 0.45 × 32000 = 14.4 kHz.
  EXPECT_NEAR(equalizerResponseDb(g, 14400.0f, 32000.0f), 6.0f, 0.01f);
  EXPECT_LT(equalizerResponseDb(g, 15500.0f, 32000.0f), 5.9f);
  // The centre is limited inside peakingBiquad itself, so asking for 16000 Hz and for 14400 Hz at
  // this rate yields identical coefficients.
  auto a = peakingBiquad(16000.0f, 6.0f, 32000.0f), b = peakingBiquad(14400.0f, 6.0f, 32000.0f);
  EXPECT_EQ(a, b);
}

TEST(Equalizer, MatchesSoxPeakingEqualiser) {
  if (test::run("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox fehlt";
  std::filesystem::path dir = test::scratchDir("eq-sox");
  std::filesystem::create_directories(dir);
  const uint32_t rate = 48000;
  std::vector<float> x(rate);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-0.2f, 0.2f);
  for (auto& v : x) v = d(rng);
  {
    // The inner scope closes the stream, so all samples are on disk before sox opens the file.
    std::ofstream f(dir / "in.raw", std::ios::binary);
    f.write(reinterpret_cast<const char*>(x.data()), std::streamsize(x.size() * sizeof(float)));
  }
  for (int band : {1, 5, 8}) {
    const float db = band == 5 ? -7.5f : 6.0f;
    std::string cmd = "sox -t f32 -r 48000 -c 1 '" + (dir / "in.raw").string() + "' -t f32 '" +
                      (dir / "out.raw").string() + "' equalizer " + std::to_string(kEqBandCentres[band]) +
                      " 1.41q " + std::to_string(db);
    ASSERT_EQ(test::run(cmd), 0) << cmd;
    std::vector<float> ref(x.size());
    std::ifstream f(dir / "out.raw", std::ios::binary);
    f.read(reinterpret_cast<char*>(ref.data()), std::streamsize(ref.size() * sizeof(float)));
    // A short output would leave zeros at the end of ref and distort the comparison.
    ASSERT_EQ(size_t(f.gcount()), ref.size() * sizeof(float));

    Equalizer eq;
    eq.setGains(oneBand(band, db), true);
    std::vector<float> y = x;
    eq.process(y.data(), y.size(), 1, rate);
    const float pre = eq.preGain();
    double diff = 0, energy = 0;
    for (size_t i = 0; i < y.size(); ++i) {
      // sox applies no pre-gain here, so it is divided out first. The limit of -60 dB on the
      // energy ratio means an error of at most one thousandth of the reference's RMS level.
      double e = double(y[i]) / pre - ref[i];
      diff += e * e;
      energy += double(ref[i]) * ref[i];
    }
    // sox computes in double precision; single precision stays within -60 dB.
    EXPECT_LT(10 * std::log10(diff / energy), -60.0) << "band " << band;
  }
  std::filesystem::remove_all(dir);
}
