// The text rewriting of the shader build: uniform layout qualifiers out,
// bindings recorded; compute sources into transform-feedback form; and the
// six assembled pieces of a stage.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/ShaderBuild.h"
#include "render/ShaderLayout.h"

namespace quor {
namespace {

using B = ShaderBinding;

// One row of the table: the source text, the text expected back and the bindings expected to be
// recorded, in order. The first field is only printed when the row fails.
struct LayoutCase {
  const char* what;
  const char* input;
  const char* output;
  std::vector<ShaderBinding> bindings;
};

// A layout list loses its binding and location entries only when it belongs to a uniform. What
// remains is joined again with ", ", and the whole qualifier goes when nothing remains. So
// "layout( std140 , row_major, binding = 4 ) uniform Q {" becomes "layout(std140, row_major)
// uniform Q {" and records block Q at 4.
TEST(ShaderLayout, RewritesUniformQualifiersOnly) {
  // The kind recorded follows the declaration: a binding on a block is a BlockBinding, a binding
  // on a sampler a SamplerUnit, and a location a UniformLocation. A value that cannot be used (-1,
  // x, none at all, 99999999999) is still stripped from the text but records nothing, while 4u
  // reads as 4. Comments, longer words that contain "layout" and an unclosed list come back
  // unchanged.
  const std::vector<LayoutCase> cases = {
      {"block keeps std140", "layout(std140, binding = 0) uniform FrameBlock {", "layout(std140) uniform FrameBlock {",
       {{B::BlockBinding, "FrameBlock", 0}}},
      {"sampler unit", "layout(binding = 3) uniform sampler2D uCurrent;", "uniform sampler2D uCurrent;",
       {{B::SamplerUnit, "uCurrent", 3}}},
      {"uniform location", "layout(location = 0) uniform float uDecay;", "uniform float uDecay;",
       {{B::UniformLocation, "uDecay", 0}}},
      {"sim block", "layout(std140, binding = 1) uniform SimBlock {", "layout(std140) uniform SimBlock {",
       {{B::BlockBinding, "SimBlock", 1}}},
      {"no blanks around =", "layout(binding=7) uniform samplerBuffer uParticleSource;",
       "uniform samplerBuffer uParticleSource;", {{B::SamplerUnit, "uParticleSource", 7}}},
      {"input passes", "layout(location = 0) in vec4 aPos;", "layout(location = 0) in vec4 aPos;", {}},
      {"storage block passes", "layout(std430, binding = 0) buffer ParticleBlock { Particle particles[]; };",
       "layout(std430, binding = 0) buffer ParticleBlock { Particle particles[]; };", {}},
      {"work group passes", "layout(local_size_x = 256) in;", "layout(local_size_x = 256) in;", {}},
      {"line comment", "// layout(location = 1) uniform float uA;\nfloat x;",
       "// layout(location = 1) uniform float uA;\nfloat x;", {}},
      {"line comment at end", "x; // layout(binding=1) uniform sampler2D s;",
       "x; // layout(binding=1) uniform sampler2D s;", {}},
      {"block comment", "/* layout(binding = 2)\n uniform sampler2D uB; */ float y;",
       "/* layout(binding = 2)\n uniform sampler2D uB; */ float y;", {}},
      {"open block comment", "/* layout(binding=1) uniform sampler2D s;", "/* layout(binding=1) uniform sampler2D s;", {}},
      {"tail of a longer word", "mylayout(location = 1) uniform float uA; _layout(location = 2) uniform float uB;",
       "mylayout(location = 1) uniform float uA; _layout(location = 2) uniform float uB;", {}},
      {"longer word after", "layoutx(location = 1) uniform float uA;", "layoutx(location = 1) uniform float uA;", {}},
      {"binding -1 strips, records nothing", "layout(binding = -1) uniform sampler2D uC;", "uniform sampler2D uC;", {}},
      {"binding not a number", "layout(binding = x) uniform sampler2D uC;", "uniform sampler2D uC;", {}},
      {"binding without value", "layout(binding) uniform sampler2D uC;", "uniform sampler2D uC;", {}},
      {"location beyond 32 bits", "layout(location = 99999999999) uniform float uBig;", "uniform float uBig;", {}},
      {"digits up to a non-digit", "layout(location = 4u) uniform float uU;", "uniform float uU;",
       {{B::UniformLocation, "uU", 4}}},
      {"array named without brackets", "layout(location = 4) uniform vec4 uArr[3];", "uniform vec4 uArr[3];",
       {{B::UniformLocation, "uArr", 4}}},
      {"line end before uniform is dropped", "layout (location=2)\nuniform mat4 uM;", "uniform mat4 uM;",
       {{B::UniformLocation, "uM", 2}}},
      {"block brace on next line", "layout(std140, binding = 2) uniform Blk\n{", "layout(std140) uniform Blk\n{",
       {{B::BlockBinding, "Blk", 2}}},
      {"other qualifiers kept in order", "layout( std140 , row_major, binding = 4 ) uniform Q {",
       "layout(std140, row_major) uniform Q {", {{B::BlockBinding, "Q", 4}}},
      {"no closing parenthesis", "layout(location = 1 uniform float x;", "layout(location = 1 uniform float x;", {}},
      {"source order", "layout(location = 3) uniform float uOne;\nlayout(binding = 5) uniform sampler1D uTwo;",
       "uniform float uOne;\nuniform sampler1D uTwo;",
       {{B::UniformLocation, "uOne", 3}, {B::SamplerUnit, "uTwo", 5}}},
  };
  for (const LayoutCase& c : cases) {
    const ShaderLayoutResult result = processShaderLayout(c.input);
    EXPECT_EQ(result.text, c.output) << c.what;
    // Vector equality also compares the order, so the row with uOne and uTwo requires bindings in
    // the order of the source.
    EXPECT_EQ(result.bindings, c.bindings) << c.what;
  }
}

// Only the index i means the particle being worked on and becomes gParticle; another index becomes
// a particleAt call. The closing bracket is matched by depth, so particles[idx[k]] gives
// particleAt(idx[k]). Names are matched as whole words, which leaves mainLoop, myparticles and
// particlesB alone, and an access without its closing bracket stays as it is.
TEST(ShaderLayout, TurnsComputeIntoTransformFeedback) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"uint i = gl_GlobalInvocationID.x;", "uint i = uint(gl_VertexID);"},
      {"void main() {", "void simMain() {"},
      {"void mainLoop() {", "void mainLoop() {"},
      {"Particle p = particles[i];", "Particle p = gParticle;"},
      {"particles [ i ].pos.w = 0.0;", "gParticle.pos.w = 0.0;"},
      {"vec4 o = particles[j + 1u].pos;", "vec4 o = particleAt(j + 1u).pos;"},
      {"particles[idx[k]]", "particleAt(idx[k])"},
      {"myparticles[i] = x; particlesB[i] = y;", "myparticles[i] = x; particlesB[i] = y;"},
      {"particles[i", "particles[i"},
      {"particles.length()", "particles.length()"},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(toTransformFeedback(input), output) << input;
}

TEST(ShaderLayout, AssemblesSixPiecesPerStage) {
  const AssembledShader frag = assembleShaderSource(ShaderStage::Fragment, "out vec4 c;\nvoid main() { c = vec4(1); }\n");
  // GLSL allows nothing but blanks and comments before #version, so it has to open the first
  // piece, with the stage define after it.
  EXPECT_EQ(frag.pieces[0], "#version 410 core\n#define QUOR_FRAGMENT\n");
  EXPECT_EQ(frag.pieces[2], "\n");
  EXPECT_TRUE(frag.pieces[3].empty());
  // Restarts the line count, so compiler messages about the stage's own source in piece 5 count
  // from its first line.
  EXPECT_EQ(frag.pieces[4], "\n#line 1\n");
  // An assertion, because front() and begin() + 1 below are undefined on an empty vector.
  ASSERT_FALSE(frag.bindings.empty());
  EXPECT_EQ(frag.bindings.front(), (ShaderBinding{B::BlockBinding, "FrameBlock", 0}));
  EXPECT_NE(frag.pieces[1].find("layout(std140) uniform FrameBlock"), std::string::npos);
  // GLSL 4.10 has no binding qualifier, so a single one left in the header would stop the stage
  // from compiling. The search covers the whole piece, so the word may not appear in a comment
  // there either.
  EXPECT_EQ(frag.pieces[1].find("binding"), std::string::npos) << "qualifier left in the shared header";

  // The units have gaps (2 to 8, 9 to 11), and the list has to follow the order of the
  // declarations in the shared header.
  const std::vector<ShaderBinding> samplers = {{B::SamplerUnit, "uSpectrum", 0}, {B::SamplerUnit, "uWaveform", 1},
                                               {B::SamplerUnit, "uHistory", 2},  {B::SamplerUnit, "uSpectrumLR", 8},
                                               {B::SamplerUnit, "uWaveformLR", 9}, {B::SamplerUnit, "uCoverArt", 11}};
  // Skips the FrameBlock entry checked above. The full comparison also fails when the header gains
  // a sampler that is not listed here.
  EXPECT_EQ(std::vector<ShaderBinding>(frag.bindings.begin() + 1, frag.bindings.end()), samplers);

  // The same source goes through both the compute and the transform-feedback stage, so the two
  // results can be compared.
  const char* sim = "void main() { uint i = gl_GlobalInvocationID.x; particles[i].pos.x += 1.0; }\n";
  const AssembledShader comp = assembleShaderSource(ShaderStage::Compute, sim);
  EXPECT_EQ(comp.pieces[0], "#version 430 core\n#define QUOR_COMPUTE\n");
  // The storage block keeps its binding in the text: it is not a uniform, and GLSL 4.30 accepts
  // the qualifier.
  EXPECT_NE(comp.pieces[3].find("layout(std430, binding = 0) buffer ParticleBlock"), std::string::npos);
  // For the compute stage the source arrives untouched, with main and gl_GlobalInvocationID still
  // in place.
  EXPECT_EQ(comp.pieces[5], sim);
  // Looks for a binding anywhere in the list, so these checks do not depend on how many the shared
  // header puts in front.
  auto has = [](const AssembledShader& s, const ShaderBinding& b) {
    return std::find(s.bindings.begin(), s.bindings.end(), b) != s.bindings.end();
  };
  EXPECT_TRUE(has(comp, {B::BlockBinding, "SimBlock", 1}));
  EXPECT_TRUE(has(comp, {B::SamplerUnit, "uParticleSource", 7}));

  // Transform feedback runs the simulation as a vertex shader, with gl_VertexID taking the place
  // of the invocation index. That is why the stage defines QUOR_VERTEX as well as QUOR_TRANSFORM
  // and stays at version 410.
  const AssembledShader tf = assembleShaderSource(ShaderStage::TransformFeedback, sim);
  EXPECT_EQ(tf.pieces[0], "#version 410 core\n#define QUOR_VERTEX\n#define QUOR_TRANSFORM\n");
  // All three rewrites meet in one line: main becomes simMain, which leaves the name main free,
  // the invocation id becomes uint(gl_VertexID), and particles[i] becomes gParticle.
  EXPECT_EQ(tf.pieces[5], "void simMain() { uint i = uint(gl_VertexID); gParticle.pos.x += 1.0; }\n");

  // An empty source still gets its version and stage define.
  EXPECT_EQ(assembleShaderSource(ShaderStage::Vertex, "").pieces[0], "#version 410 core\n#define QUOR_VERTEX\n");
}

}  // namespace
}  // namespace quor
