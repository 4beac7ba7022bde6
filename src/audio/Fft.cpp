#include "audio/Fft.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace quor {

namespace {

using C = std::complex<float>;

// Plain complex arithmetic: std::complex's operator* guards against NaN and
// infinity through a library call, which costs more than the whole butterfly.
inline C mul(C a, C b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

std::vector<C> unitRoots(uint64_t count, uint64_t divisor) {
  std::vector<C> out(count);
  for (uint64_t k = 0; k < count; ++k) {
    const double angle = static_cast<double>(k) * -6.283185307179586 / static_cast<double>(divisor);
    out[k] = C(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
  }
  return out;
}

}  // namespace

bool Fft::validSize(uint64_t n) { return n >= 4 && (n & (n - 1)) == 0; }

Fft::Fft(uint64_t n) : size_(n), half_(n / 2) {
  if (!validSize(n)) throw std::invalid_argument("FFT-Größe muss Zweierpotenz ≥ 4 sein");
  const uint64_t m = half_;
  twiddles_ = unitRoots(m / 2, m);
  splitTwiddles_ = unitRoots(m + 1, n);
  int bits = 0;
  while ((uint64_t{1} << bits) < m) ++bits;
  bitReverse_.resize(m);
  for (uint64_t k = 0; k < m; ++k) {
    uint64_t r = 0;
    for (int l = 0; l < bits; ++l)
      if (k & (uint64_t{1} << l)) r |= uint64_t{1} << (bits - 1 - l);
    bitReverse_[k] = static_cast<int32_t>(r);
  }
  work_.assign(m, C(0.0f, 0.0f));
}

void Fft::transformComplex(std::span<C> data) {
  const uint64_t len = data.size();
  C* x = data.data();
  for (uint64_t i = 0; i < len; ++i) {
    const uint64_t j = static_cast<uint64_t>(bitReverse_[i]);
    if (i < j) std::swap(x[i], x[j]);
  }
  const C* tw = twiddles_.data();
  for (uint64_t s = 2; s <= len; s <<= 1) {
    const uint64_t h = s / 2;
    const uint64_t t = len / s;
    for (uint64_t c = 0; c < len; c += s) {
      C* lo = x + c;
      C* hi = x + c + h;
      // The four-way unroll lets the compiler keep the butterflies in
      // registers from the stage length 8 on; the arithmetic is the same.
      uint64_t i = 0;
      if (h >= 4) {
        for (; i + 4 <= h; i += 4) {
          for (uint64_t q = 0; q < 4; ++q) {
            const C v = mul(hi[i + q], tw[t * (i + q)]);
            const C u = lo[i + q];
            lo[i + q] = C(u.real() + v.real(), u.imag() + v.imag());
            hi[i + q] = C(u.real() - v.real(), u.imag() - v.imag());
          }
        }
      }
      for (; i < h; ++i) {
        const C v = mul(hi[i], tw[t * i]);
        const C u = lo[i];
        lo[i] = C(u.real() + v.real(), u.imag() + v.imag());
        hi[i] = C(u.real() - v.real(), u.imag() - v.imag());
      }
    }
  }
}

void Fft::forward(std::span<const float> input, std::span<C> output) {
  const uint64_t m = half_;
  const float* in = input.data();
  for (uint64_t k = 0; k < m; ++k) work_[k] = C(in[2 * k], in[2 * k + 1]);
  transformComplex(work_);
  const C* z = work_.data();
  const C* st = splitTwiddles_.data();
  for (uint64_t k = 0; k <= m; ++k) {
    const C a = z[k == m ? 0 : k];
    const uint64_t mirror = k == 0 ? 0 : m - k;
    const C b = std::conj(z[mirror]);
    const C e((a.real() + b.real()) * 0.5f, (a.imag() + b.imag()) * 0.5f);
    const C o(0.5f * (a.imag() - b.imag()), -0.5f * (a.real() - b.real()));
    const C so = mul(st[k], o);
    output[k] = C(e.real() + so.real(), e.imag() + so.imag());
  }
}

}  // namespace quor
