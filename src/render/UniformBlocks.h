#pragma once
// C++ mirrors of the std140 uniform blocks that the shared shader headers
// declare: FrameBlock (shaders/common.glsl, binding 0, one upload per frame
// serves every program) and SimBlock (shaders/particle_sim.glsl, binding 1,
// one per simulation step). Members in declaration order; every member is
// one vec4 or ivec4, so std140 packs them without gaps.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quor {

constexpr unsigned kFrameBlockBinding = 0;
constexpr unsigned kSimBlockBinding = 1;

struct FrameBlock {
  float resolution[4];   // uResolution: xy size in pixels, zw 1 / size
  float time[4];         // uTime: x time s, y particle travel, z beat pulse, w level
  float energy[4];       // uEnergy: x bass, y mid, z high, w glow
  float colorA[4];       // uColorA
  float colorB[4];       // uColorB
  float colorC[4];       // uColorC, w colour cycling
  std::int32_t counts[4];  // uCounts: x bands, y waveform samples, z mirror, w overlay count
  float extra[4];        // uExtra: x history fraction, y newest row, z rows, w spin
  float view[4];         // uView: x yaw, y pitch, z zoom
  float fx[4];           // uFx: x drop flash, y dynamics
  float voice[4];        // uVoice: x level, y syllable pulse, z pitch, w presence
  float voiceColor[4];   // uVoiceColor: rgb, w voice phase
  float stereo[4];       // uStereo: x, y needles
  float dyn[4];          // uDyn: x build-up, y calm, z impact, w outro
  float dyn2[4];         // uDyn2: x breath, y energy, z high onsets, w impact now
  float coverInfo[4];    // uCoverInfo: x visibility, y aspect, z backdrop, w own cover
  float viewTurn[4];     // uViewTurn: cos and sin of the yaw, of the pitch
};
static_assert(sizeof(FrameBlock) == 272,
              "FrameBlock must mirror the std140 block of shaders/common.glsl, vec4 for vec4: change both, "
              "kFrameBlockMembers and this size together");

// The mouse view with the cosines and sines of its angles, worked out once a
// frame here rather than for each of a million pixels by the shaders.
inline void setFrameView(FrameBlock& b, float yaw, float pitch, float zoom) {
  b.view[0] = yaw;
  b.view[1] = pitch;
  b.view[2] = zoom;
  b.view[3] = 0.0f;
  b.viewTurn[0] = std::cos(yaw);
  b.viewTurn[1] = std::sin(yaw);
  b.viewTurn[2] = std::cos(pitch);
  b.viewTurn[3] = std::sin(pitch);
}

// GLSL member names in the order of FrameBlock's fields.
inline constexpr const char* kFrameBlockMembers[17] = {
    "uResolution", "uTime", "uEnergy", "uColorA", "uColorB", "uColorC", "uCounts", "uExtra", "uView",
    "uFx", "uVoice", "uVoiceColor", "uStereo", "uDyn", "uDyn2", "uCoverInfo", "uViewTurn"};

struct SimBlock {
  float sim[4];                 // uSim: x dt, y simulation time, z beat push
  std::int32_t simCounts[4];    // uSimCounts: x particles, y bursts, z restart, w seed
  float simParams[4];           // uSimParams
  float burst[8][4];            // uBurst: xy place, z strength, w hue
  std::int32_t burstRange[8][4];  // uBurstRange: x first, y count, z kind
  float simParams2[4];          // uSimParams2
};
static_assert(sizeof(SimBlock) == 320,
              "SimBlock must mirror the std140 block of shaders/particle_sim.glsl, vec4 for vec4: change both and "
              "this size together");

}  // namespace quor
