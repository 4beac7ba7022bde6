/*
 * Checks the real-input FFT against references of growing independence: spectra known in closed
 * form, a direct double-precision DFT and numpy's rfft. Most tests go through run(), which sizes
 * the output to n/2 + 1 bins, and compare with relativeError(), whose limit grows with the number
 * of FFT stages. The last test calls the in-place complex transform directly, with guard values
 * behind the data. Random blocks use fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "TestDirs.h"
#include "audio/Fft.h"

using namespace quor;
using C = std::complex<float>;

namespace {

// The spectrum of real input is conjugate symmetric, so bins 0 to n/2 hold all of it: 2048 samples
// give 1025 bins.
std::vector<C> run(Fft& fft, const std::vector<float>& in) {
  std::vector<C> out(in.size() / 2 + 1);
  fft.forward(in, out);
  return out;
}

std::vector<std::complex<double>> directDft(const std::vector<float>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> out(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) {
    std::complex<double> s = 0;
    for (size_t j = 0; j < n; ++j) {
      // Taking k·j modulo n keeps the angle within one turn and the sine and cosine precise. With
      // n = 2048, k = 1024 and j = 2047 the remainder is 1024 and the angle -π, instead of about
      // -6431.
      const double a = -2.0 * M_PI * double((k * j) % n) / double(n);
      s += double(x[j]) * std::complex<double>(std::cos(a), std::sin(a));
    }
    out[k] = s;
  }
  return out;
}

std::vector<float> randomBlock(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

// Largest error relative to the largest magnitude of the reference.
template <typename Ref>
double relativeError(const std::vector<C>& got, const Ref& ref) {
  // Errors are divided by the highest peak and not bin by bin, since a bin near zero would turn
  // ordinary rounding into a huge ratio. The reference needs at least as many bins as got and one
  // that is not zero.
  double peak = 0, err = 0;
  for (size_t k = 0; k < got.size(); ++k) {
    peak = std::max(peak, std::abs(std::complex<double>(ref[k])));
    err = std::max(err, std::abs(std::complex<double>(got[k]) - std::complex<double>(ref[k])));
  }
  return err / peak;
}

}  // namespace

TEST(Fft, RejectsSizesThatAreNotPowersOfTwoFromFour) {
  for (uint64_t n : {0u, 1u, 2u, 6u, 1000u, 3u}) {
    SCOPED_TRACE(n);
    try {
      Fft f(n);
      FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "FFT-Größe muss Zweierpotenz ≥ 4 sein");
    }
  }
  EXPECT_NO_THROW(Fft(4));
  EXPECT_NO_THROW(Fft(2048));
}

TEST(Fft, ZeroConstantAndPureTones) {
  const size_t n = 2048;
  Fft fft(n);
  for (const C& v : run(fft, std::vector<float>(n, 0.0f))) ASSERT_EQ(v, C(0, 0));

  auto dc = run(fft, std::vector<float>(n, 1.0f));
  EXPECT_NEAR(dc[0].real(), float(n), 1e-2);
  EXPECT_NEAR(dc[0].imag(), 0.0f, 1e-3);
  for (size_t k = 1; k < dc.size(); ++k) ASSERT_LT(std::abs(dc[k]), 1e-2) << k;

  // Exactly 37 periods fit into the block, so no energy leaks into other bins. Half of each tone
  // lies in the mirrored bin that is not output, which leaves n/2 = 1024 here. The sine's phase of
  // -π/2 fixes the sign of the exponent; a flipped sign would give +π/2.
  const size_t bin = 37;
  std::vector<float> cosine(n), sine(n);
  for (size_t j = 0; j < n; ++j) {
    cosine[j] = float(std::cos(2 * M_PI * bin * j / n));
    sine[j] = float(std::sin(2 * M_PI * bin * j / n));
  }
  auto xc = run(fft, cosine), xs = run(fft, sine);
  EXPECT_NEAR(std::abs(xc[bin]), n / 2.0, 0.05);
  EXPECT_NEAR(std::arg(xc[bin]), 0.0, 1e-3);
  EXPECT_NEAR(std::abs(xs[bin]), n / 2.0, 0.05);
  EXPECT_NEAR(std::arg(xs[bin]), -M_PI / 2, 1e-3);
  for (size_t k = 0; k < xc.size(); ++k)
    if (k != bin) {
      ASSERT_LT(std::abs(xc[k]) + std::abs(xs[k]), 0.05) << k;
    }
}

TEST(Fft, MatchesDirectDftForRandomBlocks) {
  for (size_t n : {4u, 8u, 16u, 64u, 1024u, 2048u}) {
    SCOPED_TRACE(n);
    Fft fft(n);
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const auto x = randomBlock(n, seed * 7 + unsigned(n));
      const auto in = x;
      auto got = run(fft, x);
      EXPECT_EQ(x, in);  // input untouched
      // Rounding errors build up with each stage, so the limit grows with log2(n): 5e-6 for 4
      // points and 2.3e-5 for 2048.
      EXPECT_LT(relativeError(got, directDft(x)), 2e-6 * std::log2(double(n)) + 1e-6);
      // For real input the first and the last bin are sums of real terms, so their imaginary parts
      // vanish.
      EXPECT_NEAR(got[0].imag(), 0.0f, 1e-3);
      EXPECT_NEAR(got[n / 2].imag(), 0.0f, 1e-3);
    }
  }
}

TEST(Fft, MatchesNumpyRfft) {
  const std::string python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) GTEST_SKIP() << "no python3";
  const auto dir = test::scratchDir("fft-numpy");
  std::filesystem::create_directories(dir);
  for (size_t n : {256u, 2048u}) {
    SCOPED_TRACE(n);
    const auto x = randomBlock(n, 99 + unsigned(n));
    const auto inPath = dir / "in.f32", outPath = dir / "out.c64";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // Python reads it.
    std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char*>(x.data()), std::streamsize(n * 4));
    const std::string cmd = python + " -c \"import numpy as np,sys; x=np.fromfile(sys.argv[1],dtype=np.float32);"
                            " np.fft.rfft(x.astype(np.float64)).astype(np.complex64).tofile(sys.argv[2])\" '" +
                            inPath.string() + "' '" + outPath.string() + "'";
    // Any non-zero exit, such as a failed numpy import, skips the test instead of failing it.
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "numpy not usable";
    std::vector<C> ref(n / 2 + 1);
    std::ifstream(outPath, std::ios::binary).read(reinterpret_cast<char*>(ref.data()), std::streamsize(ref.size() * 8));
    Fft fft(n);
    EXPECT_LT(relativeError(run(fft, x), ref), 2e-6 * std::log2(double(n)) + 1e-6);
  }
  std::filesystem::remove_all(dir);
}

TEST(Fft, ComplexTransformOfShorterLengthsStaysInBoundsAndCorrect) {
  Fft fft(64);  // tables for 32 complex points
  for (size_t len : {32u, 16u, 8u, 2u}) {
    SCOPED_TRACE(len);
    std::vector<C> data(len + 4, C(7.0f, 7.0f));  // guard values behind the span
    std::vector<C> in(len);
    // The transform works in place, so a copy of the input is kept for the reference sum. Only the
    // first len values are overwritten; the four guards behind them stay.
    for (size_t i = 0; i < len; ++i) in[i] = data[i] = C(std::sin(0.7f * i + 0.1f), std::cos(1.3f * i));
    fft.transformComplex(std::span<C>(data.data(), len));
    for (size_t k = 0; k < len; ++k) {
      std::complex<double> s = 0;
      for (size_t j = 0; j < len; ++j) s += std::complex<double>(in[j]) * std::polar(1.0, -2 * M_PI * double(k * j) / len);
      EXPECT_NEAR(std::abs(std::complex<double>(data[k]) - s), 0.0, 1e-4) << k;
    }
    for (size_t g = len; g < len + 4; ++g) EXPECT_EQ(data[g], C(7.0f, 7.0f));
  }
}
