#pragma once
// Pure text rewriting of GLSL sources, so that sources written with explicit
// uniform layouts compile as GLSL 4.10, and compute-shader particle
// simulations run as transform-feedback vertex shaders. No OpenGL here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// One qualifier taken out of a source, applied by name after linking.
struct ShaderBinding {
  enum Kind : std::int32_t { UniformLocation = 0, SamplerUnit = 1, BlockBinding = 2 };
  std::int32_t kind = UniformLocation;
  std::string name;    // uniform or block name (arrays without brackets)
  std::int32_t value = -1;  // location number, texture unit or binding point

  bool operator==(const ShaderBinding&) const = default;
};

struct ShaderLayoutResult {
  std::string text;
  std::vector<ShaderBinding> bindings;  // in source order
};

// Removes location and binding from every "layout(...) uniform" declaration
// (outside comments), keeping other qualifiers such as std140, and records
// what was removed. Layouts of inputs, outputs, storage blocks and work-group
// sizes pass unchanged.
ShaderLayoutResult processShaderLayout(std::string_view text);

// Turns a particle-simulation compute source into the body of a vertex
// shader: gl_GlobalInvocationID.x -> uint(gl_VertexID), void main( ->
// void simMain(, particles[i] -> gParticle, particles[expr] -> particleAt(expr).
std::string toTransformFeedback(std::string_view text);

}  // namespace quor
