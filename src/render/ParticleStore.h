#pragma once
// GPU storage of 48-byte particles (three vec4: pos, vel, color) with the
// simulation step of every particle mode, the fluid sparks, the slime mould,
// the cover dissolve and the voxel flight. From OpenGL 4.3 a simulation is a
// compute shader over one buffer (groups of 256); below, the same source runs
// as a transform-feedback vertex shader that reads one buffer and writes the
// other, and the two swap every step. Main thread only.

#include <glad/gl.h>

#include <array>
#include <cstdint>

#include "render/GlOwners.h"

namespace quor {

constexpr std::int64_t kParticleBytes = 48;
constexpr int kParticleGroupSize = 256;

// One slot of a store.
struct ParticleBuffer {
  GlBuffer buffer;              // n particles
  GlVertexArray drawVao;        // attributes 0..2, divisor 1: one particle per instance
  GlVertexArray pointVao;       // the same with divisor 0: one particle per vertex
  GlVertexArray simVao;         // the same with divisor 0 (transform feedback only)
  GlTexture sourceTexture;      // RGBA32F texture buffer over `buffer`: three texels a particle
  GlVertexArray windowVao;      // draw attributes from particle windowFirst on (on demand)
  std::int32_t windowFirst = 0;
};

// What a simulation reads beside its own particle. A simulation that reads
// other particles must see the state before the step on both paths: the
// transform-feedback path has it in the source buffer; the compute path then
// gets a copy at storage binding 2, since reading particles[j] while another
// invocation writes it would make the result depend on scheduling.
enum class ParticleReads : std::int32_t { OwnOnly = 0, Others = 1 };

constexpr unsigned kParticleSnapshotBinding = 2;

// Points the three attributes of `vao` at `buffer` from particle
// firstParticle on, stride 48, with the given divisor.
void makeParticleVertexArray(GLuint vao, GLuint buffer, GLuint divisor, std::int64_t firstParticle);

class ParticleStore {
 public:
  ParticleStore() = default;
  ParticleStore(ParticleStore&&) noexcept = default;
  ParticleStore& operator=(ParticleStore&&) noexcept = default;
  ParticleStore(const ParticleStore&) = delete;
  ParticleStore& operator=(const ParticleStore&) = delete;

  // Fixes the path (compute or transform feedback) to the one the owner's
  // programs were built for; a store made later keeps to it. Without this
  // call, allocate takes the path of the moment.
  void choosePath();
  // Room for n particles (contents undefined until a restarting step).
  bool allocate(std::int64_t n);
  // Gives the buffers back; allocate makes room again.
  void release();
  // One step of `program` over the first n particles; afterwards the draw
  // vertex array of slot `current` holds the newest state.
  void simulate(GLuint program, std::int64_t n, ParticleReads reads = ParticleReads::OwnOnly);

  // Vertex array for drawing the newest state (one particle per instance).
  GLuint drawVertexArray() const { return buffers[static_cast<std::size_t>(current)].drawVao.get(); }
  // The newest state as a texture buffer (position, velocity, colour texels
  // per particle), for drawing without instances: a software renderer runs
  // its vertex pipeline once per instance, so a million small instances cost
  // far more than one draw of all their corners.
  GLuint particleTexture() const { return buffers[static_cast<std::size_t>(current)].sourceTexture.get(); }
  // Vertex array for drawing the newest state as one vertex per particle. A
  // software renderer runs its vertex pipeline once per instance, so a
  // million one-vertex instances cost far more than one draw of a million
  // vertices.
  GLuint pointVertexArray() const { return buffers[static_cast<std::size_t>(current)].pointVao.get(); }
  // The buffer with the newest state.
  GLuint currentBuffer() const { return buffers[static_cast<std::size_t>(current)].buffer.get(); }
  // Draw vertex array of the newest state starting at particle `first`.
  GLuint windowVertexArray(std::int32_t first);
  std::int64_t capacity() const { return capacity_; }

  std::array<ParticleBuffer, 2> buffers;
  std::int64_t current = 0;
  bool compute = true;

 private:
  GlBuffer snapshot_;  // compute path: the state before a step that reads others
  std::int64_t snapshotBytes_ = 0;
  std::int64_t capacity_ = 0;
  bool pathChosen_ = false;
};

}  // namespace quor
