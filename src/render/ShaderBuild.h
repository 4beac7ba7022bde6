#pragma once
// Builds the programs of the visualization from the embedded GLSL sources.
//
// Every stage is assembled from six pieces: a version line with the stage
// macro, "shaders/common.glsl", "\n", "shaders/particle_sim.glsl" (simulation
// stages only), "\n#line 1\n" and the source itself, so compiler messages
// count lines from the source's first line. Uniform locations, sampler units
// and block bindings written as layout qualifiers are stripped (GLSL 4.10
// knows none of them) and applied by name after linking; uniform setters then
// address a uniform by its declared number through uniformLocation().
//
// Stages: vertex and fragment compile as "#version 410 core"; compute as
// "#version 430 core" (the sources use nothing of 4.5, so every 4.3 driver
// takes them); on contexts below 4.3 a simulation's compute source is turned
// into a vertex shader run with transform feedback ("#version 410 core").
// Main thread only, except assembleShader (pure).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/GlOwners.h"
#include "render/ShaderLayout.h"

namespace quor {

enum class ShaderStage : std::int32_t { Vertex = 0, Fragment = 1, Compute = 2, TransformFeedback = 3 };

// True when the context is OpenGL 4.3 or newer: simulations then run as
// compute shaders, otherwise through transform feedback. Set once when the
// context is made (setHasComputeShaders or detectComputeShaders).
bool hasComputeShaders();
void setHasComputeShaders(bool enabled);
// Reads the current context's version and sets the flag; returns it.
bool detectComputeShaders();

// The version line and stage macro that open a stage.
std::string_view shaderPreamble(ShaderStage stage);

// A stage's source pieces before they reach the driver.
struct AssembledShader {
  std::array<std::string, 6> pieces;
  std::vector<ShaderBinding> bindings;  // common.glsl, particle_sim.glsl, then the source
  std::string joined() const;
};

// processShaderLayout of `text`, its bindings appended to `bindings`.
std::string preprocessPiece(std::vector<ShaderBinding>& bindings, std::string_view text);

// Pure: assembles a stage around `source` (named `name` in messages).
AssembledShader assembleShaderSource(ShaderStage stage, std::string_view source);
// Pure: the same for an embedded resource; logs "Shader-Ressource fehlt: {}".
std::optional<AssembledShader> assembleShader(ShaderStage stage, std::string_view name);

// A compiled shader object (deleted by the destructor) with its bindings.
struct CompiledShader {
  GLuint shader = 0;
  std::vector<ShaderBinding> bindings;

  CompiledShader() = default;
  CompiledShader(GLuint s, std::vector<ShaderBinding> b) : shader(s), bindings(std::move(b)) {}
  ~CompiledShader();
  CompiledShader(const CompiledShader&) = delete;
  CompiledShader& operator=(const CompiledShader&) = delete;
  CompiledShader(CompiledShader&& other) noexcept;
  CompiledShader& operator=(CompiledShader&& other) noexcept;
};

std::optional<CompiledShader> compileShader(ShaderStage stage, std::string_view name);
// The same from source text; `name` names it in messages.
std::optional<CompiledShader> compileShaderSource(ShaderStage stage, std::string_view name,
                                                  std::string_view source);

// Links the shaders; with `transformFeedback` the outputs tfPos, tfVel and
// tfColor are captured interleaved (48 bytes a particle).
std::optional<GlProgram> linkProgram(const std::vector<const CompiledShader*>& shaders,
                                     std::string_view name, bool transformFeedback);
// Sampler units and block bindings by name, then the program's entry in
// programRegistry (uniform locations by declared number); also for a program
// loaded from its binary.
void applyBindingList(GLuint program, const std::vector<ShaderBinding>& bindings);

// Vertex plus fragment resource; linked under the fragment's name.
std::optional<GlProgram> buildProgram(std::string_view vertexName, std::string_view fragmentName);
// The corner shader of a full-screen mode's fragment shader "X.frag": "X.vert"
// where the mode brings one (for what is the same for all its pixels), else
// the plain full-screen triangle.
std::string fullscreenVertexFor(std::string_view fragmentName);
// A particle simulation: compute on 4.3+, else transform feedback.
std::optional<GlProgram> buildSimProgram(std::string_view computeName);

}  // namespace quor
