/*
 * Keeps particle state in GPU buffers and advances it in place with a compute shader, or from one
 * buffer into the other with transform feedback. allocate picks the slot count for the path and
 * builds each slot's vertex arrays and texture view, so it must run before simulate. The draw
 * accessors follow `current`, which simulate flips on the feedback path and which stays 0 on the
 * compute path.
 */
#include "render/ParticleStore.h"

#include <cstdint>

#include "render/ShaderBuild.h"

namespace quor {

// Leaves the caller's vertex array bound: stores are made in the middle of a
// frame, whose next full-screen draws need the renderer's empty one.
void makeParticleVertexArray(GLuint vao, GLuint buffer, GLuint divisor, std::int64_t firstParticle) {
  GLint saved = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  for (GLuint a = 0; a < 3; ++a) {
    glEnableVertexAttribArray(a);
    // Attribute a starts 16 bytes after the one before it: particle 10 with a = 2 gives 10 * 48 +
    // 32 = 512.
    const auto offset = static_cast<std::uintptr_t>(firstParticle * kParticleBytes + 16 * a);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(kParticleBytes),
                          reinterpret_cast<const void*>(offset));
    glVertexAttribDivisor(a, divisor);
  }
  glBindVertexArray(static_cast<GLuint>(saved));
}

namespace {

GlVertexArray newVertexArray() {
  GLuint name = 0;
  glGenVertexArrays(1, &name);
  return GlVertexArray(name);
}

}  // namespace

void ParticleStore::choosePath() {
  compute = hasComputeShaders();
  pathChosen_ = true;
}

bool ParticleStore::allocate(std::int64_t n) {
  if (!pathChosen_) compute = hasComputeShaders();
  const int slots = compute ? 1 : 2;
  for (int s = 0; s < slots; ++s) {
    ParticleBuffer& slot = buffers[static_cast<std::size_t>(s)];
    slot.buffer = createDynamicBuffer(static_cast<GLsizeiptr>(n * kParticleBytes), nullptr, GL_DYNAMIC_COPY);
    const GLuint name = slot.buffer.get();
    slot.drawVao = newVertexArray();
    makeParticleVertexArray(slot.drawVao.get(), name, 1, 0);
    slot.pointVao = newVertexArray();
    makeParticleVertexArray(slot.pointVao.get(), name, 0, 0);
    // A window array from an earlier allocation still points at the replaced buffer, so it is
    // dropped and windowVertexArray rebuilds it on demand.
    slot.windowVao.reset();
    slot.windowFirst = 0;
    if (!compute) {
      slot.simVao = newVertexArray();
      makeParticleVertexArray(slot.simVao.get(), name, 0, 0);
    }
    slot.sourceTexture = createTextureName(GL_TEXTURE_BUFFER);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, name);
  }
  current = 0;
  capacity_ = n;
  return true;
}

void ParticleStore::release() {
  // The chosen path outlives the release, so a later allocate still matches the owner's programs.
  for (ParticleBuffer& slot : buffers) slot = ParticleBuffer();
  snapshot_.reset();
  snapshotBytes_ = 0;
  current = 0;
  capacity_ = 0;
}

void ParticleStore::simulate(GLuint program, std::int64_t n, ParticleReads reads) {
  if (n < 1) return;
  glUseProgram(program);
  if (compute) {
    const GLuint buffer = buffers[0].buffer.get();
    if (reads == ParticleReads::Others) {
      const std::int64_t bytes = n * kParticleBytes;
      // The snapshot only grows; a smaller n reuses it and copies just the bytes it needs.
      if (!snapshot_ || snapshotBytes_ < bytes) {
        snapshot_ = createDynamicBuffer(static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_COPY);
        snapshotBytes_ = bytes;
      }
      glBindBuffer(GL_COPY_READ_BUFFER, buffer);
      glBindBuffer(GL_COPY_WRITE_BUFFER, snapshot_.get());
      glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, static_cast<GLsizeiptr>(bytes));
      glBindBuffer(GL_COPY_READ_BUFFER, 0);
      glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
      glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kParticleSnapshotBinding, snapshot_.get());
    }
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    // Rounds up so the last partial group still runs: n = 1000 gives 1255 / 256 = 4 groups, while
    // plain division would leave out the last 232 particles.
    const auto groups = static_cast<GLuint>((n + kParticleGroupSize - 1) / kParticleGroupSize);
    glDispatchCompute(groups, 1, 1);
    // The drawing reads the buffer as vertices; a later snapshot copies it.
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT |
                    GL_BUFFER_UPDATE_BARRIER_BIT);
    return;
  }
  const auto from = static_cast<std::size_t>(current);
  const std::size_t to = 1 - from;
  glBindVertexArray(buffers[from].simVao.get());
  if (buffers[from].sourceTexture) {
    glActiveTexture(GL_TEXTURE7);
    glBindTexture(GL_TEXTURE_BUFFER, buffers[from].sourceTexture.get());
  } else {
    bindTextureUnit(7, 0);
  }
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[to].buffer.get());
  // The points exist only to be captured, so nothing is rasterised.
  glEnable(GL_RASTERIZER_DISCARD);
  glBeginTransformFeedback(GL_POINTS);
  glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(n));
  glEndTransformFeedback();
  glDisable(GL_RASTERIZER_DISCARD);
  // The buffer just written is the next one to be drawn from, so it must not stay bound as a
  // feedback target.
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
  // Unlike makeParticleVertexArray, this does not restore the caller's vertex array; the next draw
  // has to bind its own.
  glBindVertexArray(0);
  current = static_cast<std::int64_t>(to);
}

GLuint ParticleStore::windowVertexArray(std::int32_t first) {
  ParticleBuffer& slot = buffers[static_cast<std::size_t>(current)];
  // Each slot remembers its own window start, so after a flip the other slot is re-pointed only if
  // its start differs from first.
  if (!slot.windowVao || slot.windowFirst != first) {
    if (!slot.windowVao) slot.windowVao = newVertexArray();
    makeParticleVertexArray(slot.windowVao.get(), slot.buffer.get(), 1, first);
    slot.windowFirst = first;
  }
  return slot.windowVao.get();
}

}  // namespace quor
