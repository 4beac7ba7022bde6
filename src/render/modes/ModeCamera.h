// Projection helpers of the 3D sub-renderers beside lookAt and
// mat4Multiply: an OpenGL perspective matrix and a point through a matrix.
#pragma once

#include <array>

#include "render/Math3d.h"

namespace quor {

// Right-handed perspective; tanHalf is the tangent of half the vertical
// field of view, aspect width / height. Near 0.1 and far 200 give the terms
// -1.001 and -0.2001.
inline Mat4 perspectiveMatrix(float tanHalf, float aspect, float nearZ, float farZ) {
  Mat4 m{};
  m[0] = 1.0f / (tanHalf * aspect);
  m[5] = 1.0f / tanHalf;
  m[10] = -(farZ + nearZ) / (farZ - nearZ);
  m[11] = -1.0f;
  m[14] = -2.0f * farZ * nearZ / (farZ - nearZ);
  return m;
}

// Clip coordinates of p (w = 1).
inline std::array<float, 4> transformPoint(const Mat4& m, Vec3 p) {
  std::array<float, 4> r{};
  for (std::size_t row = 0; row < 4; ++row) r[row] = m[row] * p.x + m[4 + row] * p.y + m[8 + row] * p.z + m[12 + row];
  return r;
}

}  // namespace quor
