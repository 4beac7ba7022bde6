#pragma once
// Small vector and matrix helpers shared by the 3D sub-renderers: the damped
// spring that glides cameras and shapes, the look-at view matrix and the 4x4
// product. Matrices are 16 floats column by column, as OpenGL takes them.

#include <array>

namespace quor {

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

using Mat4 = std::array<float, 16>;

// State of a damped spring: position and velocity.
struct Spring {
  float value = 0.0f;
  float velocity = 0.0f;
};

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, float s);
float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
float length(Vec3 a);
// The unit vector of `a`; a vector shorter than 1e-8 gives (0, 0, 1).
Vec3 normalizeOr001(Vec3 a);

// a x b: column j of the result is a applied to column j of b.
Mat4 mat4Multiply(const Mat4& a, const Mat4& b);

// Right-handed view matrix looking from eye toward target.
Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up);

// Advances the spring toward target by dt and returns the new value. The
// step is cut into ceil(120 dt) equal sub-steps (semi-implicit Euler), so
// stiff springs stay stable at low frame rates.
float springStep(Spring& state, float target, float omega, float dt, float zeta);

}  // namespace quor
