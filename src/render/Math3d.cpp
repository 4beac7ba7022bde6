/*
 * Vector arithmetic, a view matrix and a damped spring for 3D scenes. lookAt builds its axes
 * through normalizeOr001, and both matrix functions keep element (row, col) at index col * 4 +
 * row.
 */
#include "render/Math3d.h"

#include <algorithm>
#include <cmath>

namespace quor {

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vec3 a) { return std::sqrt(dot(a, a)); }

Vec3 normalizeOr001(Vec3 a) {
  const float len = length(a);
  // Written as a negation so that a NaN length also takes the fallback.
  if (!(len >= 1e-8f)) return {0.0f, 0.0f, 1.0f};
  return a * (1.0f / len);
}

Mat4 mat4Multiply(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
      r[col * 4 + row] = sum;
    }
  }
  return r;
}

Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up) {
  const Vec3 f = normalizeOr001(target - eye);
  const Vec3 s = normalizeOr001(cross(f, up));
  // With f and up not parallel, s and f are perpendicular unit vectors, so u needs no normalising.
  const Vec3 u = cross(s, f);
  return {s.x, u.x, -f.x, 0.0f,
          s.y, u.y, -f.y, 0.0f,
          s.z, u.z, -f.z, 0.0f,
          -dot(s, eye), -dot(u, eye), dot(f, eye), 1.0f};
}

float springStep(Spring& state, float target, float omega, float dt, float zeta) {
  if (!(dt > 0.0f)) return state.value;
  // The 1e-4 absorbs float rounding: 1/60 as a float times 120 lands just above 2, and without the
  // slack ceil would give 3 sub-steps instead of 2.
  const int steps = std::max(1, static_cast<int>(std::ceil(120.0 * static_cast<double>(dt) - 1e-4)));
  const float h = dt / static_cast<float>(steps);
  for (int i = 0; i < steps; ++i) {
    state.velocity += h * (omega * omega * (target - state.value) - 2.0f * zeta * omega * state.velocity);
    state.value += h * state.velocity;
  }
  return state.value;
}

}  // namespace quor
