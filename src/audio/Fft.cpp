/*
 * Computes the spectrum of N real samples by way of a complex transform of half that length. The
 * constructor fills the twiddle and bit-reversal tables, and forward then packs the samples in
 * pairs into the shared work buffer, runs transformComplex on it and splits the result into N/2 +
 * 1 bins. transformComplex is an iterative radix-2 decimation in time: reorder first, then stages
 * of doubling length. It uses the prepared per-stage tables only for length N/2 and hands other
 * lengths to a slower routine that strides through the base table.
 */
#include "audio/Fft.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quor {

namespace {

using C = std::complex<float>;

// Plain complex arithmetic: std::complex's operator* guards against NaN and
// infinity through a library call, which costs more than the whole butterfly.
inline C mul(C a, C b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Each angle comes straight from k in double precision, so rounding errors do not build up along
// the table as they would with repeated multiplication.
std::vector<C> unitRoots(uint64_t count, uint64_t divisor) {
  std::vector<C> out(count);
  for (uint64_t k = 0; k < count; ++k) {
    const double angle = static_cast<double>(k) * -6.283185307179586 / static_cast<double>(divisor);
    out[k] = C(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
  }
  return out;
}

}  // namespace

// n & (n - 1) clears the lowest set bit, so only a power of two gives 0: 12 & 11 is 8 and is
// refused.
bool Fft::validSize(uint64_t n) { return n >= 4 && (n & (n - 1)) == 0; }

Fft::Fft(uint64_t n) : size_(n), half_(n / 2) {
  if (!validSize(n)) throw std::invalid_argument("FFT-Größe muss Zweierpotenz ≥ 4 sein");
  const uint64_t m = half_;
  twiddles_ = unitRoots(m / 2, m);
  // One entry more than M, because forward also reads the factor for bin k = M.
  splitTwiddles_ = unitRoots(m + 1, n);
  int bits = 0;
  while ((uint64_t{1} << bits) < m) ++bits;
  bitReverse_.resize(m);
  for (uint64_t k = 0; k < m; ++k) {
    uint64_t r = 0;
    for (int l = 0; l < bits; ++l)
      if (k & (uint64_t{1} << l)) r |= uint64_t{1} << (bits - 1 - l);
    // Mirrors the low bits of k: with M = 8 there are three bits, so 1 (001) maps to 4 (100) and 6
    // (110) to 3 (011).
    bitReverse_[k] = static_cast<int32_t>(r);
  }
  work_.assign(m, C(0.0f, 0.0f));
  // With M = 8 this appends two twiddles for stage 4 (stride 2) and four for stage 8 (stride 1).
  // transformComplex walks the tables in this same order.
  for (uint64_t st = 4; st <= m; st <<= 1) {
    const uint64_t h = st / 2, t = m / st;
    for (uint64_t i = 0; i < h; ++i) {
      const C w = twiddles_[t * i];
      stageReal_.insert(stageReal_.end(), {w.real(), w.real()});
      stageImag_.insert(stageImag_.end(), {w.imag(), w.imag()});
    }
  }
}

void Fft::transformComplex(std::span<C> data) {
  const uint64_t len = data.size();
  C* x = data.data();
  if (len != half_) {
    transformOtherLength(data);
    return;
  }
  for (uint64_t i = 0; i < len; ++i) {
    const uint64_t j = static_cast<uint64_t>(bitReverse_[i]);
    // Swapping only when i < j handles each pair once; a second swap at the other index would undo
    // the first.
    if (i < j) std::swap(x[i], x[j]);
  }
  if (len < 2) return;
  // Stage length 2: the only twiddle is 1.
  for (uint64_t c = 0; c < len; c += 2) {
    const C u = x[c], v = x[c + 1];
    x[c] = C(u.real() + v.real(), u.imag() + v.imag());
    x[c + 1] = C(u.real() - v.real(), u.imag() - v.imag());
  }
  float* f = reinterpret_cast<float*>(x);
  const float* wr = stageReal_.data();
  const float* wi = stageImag_.data();
  for (uint64_t s = 4; s <= len; s <<= 1) {
    const uint64_t h = s / 2;
    for (uint64_t c = 0; c < len; c += s) {
      float* lo = f + 2 * c;
      float* hi = f + 2 * (c + h);
      uint64_t i = 0;
#if defined(__SSE2__)
      // Two butterflies per step: v = hi * w, lo' = lo + v, hi' = lo - v.
      const __m128 signs = _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000u), 0, int(0x80000000u)));
      for (; i + 2 <= h; i += 2) {
        const __m128 a = _mm_loadu_ps(hi + 2 * i);
        const __m128 r = _mm_loadu_ps(wr + 2 * i);
        const __m128 m = _mm_loadu_ps(wi + 2 * i);
        const __m128 swapped = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
        // The shuffle exchanges real and imaginary parts, and the sign mask negates the real
        // lanes, giving ar*wr - ai*wi and ai*wr + ar*wi.
        const __m128 v = _mm_add_ps(_mm_mul_ps(a, r), _mm_xor_ps(_mm_mul_ps(swapped, m), signs));
        const __m128 u = _mm_loadu_ps(lo + 2 * i);
        _mm_storeu_ps(lo + 2 * i, _mm_add_ps(u, v));
        _mm_storeu_ps(hi + 2 * i, _mm_sub_ps(u, v));
      }
#endif
      // h is even from stage 4 on, so the vector loop leaves nothing over; this loop does the work
      // where SSE2 is absent.
      for (; i < h; ++i) {
        const float ar = hi[2 * i], ai = hi[2 * i + 1];
        const float vr = ar * wr[2 * i] - ai * wi[2 * i];
        const float vi = ar * wi[2 * i] + ai * wr[2 * i];
        const float ur = lo[2 * i], ui = lo[2 * i + 1];
        lo[2 * i] = ur + vr;
        lo[2 * i + 1] = ui + vi;
        hi[2 * i] = ur - vr;
        hi[2 * i + 1] = ui - vi;
      }
    }
    // Steps past this stage's h twiddles, stored as 2 * h floats, to the next stage's block.
    wr += 2 * h;
    wi += 2 * h;
  }
}

// A shorter power-of-two length than the tables were made for: the reorder
// is computed for that length and the twiddles are taken at the matching
// spacing, so the result is still that length's transform and no index can
// leave the span. Not a hot path: the analysers always use the table length.
void Fft::transformOtherLength(std::span<C> data) {
  const uint64_t len = data.size();
  // Unsupported lengths return with the data untouched and no error.
  if (len < 2 || len > half_ || (len & (len - 1)) != 0) return;
  C* x = data.data();
  int bits = 0;
  while ((uint64_t{1} << bits) < len) ++bits;
  for (uint64_t i = 0; i < len; ++i) {
    uint64_t j = 0;
    for (int l = 0; l < bits; ++l)
      if (i & (uint64_t{1} << l)) j |= uint64_t{1} << (bits - 1 - l);
    if (i < j) std::swap(x[i], x[j]);
  }
  const C* tw = twiddles_.data();
  for (uint64_t s = 2; s <= len; s <<= 1) {
    // With half_ = 8 and s = 4 the stride is 2, so i = 1 reads twiddles_[2], a quarter turn, as a
    // length-4 stage needs.
    const uint64_t h = s / 2, t = half_ / s;
    for (uint64_t c = 0; c < len; c += s) {
      for (uint64_t i = 0; i < h; ++i) {
        const C v = mul(x[c + i + h], tw[t * i]);
        const C u = x[c + i];
        x[c + i] = C(u.real() + v.real(), u.imag() + v.imag());
        x[c + i + h] = C(u.real() - v.real(), u.imag() - v.imag());
      }
    }
  }
}

void Fft::forward(std::span<const float> input, std::span<C> output) {
  const uint64_t m = half_;
  const float* in = input.data();
  // Even samples become real parts and odd samples imaginary parts, so one half-length transform
  // carries both.
  for (uint64_t k = 0; k < m; ++k) work_[k] = C(in[2 * k], in[2 * k + 1]);
  transformComplex(work_);
  const C* z = work_.data();
  const C* st = splitTwiddles_.data();
  for (uint64_t k = 0; k <= m; ++k) {
    // The half-length spectrum repeats after M, so bin M reads z[0] again.
    const C a = z[k == m ? 0 : k];
    const uint64_t mirror = k == 0 ? 0 : m - k;
    const C b = std::conj(z[mirror]);
    // e is the spectrum of the even samples and o that of the odd ones, separated through the
    // conjugate symmetry of real signals; the split twiddle then shifts o by one sample.
    const C e((a.real() + b.real()) * 0.5f, (a.imag() + b.imag()) * 0.5f);
    const C o(0.5f * (a.imag() - b.imag()), -0.5f * (a.real() - b.real()));
    const C so = mul(st[k], o);
    output[k] = C(e.real() + so.real(), e.imag() + so.imag());
  }
}

}  // namespace quor
