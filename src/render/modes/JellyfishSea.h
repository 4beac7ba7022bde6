// Medusa: eight glowing jellyfish drift through a dark sea with light shafts
// and caustics above, marine snow around them and a slowly orbiting camera.
// Each bell pulses on its own subset of beats (all together on a drop); ten
// tentacles and four oral arms per animal are Verlet chains stepped on the
// CPU and read by the GPU from a buffer texture. Owned by the Renderer;
// update once per frame while the mode is current, into the bound scene
// target with additive blending. Main (GL) thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "audio/AnalysisFrame.h"
#include "render/GlOwners.h"
#include "render/Math3d.h"
#include "render/modes/GridSupport.h"

namespace quor {

inline constexpr int kJellyfishCount = 8;
inline constexpr int kTentacles = 10;
inline constexpr int kTentaclePoints = 30;
inline constexpr int kArms = 4;
inline constexpr int kArmPoints = 18;
inline constexpr int kPointsPerAnimal = kTentacles * kTentaclePoints + kArms * kArmPoints;  // 372
inline constexpr int kStrandFloats = kJellyfishCount * kPointsPerAnimal * 2 * 4;            // 23808

// 0 when p is negative or not finite; closing over 0.28 s, then slowly reopening.
float bellContraction(float p);
// v turned by the unit quaternion q = (x, y, z, w).
Vec3 rotateByQuaternion(const std::array<float, 4>& q, Vec3 v);

// A Verlet chain hanging from an anchor; point 0 sits on the anchor.
struct Strand {
  std::vector<float> points;    // 3 per point
  std::vector<float> previous;  // 3 per point
  std::int32_t count = 0;
  float segmentLength = 0.0f;

  void init(Vec3 anchor, int pointCount, float length);
  void step(Vec3 anchor, float dt, float gravity, float damping, Vec3 force);
  Vec3 point(int j) const {
    const auto k = static_cast<std::size_t>(3 * j);
    return {points[k], points[k + 1], points[k + 2]};
  }
};

struct Jellyfish {
  Vec3 position{};
  Vec3 velocity{};
  Vec3 direction{0.0f, 1.0f, 0.0f};
  float phase = 0.0f;
  float size = 1.0f;
  std::array<Strand, kTentacles> tentacles;
  std::array<Strand, kArms> arms;
  std::int32_t kind = 1;
  std::int32_t index = 0;
  float pulseTimer = 2.0f;
  float seed = 0.0f;
  float spark = 2.0f;
  float glow = 0.0f;

  void swim(float dt, Vec3 target);
};

class JellyfishSea {
 public:
  bool init();
  void update(const AnalysisFrame& analysis, float time, float dt, float aspect, int height, float yaw, float pitch,
              float zoom);
  // Raised at every mode change: the next update spawns the animals anew.
  void requestRestart() { resetPending = true; }

  void spawn();
  void prepareJellyfish(int i, float dt);
  // Orientation that turns (0, 1, 0) onto the unit vector d.
  static std::array<float, 4> orientation(Vec3 d);

  GlProgram waterProgram, bellProgram, strandProgram, snowProgram;
  GlBuffer strandBuffer;
  GlTexture strandTexture;
  std::vector<float> strandTexels;
  std::array<Jellyfish, kJellyfishCount> animals;
  std::array<std::array<float, 4>, kJellyfishCount> bellA{}, bellB{}, bellC{};
  float clock = 0.0f;
  std::int32_t beatCount = 0;
  float buildUp = 0.0f, outro = 0.0f, flash = 0.0f, wave = 0.0f, waveRadius = 0.0f, light = 1.0f, orbit = 0.0f;
  Vec3 focus{};
  bool resetPending = true;
  ModeRandom rng{0x6C8E9CF5u};

 private:
  void writeStrand(int animal, int firstPoint, const Strand& strand, float factor);
};

}  // namespace quor
