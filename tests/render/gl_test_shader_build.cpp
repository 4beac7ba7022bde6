// Every program of the visualization builds on the active path; bindings
// land where the sources declared them; errors name the source line; and a
// particle simulation computes the same on compute shaders and on
// transform feedback.

#include <glad/gl.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GlTestEnv.h"
#include "render/EmbeddedResources.h"
#include "render/Registries.h"
#include "render/ShaderBuild.h"
#include "render/UniformBlocks.h"

namespace quor {
namespace {

// Scans the embedded resource table for names under "shaders/" that end in ext, and returns them
// whole, directory and extension included. The set makes them sorted and unique, so the tests
// visit the shaders in a stable order.
std::set<std::string> shaderNames(std::string_view ext) {
  std::set<std::string> names;
  for (const EmbeddedResource& row : embeddedResources()) {
    std::string name(row.name, row.nameLength);
    // rfind with position 0 is a prefix test. The size check comes before compare because
    // name.size() - ext.size() is unsigned and would wrap for a name shorter than ext.
    if (name.rfind("shaders/", 0) == 0 && name.size() > ext.size() &&
        name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
      names.insert(std::move(name));
    }
  }
  return names;
}

// Cuts at the last dot and keeps the directory: "shaders/ribbon.frag" becomes "shaders/ribbon". A
// name without a dot comes back unchanged, since npos as a length means the whole string.
std::string stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

// (vertex, fragment) of every program: a vertex stage with its same-named
// fragment stage (the three line shapes share "ribbon.frag"), and every
// other fragment stage over the full-screen triangle.
std::vector<std::pair<std::string, std::string>> programPairs() {
  const std::set<std::string> verts = shaderNames(".vert");
  const std::set<std::string> frags = shaderNames(".frag");
  std::vector<std::pair<std::string, std::string>> pairs;
  std::set<std::string> paired;
  for (const std::string& v : verts) {
    // The full-screen stage is left to the second loop; here it would be paired with a fragment
    // stage like any other vertex shader.
    if (v == "shaders/fullscreen.vert") continue;
    std::string f = stem(v) + ".frag";
    // The fallback applies to any vertex stage without a fragment stage of its own name, so a new
    // one added alone is linked against ribbon.frag too.
    if (!frags.count(f)) f = "shaders/ribbon.frag";
    pairs.emplace_back(v, f);
    paired.insert(f);
  }
  for (const std::string& f : frags) {
    // Only fragment stages not used above are left. A stage shared by several vertex stages is in
    // the set once and gets no full-screen pairing.
    if (!paired.count(f)) pairs.emplace_back("shaders/fullscreen.vert", f);
  }
  return pairs;
}

TEST(ShaderBuild, EveryProgramBuilds) {
  QUOR_REQUIRE_GL();
  const auto pairs = programPairs();
  // Without this lower bound an empty or shortened resource table would let the loop pass having
  // checked little or nothing.
  EXPECT_GE(pairs.size(), 60u);
  for (const auto& [vert, frag] : pairs) {
    std::optional<GlProgram> program = buildProgram(vert, frag);
    EXPECT_TRUE(program && program->get() != 0) << vert << " + " << frag;
  }
}

TEST(ShaderBuild, EverySimulationBuilds) {
  QUOR_REQUIRE_GL();
  const bool compute = hasComputeShaders();
  const std::set<std::string> sims = shaderNames(".comp");
  // The count is exact, so adding or removing a .comp resource means changing this number too.
  EXPECT_EQ(sims.size(), 15u);
  // The active path, then (on a 4.3+ context) the transform-feedback one too.
  for (bool useCompute : {compute, false}) {
    // The flag is shared state that hasComputeShaders() reads in other tests as well, which is why
    // the value read at the start is put back after the loop.
    setHasComputeShaders(useCompute);
    for (const std::string& sim : sims) {
      std::optional<GlProgram> program = buildSimProgram(sim);
      EXPECT_TRUE(program.has_value()) << sim << (useCompute ? " (compute)" : " (transform feedback)");
    }
    // Without compute shaders both entries of the list are false, and a second round would only
    // repeat the first.
    if (!compute) break;
  }
  setHasComputeShaders(compute);
}

constexpr const char* kTestVertex = R"(
out vec2 vUv;
void main() { vUv = vec2(0.0); gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";

// uTime and coverAt are used but not declared here, so compileShaderSource has to supply them.
// Using them also brings FrameBlock and uCoverArt into the program, which the test below looks up
// although this text never names them.
constexpr const char* kTestFragment = R"(
in vec2 vUv;
layout(location = 1) uniform float uA;
layout(location = 2) uniform float uB;
layout(binding = 5) uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  fragColor = vec4(uA, uB, texture(uTex, vUv).r, 1.0) + vec4(coverAt(vUv, 0.0), 0.0) + uTime;
}
)";

TEST(ShaderBuild, BindingsAreAppliedByNameAfterLinking) {
  QUOR_REQUIRE_GL();
  std::optional<CompiledShader> vs = compileShaderSource(ShaderStage::Vertex, "test.vert", kTestVertex);
  std::optional<CompiledShader> fs = compileShaderSource(ShaderStage::Fragment, "test.frag", kTestFragment);
  ASSERT_TRUE(vs && fs);
  std::optional<GlProgram> program = linkProgram({&*vs, &*fs}, "test.frag", false);
  ASSERT_TRUE(program);
  const GLuint p = program->get();

  // Locations 1 and 2 declared, none at 0: three entries, the first -1.
  ASSERT_EQ(programRegistry().count(p), 1u);
  // A copy, indexed by declared location and holding the driver's location. A reference would
  // dangle once the program is reset and its registry entry goes.
  const std::vector<std::int32_t> locations = programRegistry().at(p);
  ASSERT_EQ(locations.size(), 3u);
  EXPECT_EQ(locations[0], -1);
  EXPECT_EQ(uniformLocation(p, 1), glGetUniformLocation(p, "uA"));
  EXPECT_EQ(uniformLocation(p, 2), glGetUniformLocation(p, "uB"));
  // The two comparisons above would also hold if both sides were -1; this shows that uA really is
  // active.
  EXPECT_GE(uniformLocation(p, 1), 0);
  // Index 3 lies past the end of the three-entry table and has to give -1, not a read out of
  // range.
  EXPECT_EQ(uniformLocation(p, 3), -1);

  // A failed query leaves the variable untouched, so the start value -1 cannot be mistaken for
  // texture unit 5.
  GLint unit = -1;
  glGetUniformiv(p, glGetUniformLocation(p, "uTex"), &unit);
  EXPECT_EQ(unit, 5);
  glGetUniformiv(p, glGetUniformLocation(p, "uCoverArt"), &unit);
  EXPECT_EQ(unit, 11);

  const GLuint block = glGetUniformBlockIndex(p, "FrameBlock");
  ASSERT_NE(block, GL_INVALID_INDEX);
  GLint binding = -1, size = 0;
  glGetActiveUniformBlockiv(p, block, GL_UNIFORM_BLOCK_BINDING, &binding);
  glGetActiveUniformBlockiv(p, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
  EXPECT_EQ(binding, 0);
  EXPECT_EQ(size, int(sizeof(FrameBlock)));

  // p is a plain number and outlives the program. After the reset its registry entry must be gone,
  // so a lookup by the old number gives -1.
  program->reset();
  EXPECT_EQ(programRegistry().count(p), 0u);
  EXPECT_EQ(uniformLocation(p, 1), -1);
}

TEST(ShaderBuild, ErrorsAreLoggedWithTheSourceLine) {
  QUOR_REQUIRE_GL();
  ::testing::internal::CaptureStderr();
  // The stray "+" stands on the third line of the text passed in. Whatever is put in front of the
  // source must not shift the line numbers in the log.
  EXPECT_FALSE(compileShaderSource(ShaderStage::Fragment, "broken.frag",
                                   "out vec4 c;\nvoid main() {\n  c = vec4(1.0) +;\n}\n"));
  // Ends the capture begun above. GoogleTest allows one stderr capture at a time, so each has to
  // be fetched before the next starts.
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Shader broken.frag kompiliert nicht:"), std::string::npos) << log;
  EXPECT_NE(log.find("0:3("), std::string::npos) << "line 3 of the source expected:\n" << log;

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(buildProgram("shaders/fullscreen.vert", "shaders/missing.frag"));
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Shader-Ressource fehlt: shaders/missing.frag"), std::string::npos) << log;

  // A function declared but defined nowhere fails only at link time.
  std::optional<CompiledShader> vs = compileShaderSource(ShaderStage::Vertex, "plain.vert",
                                                         "void main() { gl_Position = vec4(0.0); }\n");
  // The prototype is enough for compiling; the ASSERT on both stages makes sure that the failure
  // below belongs to linking alone.
  std::optional<CompiledShader> fs = compileShaderSource(
      ShaderStage::Fragment, "needs.frag", "vec4 helper();\nout vec4 c;\nvoid main() { c = helper(); }\n");
  ASSERT_TRUE(vs && fs);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(linkProgram({&*vs, &*fs}, "needs.frag", false));
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Programm needs.frag linkt nicht:"), std::string::npos) << log;
}

// The C++ mirrors match what the driver lays out for the GLSL blocks.
TEST(ShaderBuild, UniformBlockMirrorsMatchTheDriver) {
  QUOR_REQUIRE_GL();
  // Reading uSim and uTime in one shader brings both SimBlock and FrameBlock into the program, so
  // one link serves all the offset checks.
  std::optional<CompiledShader> shader = compileShaderSource(
      ShaderStage::TransformFeedback, "blocks.comp",
      "void main() { uint i = gl_GlobalInvocationID.x; particles[i].pos += uSim + uTime; }\n");
  ASSERT_TRUE(shader);
  std::optional<GlProgram> program = linkProgram({&*shader}, "blocks.comp", true);
  ASSERT_TRUE(program);
  const GLuint p = program->get();
  // Asks the driver for the byte offset of a block member. An unknown name yields GL_INVALID_INDEX
  // and then -1, which matches no real offset.
  auto offsetOf = [p](const char* name) {
    GLuint index = GL_INVALID_INDEX;
    glGetUniformIndices(p, 1, &name, &index);
    GLint offset = -1;
    if (index != GL_INVALID_INDEX) glGetActiveUniformsiv(p, 1, &index, GL_UNIFORM_OFFSET, &offset);
    return offset;
  };
  // Each of the 17 members starts a 16-byte slot of its own: member 3 at byte 48, the last one at
  // byte 256.
  for (int m = 0; m < 17; ++m) EXPECT_EQ(offsetOf(kFrameBlockMembers[m]), m * 16) << kFrameBlockMembers[m];
  EXPECT_EQ(offsetOf("uSim"), int(offsetof(SimBlock, sim)));
  EXPECT_EQ(offsetOf("uSimCounts"), int(offsetof(SimBlock, simCounts)));
  EXPECT_EQ(offsetOf("uSimParams"), int(offsetof(SimBlock, simParams)));
  EXPECT_EQ(offsetOf("uBurst[0]"), int(offsetof(SimBlock, burst)));
  EXPECT_EQ(offsetOf("uBurstRange[0]"), int(offsetof(SimBlock, burstRange)));
  EXPECT_EQ(offsetOf("uSimParams2"), int(offsetof(SimBlock, simParams2)));
  GLint size = 0;
  glGetActiveUniformBlockiv(p, glGetUniformBlockIndex(p, "SimBlock"), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
  // The total size catches what the offsets cannot, such as a missing or extra tail after the last
  // member.
  EXPECT_EQ(size, int(sizeof(SimBlock)));
}

// [SECTION] Running a simulation on both paths

constexpr int kParticles = 5;
// Each particle moves by uSim.x and copies pos.y from its successor into vel.y, with the last one
// wrapping to particle 0. Reading a neighbour is the part a vertex stage cannot do from its own
// attributes. The early return keeps surplus compute invocations away from the buffer.
constexpr const char* kSim = R"(
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  Particle next = particles[(i + 1u) % uint(uSimCounts.x)];
  particles[i].pos.x += uSim.x;
  particles[ i ].vel.y = next.pos.y;
}
)";

using Particles = std::array<float, kParticles * 12>;

// A particle is twelve floats, or three vec4: pos at 0 to 3, vel at 4 to 7, the third at 8 to 11.
// The y values 0, 10, 20, 30 and 40 all differ, so a result shows which neighbour was read.
Particles startParticles() {
  Particles p{};
  for (int i = 0; i < kParticles; ++i) {
    p[i * 12 + 0] = float(i);        // pos.x
    p[i * 12 + 1] = 10.0f * float(i);  // pos.y
  }
  return p;
}

// Fills only uSim.x (byte 0, a float) and uSimCounts.x (byte 16, an integer) and leaves the rest
// zero. The buffer stays bound to uniform binding 1 on return, and the caller deletes it.
GLuint simBlock() {
  std::array<unsigned char, 320> bytes{};
  const float dt = 0.5f;
  const std::int32_t count = kParticles;
  std::memcpy(bytes.data(), &dt, 4);
  std::memcpy(bytes.data() + 16, &count, 4);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferData(GL_UNIFORM_BUFFER, bytes.size(), bytes.data(), GL_STATIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 1, buffer);
  return buffer;
}

// Both paths are held to the same numbers: particle 0 ends with pos.x 0.5 and vel.y 10, particle 4
// with pos.x 4.5 and vel.y 0, because (4 + 1) % 5 is 0. Float 5 of a particle is vel.y.
void expectStepped(const Particles& out) {
  for (int i = 0; i < kParticles; ++i) {
    EXPECT_FLOAT_EQ(out[i * 12 + 0], float(i) + 0.5f) << "particle " << i;
    EXPECT_FLOAT_EQ(out[i * 12 + 5], 10.0f * float((i + 1) % kParticles)) << "particle " << i;
  }
}

TEST(ShaderBuild, SimulationRunsAsTransformFeedback) {
  QUOR_REQUIRE_GL();
  std::optional<CompiledShader> shader = compileShaderSource(ShaderStage::TransformFeedback, "test.comp", kSim);
  ASSERT_TRUE(shader);
  std::optional<GlProgram> program = linkProgram({&*shader}, "test.comp", true);
  ASSERT_TRUE(program);

  const Particles start = startParticles();
  GLuint buffers[2] = {0, 0};
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, sizeof start, start.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
  // Allocates without filling. Transform feedback does not grow its target, so all 5 * 48 = 240
  // bytes must exist beforehand.
  glBufferData(GL_ARRAY_BUFFER, sizeof start, nullptr, GL_STATIC_READ);
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  // glVertexAttribPointer records the buffer bound at the time of the call, and the output buffer
  // was bound last.
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  for (GLuint a = 0; a < 3; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 48, reinterpret_cast<void*>(std::uintptr_t(a * 16)));
  }
  GlTexture source = createTextureName(GL_TEXTURE_BUFFER);
  // The same input buffer is also exposed as a texture, through which the shader can fetch other
  // particles than its own.
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffers[0]);
  EXPECT_EQ(textureTarget(source.get()), static_cast<std::uint32_t>(GL_TEXTURE_BUFFER));
  glActiveTexture(GL_TEXTURE7);
  glBindTexture(GL_TEXTURE_BUFFER, source.get());
  const GLuint block = simBlock();

  glUseProgram(program->get());
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[1]);
  glEnable(GL_RASTERIZER_DISCARD);
  // One point per particle captures one output record per particle, in input order. The target has
  // to be bound before this call, and the discard skips rasterization, as only the captured values
  // matter.
  glBeginTransformFeedback(GL_POINTS);
  glDrawArrays(GL_POINTS, 0, kParticles);
  glEndTransformFeedback();
  glDisable(GL_RASTERIZER_DISCARD);
  glUseProgram(0);

  Particles out{};
  glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof out, out.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  expectStepped(out);

  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vao);
  glDeleteBuffers(2, buffers);
  glDeleteBuffers(1, &block);
}

TEST(ShaderBuild, SimulationRunsAsComputeShader) {
  QUOR_REQUIRE_GL();
  if (!hasComputeShaders()) GTEST_SKIP() << "no compute shaders below OpenGL 4.3";
  std::optional<CompiledShader> shader = compileShaderSource(ShaderStage::Compute, "test.comp", kSim);
  ASSERT_TRUE(shader);
  std::optional<GlProgram> program = linkProgram({&*shader}, "test.comp", false);
  ASSERT_TRUE(program);

  Particles data = startParticles();
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
  // Here the step works in place on one buffer, whereas transform feedback reads one and writes
  // another.
  glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof data, data.data(), GL_DYNAMIC_COPY);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
  const GLuint block = simBlock();
  glUseProgram(program->get());
  glDispatchCompute(1, 1, 1);
  // Shader writes to a storage buffer are not ordered against later buffer reads by themselves;
  // without this barrier glGetBufferSubData could return old values.
  glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
  glUseProgram(0);
  glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof data, data.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  expectStepped(data);  // the neighbour's y is never written, so order does not matter
  glDeleteBuffers(1, &buffer);
  glDeleteBuffers(1, &block);
}

}  // namespace
}  // namespace quor
