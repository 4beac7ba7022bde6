// The forward real-input FFT of a fixed power-of-two size N: one complex FFT
// of size N/2 plus a split step. All tables and the work buffer are built in
// the constructor, so a transform allocates nothing. One thread at a time.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace quor {

class Fft {
 public:
  // N must be a power of two of at least 4; anything else throws
  // std::invalid_argument("FFT-Größe muss Zweierpotenz ≥ 4 sein").
  explicit Fft(uint64_t n);

  static bool validSize(uint64_t n);

  // X[k] = sum x[n] e^(-2 pi i k n / N) for k = 0 .. N/2, unscaled.
  // input has N values, output N/2 + 1; the sizes are not checked.
  void forward(std::span<const float> input, std::span<std::complex<float>> output);

  // In-place radix-2 complex FFT of a power-of-two length of at most N/2
  // (the tables are made for N/2, the length forward uses).
  void transformComplex(std::span<std::complex<float>> data);

  uint64_t size() const { return size_; }
  uint64_t half() const { return half_; }

 private:
  void transformOtherLength(std::span<std::complex<float>> data);

  uint64_t size_;
  uint64_t half_;
  std::vector<std::complex<float>> twiddles_;       // M/2 entries, e^(-2 pi i k / M)
  std::vector<std::complex<float>> splitTwiddles_;  // M + 1 entries, e^(-2 pi i k / N)
  std::vector<int32_t> bitReverse_;                 // M entries
  std::vector<std::complex<float>> work_;           // M entries
  // The twiddles of each stage laid out contiguously (stage s = 4, 8 .. M,
  // s/2 entries each, taken from twiddles_), real and imaginary parts each
  // duplicated, so that two butterflies run per vector operation.
  std::vector<float> stageReal_;
  std::vector<float> stageImag_;
};

}  // namespace quor
