// [SECTION] Canyon
// [SECTION] Initialisation
// [SECTION] Camera
// [SECTION] Waves and the SimBlock
// [SECTION] Drawing

#include "render/modes/VoxelFlight.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/Registries.h"
#include "render/ShaderBuild.h"
#include "render/UniformBlocks.h"

namespace quor {

// [SECTION] Canyon

float voxelPathX(float z) { return 6.0f * std::sin(0.031f * z) + 3.5f * std::sin(0.067f * z + 1.3f); }
float voxelFloorY(float z) { return 0.6f * std::sin(0.05f * z) + 0.3f * std::sin(0.13f * z + 1.0f); }

// NaN is caught first because clamp lets it through and converting it to int is undefined. Density
// 0.6 gives 2.4, cut to 2, so 192 cells. The cap at 3 keeps density 1 at 224, the size
// kVoxelCapacity is calculated for.
int voxelGridSize(float density) {
  const float d = std::isnan(density) ? 0.0f : std::clamp(density, 0.0f, 1.0f);
  return 128 + 32 * std::min(static_cast<int>(4.0f * d), 3);
}

namespace {

// Second derivative of voxelPathX: 6 * 0.031² = 0.005766 and 3.5 * 0.067² = 0.0157115. It must
// change along with the constants there, or the banking no longer fits the curves.
float pathX2(float z) { return -0.005766f * std::sin(0.031f * z) - 0.0157115f * std::sin(0.067f * z + 1.3f); }

void normalize3(float v[3]) {
  // The floor avoids dividing by zero; a zero vector stays zero.
  const float len = std::sqrt(std::max(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1e-12f));
  for (int k = 0; k < 3; ++k) v[k] /= len;
}

// Xorshift generator: the state must never be zero, since it would then stay zero. The upper 24
// bits fit a float exactly, so the result lies in 0 to just under 1.
float nextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

std::int64_t particlesFor(int n) { return static_cast<std::int64_t>(kVoxelLevels) * n * n + kVoxelSparks; }

}  // namespace

// [SECTION] Initialisation

bool VoxelFlight::init() {
  // The members are replaced only once all three programs exist, so a failed build leaves the old
  // ones in place. The particle store gets its memory later, in update.
  std::optional<GlProgram> sim = buildSimProgram("shaders/voxel_flight.comp");
  std::optional<GlProgram> draw = buildProgram("shaders/voxel_draw.vert", "shaders/voxel_draw.frag");
  std::optional<GlProgram> sky = buildProgram("shaders/fullscreen.vert", "shaders/voxel_sky.frag");
  if (!sim || !draw || !sky) return false;
  simProgram = std::move(*sim);
  drawProgram = std::move(*draw);
  skyProgram = std::move(*sky);
  store.choosePath();
  simBlockBuffer = createDynamicBuffer(sizeof(SimBlock));
  return true;
}

// [SECTION] Camera

void VoxelFlight::updateCamera(const AnalysisFrame& analysis, float dt, float aspect, float yaw, float pitch,
                               float zoom) {
  // The exponential form makes the easing independent of frame rate; the target runs from 3 units
  // per second at level 0 to 10 at level 1.
  speed += (7.0f * analysis.level + 3.0f - speed) * (1.0f - std::exp(-0.8f * dt));
  travel += speed * dt;
  if (travel > 60000.0f) travel -= 60000.0f;

  camPos[0] = voxelPathX(travel);
  // The slow bob reads simTime, which advance has to move on before it calls updateCamera.
  camPos[1] = voxelFloorY(travel) + 1.15f + 0.12f * std::sin(0.5f * simTime);
  camPos[2] = travel;
  const float ahead[3] = {voxelPathX(travel + 7.0f), voxelFloorY(travel + 7.0f) + 0.8625f, travel + 7.0f};
  float dir[3] = {ahead[0] - camPos[0], ahead[1] - camPos[1], ahead[2] - camPos[2]};
  normalize3(dir);

  // Turns the path direction about the vertical axis by yaw; pitch is then subtracted from its
  // elevation, so a positive pitch looks down.
  const float xr = dir[2] * std::sin(yaw) + dir[0] * std::cos(yaw);
  const float zr = dir[2] * std::cos(yaw) - dir[0] * std::sin(yaw);
  const float flat = std::max(std::hypot(xr, zr), 1e-6f);
  // Staying within 1.3 radians keeps the view off the vertical, where the cross product for the
  // right vector below would collapse to zero.
  const float elevation = std::clamp(std::atan2(dir[1], flat) - pitch, -1.3f, 1.3f);
  camForward[0] = xr / flat * std::cos(elevation);
  camForward[1] = std::sin(elevation);
  camForward[2] = zr / flat * std::cos(elevation);

  // Leans according to the bend 3 units ahead. The curvature peaks near 0.0215, which gives about
  // 0.30 radians, inside the limit of 0.35.
  const float bankTarget = std::clamp(-14.0f * pathX2(travel + 3.0f), -0.35f, 0.35f);
  bank += (bankTarget - bank) * (1.0f - std::exp(-1.5f * dt));

  // Forward crossed with the world's up axis, which leaves a level right vector; up0 is then right
  // crossed with forward. The bank turns this pair about the forward axis, so the three vectors
  // stay perpendicular.
  float right0[3] = {-camForward[2], 0.0f, camForward[0]};
  normalize3(right0);
  const float up0[3] = {right0[1] * camForward[2] - right0[2] * camForward[1],
                        right0[2] * camForward[0] - right0[0] * camForward[2],
                        right0[0] * camForward[1] - right0[1] * camForward[0]};
  const float cb = std::cos(bank), sb = std::sin(bank);
  for (int k = 0; k < 3; ++k) {
    camRight[k] = right0[k] * cb + up0[k] * sb;
    camUp[k] = up0[k] * cb - right0[k] * sb;
  }

  // Full vertical angle in radians: zoom 1 gives 1.05, zoom 2 gives 0.525. Zoom above 4.2 or below
  // about 0.62 has no further effect.
  const float angle = std::clamp(1.05f / std::max(zoom, 1e-3f), 0.25f, 1.7f);
  const float t = std::tan(angle / 2.0f);
  tanHalf[0] = t * aspect;
  tanHalf[1] = t;

  // Projection × view, row-major.
  const float* rows[3] = {camRight, camUp, camForward};
  float view[16] = {};
  for (int r = 0; r < 3; ++r) {
    // The forward row is negated because OpenGL's view space looks along negative z.
    const float sign = r == 2 ? -1.0f : 1.0f;
    float dot = 0.0f;
    for (int c = 0; c < 3; ++c) {
      view[r * 4 + c] = sign * rows[r][c];
      dot += view[r * 4 + c] * camPos[c];
    }
    view[r * 4 + 3] = -dot;
  }
  view[15] = 1.0f;
  // Near plane 0.05, far plane 400. The aspect ratio enters through tanHalf[0] and must be above
  // zero.
  const float proj[16] = {1.0f / tanHalf[0], 0, 0, 0, 0, 1.0f / tanHalf[1], 0, 0,
                          0, 0, -1.00025f, -0.1000125f, 0, 0, -1.0f, 0};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += proj[r * 4 + k] * view[k * 4 + c];
      viewProj[r * 4 + c] = sum;
    }
  }
}

// [SECTION] Waves and the SimBlock

void VoxelFlight::advance(const AnalysisFrame& analysis, float density, float dt, float aspect, float yaw,
                          float pitch, float zoom, SimBlock* block) {
  const float h = std::clamp(dt, 0.0f, 0.05f);
  simTime += h;
  frameCounter += 1;
  const int n = voxelGridSize(density);
  // The particle layout depends on n, with the sparks following 4 * n * n columns, so a new size
  // can't continue from the old contents.
  if (n != gridN) {
    gridN = n;
    restart = true;
  }
  if (restart) waveCount = 0;
  updateCamera(analysis, h, aspect, yaw, pitch, zoom);
  heightScale += (1.0f + 0.5f * analysis.bass - heightScale) * (1.0f - std::exp(-5.0f * h));

  for (int w = 0; w < waveCount;) {
    VoxelWave& wave = waves[static_cast<std::size_t>(w)];
    wave.age += h;
    if (wave.age > 5.0f) {
      // The last wave fills the gap and w stays put, because that wave has not been aged yet in
      // this frame.
      wave = waves[static_cast<std::size_t>(--waveCount)];
    } else {
      ++w;
    }
  }
  if (analysis.beat) {
    if (waveCount == 4) {
      int oldest = 0;
      for (int w = 1; w < 4; ++w) {
        if (waves[static_cast<std::size_t>(w)].age > waves[static_cast<std::size_t>(oldest)].age) oldest = w;
      }
      // Makes room by moving the last wave into the oldest one's slot. With ages 1, 4, 2, 3 the
      // wave of age 3 goes to slot 1 and the new one takes slot 3.
      waves[static_cast<std::size_t>(oldest)] = waves[static_cast<std::size_t>(--waveCount)];
    }
    VoxelWave& wave = waves[static_cast<std::size_t>(waveCount++)];
    // Starts 9 to 15 units ahead of the camera, so travel must already be this frame's value.
    wave.z = travel + 9.0f + 6.0f * nextRandom(random);
    wave.x = voxelPathX(wave.z);
    wave.age = 0.0f;
    wave.strength = 0.6f * analysis.bass + 0.45f;
  }

  if (block != nullptr) {
    // Clears the fields and wave slots not filled below, since update uploads the whole block.
    std::memset(block, 0, sizeof *block);
    block->sim[0] = h;
    block->sim[1] = simTime;
    block->simCounts[0] = static_cast<std::int32_t>(particlesFor(gridN));
    block->simCounts[1] = waveCount;
    block->simCounts[2] = restart ? 1 : 0;
    // The product wraps in 32 bits, and the shift keeps the number non-negative as a signed
    // integer. It differs from frame to frame: frame 1 gives 1327217880.
    block->simCounts[3] = static_cast<std::int32_t>((frameCounter * 2654435761u) >> 1);
    const float flat = std::max(std::hypot(camForward[0], camForward[2]), 1e-6f);
    block->simParams[0] = camPos[0];
    block->simParams[1] = camPos[2];
    block->simParams[2] = camForward[0] / flat;
    block->simParams[3] = camForward[2] / flat;
    for (int w = 0; w < waveCount; ++w) {
      const VoxelWave& wave = waves[static_cast<std::size_t>(w)];
      block->burst[w][0] = wave.x;
      block->burst[w][1] = wave.z;
      block->burst[w][2] = wave.age;
      block->burst[w][3] = wave.strength;
    }
    block->simParams2[0] = heightScale;
    block->simParams2[1] = static_cast<float>(gridN);
    // Cell width, such that gridN cells span 24 units: 0.1875 at 128. The draw pass sets the same
    // quotient as a uniform, and the two must agree or columns are drawn at the wrong spacing.
    block->simParams2[2] = 24.0f / static_cast<float>(gridN);
    block->simParams2[3] = 3.5f * analysis.high * analysis.high + 0.4f;
  }
  // Cleared only after the flag went into the block, so the simulation sees a restart for exactly
  // one frame.
  restart = false;
}

// [SECTION] Drawing

void VoxelFlight::update(const AnalysisFrame& analysis, float density, float dt, float aspect, float yaw,
                         float pitch, float zoom) {
  // Leaves before advance when memory can't be had, so the flight stands still and a pending
  // restart is kept for the next try.
  if (store.capacity() == 0 && !store.allocate(kVoxelCapacity)) return;
  SimBlock block;
  advance(analysis, density, dt, aspect, yaw, pitch, zoom, &block);
  glBindBuffer(GL_UNIFORM_BUFFER, simBlockBuffer.get());
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, &block);
  glBindBufferBase(GL_UNIFORM_BUFFER, kSimBlockBinding, simBlockBuffer.get());

  GLint vertexArray = 0;
  // Kept because the passes below bind the store's own vertex arrays; the sky and the end of the
  // frame go back to this one.
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  const std::int64_t columns = static_cast<std::int64_t>(kVoxelLevels) * gridN * gridN;
  store.simulate(simProgram.get(), columns + kVoxelSparks);

  glDisable(GL_BLEND);
  glBindVertexArray(static_cast<GLuint>(vertexArray));
  const GLuint sky = skyProgram.get();
  glUseProgram(sky);
  glProgramUniform3fv(sky, uniformLocation(sky, 0), 1, camForward);
  glProgramUniform3fv(sky, uniformLocation(sky, 1), 1, camRight);
  glProgramUniform3fv(sky, uniformLocation(sky, 2), 1, camUp);
  glProgramUniform2fv(sky, uniformLocation(sky, 3), 1, tanHalf);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  const GLuint draw = drawProgram.get();
  glUseProgram(draw);
  // GL_TRUE transposes on upload, as viewProj is stored row by row.
  glProgramUniformMatrix4fv(draw, uniformLocation(draw, 0), 1, GL_TRUE, viewProj);
  glProgramUniform3fv(draw, uniformLocation(draw, 4), 1, camPos);
  glProgramUniform3fv(draw, uniformLocation(draw, 5), 1, camRight);
  glProgramUniform1i(draw, uniformLocation(draw, 6), 0);
  glProgramUniform1i(draw, uniformLocation(draw, 7), gridN);
  glProgramUniform1f(draw, uniformLocation(draw, 8), 24.0f / static_cast<float>(gridN));
  glBindVertexArray(store.drawVertexArray());
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(columns));

  glEnable(GL_BLEND);
  // Sparks add their light, so their order doesn't matter. They are still tested against the
  // columns' depth but write none, so a spark can't hide another.
  glBlendFunc(GL_ONE, GL_ONE);
  glDepthMask(GL_FALSE);
  glProgramUniform1i(draw, uniformLocation(draw, 6), 1);
  // Starts the instances at the first spark, which lies right behind the columns: index 65536 for
  // a grid of 128.
  glBindVertexArray(store.windowVertexArray(static_cast<std::int32_t>(columns)));
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, kVoxelSparks);

  // Depth writes must be on again, because a depth clear has no effect while the mask is off.
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(static_cast<GLuint>(vertexArray));
  glUseProgram(0);
}

}  // namespace quor
