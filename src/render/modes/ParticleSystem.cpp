// [SECTION] Mode table and counts
// [SECTION] Initialisation
// [SECTION] Firework planner
// [SECTION] One step: common part and per-mode parameters
// [SECTION] Metamorphose sequencer, noise sphere and cover plane
// [SECTION] Drawing

#include "render/modes/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "render/ModeCatalogue.h"
#include "render/ShaderBuild.h"
#include "render/Registries.h"

namespace quor {

// [SECTION] Mode table and counts

namespace {

// Row k belongs to simPrograms[k], so the row order is part of the program indexing.
struct ParticleModeRow {
  std::int32_t mode;
  std::int32_t base;
  const char* simulation;
  std::int32_t project;  // particle_draw: 0 2D, 1 3D
  float streak;
  float intensity;
};

constexpr ParticleModeRow kModes[] = {
    {7, 262144, "shaders/particles_flow.comp", 0, 0.1f, 0.5f},
    {8, 98304, "shaders/particles_fireworks.comp", 0, 0.08f, 1.3f},
    {9, 196608, "shaders/particles_attractor.comp", 1, 0.09f, 0.7f},
    {10, 98304, "shaders/particles_pulsar.comp", 0, 0.035f, 0.3f},
    {16, 262144, "shaders/particles_flame.comp", 0, 0.0f, 0.32f},
    {22, 131072, "shaders/particles_swarm.comp", 1, 0.06f, 0.9f},
    {23, 131072, "shaders/particles_vortex.comp", 1, 0.05f, 0.8f},
    {24, 98304, "shaders/particles_gamma.comp", 1, 0.04f, 0.6f},
    {25, 65536, "shaders/particles_meteors.comp", 0, 0.12f, 1.0f},
    {31, 1048576, "shaders/particles_morph.comp", 0, 0.035f, 0.5f},
    {33, 524288, "shaders/particles_noise.comp", 0, 0.02f, 0.7f},
};

int modeIndex(std::int32_t mode) {
  for (int k = 0; k < static_cast<int>(std::size(kModes)); ++k) {
    if (kModes[k].mode == mode) return k;
  }
  return -1;
}

// The catalogue names the particle modes; this table holds what each one runs.
constexpr bool tableHoldsTheCataloguesParticleModes() {
  // Rows are checked against the catalogue here; the equal count covers the other direction,
  // provided no mode is listed twice.
  for (const ParticleModeRow& m : kModes)
    if (modeDrawer(m.mode) != ModeDrawer::Particles) return false;
  return particleModeCount() == static_cast<int>(std::size(kModes));
}
static_assert(tableHoldsTheCataloguesParticleModes(),
              "each mode the catalogue gives ModeDrawer::Particles needs one row in kModes, and each row of kModes "
              "such a mode: add or remove the row");

// A row index into kModes, not a mode number: row 2 is mode 9. Moving that row means changing this
// value.
constexpr int kAttractorIndex = 2;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Beat push (c1, c2): (bass + c1) × c2 on a beat frame.
float beatPush(const AnalysisFrame& a, float c1, float c2) { return a.beat ? (a.bass + c1) * c2 : 0.0f; }

// Adding 1 keeps step 0 from giving seed 0, and the shift leaves 31 bits, so the later cast to a
// signed integer stays non-negative.
std::uint32_t frameSeed(std::uint32_t steps) { return ((steps + 1u) * 0x9E3779B1u) >> 1; }

// The state must not be 0, since xorshift would stay there and return 0 for ever. The result lies
// in 0 up to but not including 1.
float xorshiftRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

void setBurst(SimBlock& block, int k, float x, float y, float z, float w) {
  block.burst[k][0] = x;
  block.burst[k][1] = y;
  block.burst[k][2] = z;
  block.burst[k][3] = w;
}

}  // namespace

bool isParticleSystemMode(std::int32_t mode) { return modeDrawer(mode) == ModeDrawer::Particles; }

// Modes outside the table give 0, which update reads as no store needed.
std::int32_t particleBaseCount(std::int32_t mode) {
  const int k = modeIndex(mode);
  return k < 0 ? 0 : kModes[k].base;
}

std::int32_t particleCount(std::int32_t mode, float density) {
  // std::clamp passes NaN through, and converting NaN to an integer is undefined, so it is mapped
  // to 0 first.
  const double d = std::isnan(density) ? 0.0 : std::clamp(static_cast<double>(density), 0.0, 1.0);
  // Density 0 still keeps a quarter of the base. For 65536 at density 0.3 the product is 31129.6,
  // cut to 121 blocks of 256, or 30976 particles. A mode outside the table ends at 256.
  const auto scaled = static_cast<std::int64_t>(std::floor((0.25 + 0.75 * d) * particleBaseCount(mode)));
  return static_cast<std::int32_t>(std::max<std::int64_t>(256, scaled / 256 * 256));
}

// [SECTION] Initialisation

bool ParticleSystem::init() {
  for (int k = 0; k < static_cast<int>(std::size(kModes)); ++k) {
    std::optional<GlProgram> program = buildSimProgram(kModes[k].simulation);
    if (!program) return false;
    simPrograms[static_cast<std::size_t>(k)] = std::move(*program);
  }
  std::optional<GlProgram> draw = buildProgram("shaders/particle_draw.vert", "shaders/particle_draw.frag");
  std::optional<GlProgram> morph = buildProgram("shaders/morph_draw.vert", "shaders/morph_draw.frag");
  if (!draw || !morph) return false;
  particleDraw = std::move(*draw);
  morphDraw = std::move(*morph);
  store.choosePath();
  simBlockBuffer = createDynamicBuffer(sizeof(SimBlock));
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  // Stays without attributes or indices; the non-indexed draw binds it because a core profile
  // refuses to draw with no vertex array.
  emptyVertexArray = GlVertexArray(vao);
  GLint saved = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved);
  glGenVertexArrays(1, &vao);
  quadVertexArray = GlVertexArray(vao);
  glBindVertexArray(vao);
  quadIndices = createQuadIndexBuffer();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices.get());
  glBindVertexArray(static_cast<GLuint>(saved));
  return true;
}

// [SECTION] Firework planner

int ParticleSystem::planFireworkBursts(const ParticleFrameArgs& args, std::array<FireworkBurst, 8>& bursts) {
  const AnalysisFrame& a = *args.analysis;
  burstTimer += args.dt;
  int wanted = 0;
  // A beat needs only 0.12 seconds since the last burst. Without beats one burst comes after 1.2
  // seconds, or 2.8 in silence. prepare sets the timer to 10 on a restart, so the first frame
  // fires at once.
  if (a.beat && burstTimer > 0.12f) {
    wanted = a.bass > 0.75f ? 2 : 1;
  } else if (burstTimer > (a.silence ? 2.8f : 1.2f)) {
    wanted = 1;
  }
  // With 98304 particles and bass 0.5 this is 1.0 * 0.022 * 98304, or 2162 sparks.
  const std::int32_t sparks =
      std::max<std::int32_t>(256, static_cast<std::int32_t>(std::floor((0.7f + 0.6f * a.bass) * 0.022f * count)));
  int planned = 0;
  for (int b = 0; b < wanted && planned < 8; ++b) {
    float r[5];
    // Five numbers are drawn per burst in a fixed order for x, y, strength, hue and kind; another
    // draw in between would shift every later burst.
    for (float& v : r) v = xorshiftRandom(rngState);
    FireworkBurst& burst = bursts[static_cast<std::size_t>(planned++)];
    burst.x = (2.0f * r[0] - 1.0f) * 0.5f * args.aspect * 0.72f;
    burst.y = 0.35f * r[1] - 0.05f;
    burst.strength = 0.08f * r[2] + (a.beat ? 0.3f + 0.22f * a.bass : 0.2f);
    burst.hue = r[3];
    burst.kind = r[4] < 0.45f ? 0 : r[4] < 0.6f ? 1 : r[4] < 0.8f ? 2 : 3;
    // Bursts take consecutive slices of the particles as a ring. With 98304 particles, a slice of
    // 2162 from 97000 moves the cursor to 99162 - 98304 = 858; the slice itself is handed on
    // unsplit, past the end.
    burst.first = burstCursor;
    burst.count = std::min(count, sparks);
    burstTimer = 0.0f;
    burstCursor = count > 0 ? (burst.first + burst.count) % count : 0;
  }
  return planned;
}

// [SECTION] One step: common part and per-mode parameters

bool ParticleSystem::prepare(const ParticleFrameArgs& args, SimBlock& block, ParticleDrawSetup& draw) {
  // Both refusals come before any state changes, so a false result leaves a pending restart
  // pending.
  const int k = modeIndex(args.mode);
  if (k < 0 || args.analysis == nullptr) return false;
  const AnalysisFrame& a = *args.analysis;
  const std::int32_t n = particleCount(args.mode, args.density);
  if (args.mode != lastMode || n != count) {
    lastMode = args.mode;
    count = n;
    restart = true;
  }
  // Puts a running morph at its end and the explosion far in the past, which makes the spring in
  // sequenceShapes full. The phases, yaw and colour drift carry on.
  if (restart) {
    shapeA = shapeB;
    blend = 1.0f;
    shapeTime = 0.0f;
    explosionTime = 100.0f;
    burstCursor = 0;
    burstTimer = 10.0f;
    explodeOffset = explodeRate = 0.0f;
    noiseAmplitude = 0.0f;
  }
  const float h = std::clamp(args.dt, 0.0f, 0.05f);
  const std::uint32_t oldCounter = frameCounter++;
  simTime += h;
  // A negative coverTime means no cover is active; a started one runs for 6.5 seconds in whichever
  // mode.
  if (coverTime >= 0.0f) {
    coverTime += h;
    if (coverTime > 6.5f) coverTime = -1.0f;
  }
  // Drops the request in other modes, so that a later switch to 31 does not begin with a stale
  // cover morph.
  if (args.mode != 31) coverChanged = false;

  // update passes an uninitialised block, so parameters a mode does not set must become 0 here.
  std::memset(&block, 0, sizeof block);
  block.sim[0] = h;
  block.sim[1] = simTime;
  block.simCounts[0] = count;
  block.simCounts[2] = restart ? 1 : 0;
  block.simCounts[3] = static_cast<std::int32_t>(frameSeed(oldCounter));

  draw = ParticleDrawSetup{};
  draw.project = kModes[k].project;
  draw.streak = kModes[k].streak;
  draw.intensity = kModes[k].intensity;
  const float L = a.level, B = a.bass, M = a.mid, H = a.high, P = a.beatPulse;
  const float t = simTime;
  switch (args.mode) {
    case 7:
      block.sim[2] = beatPush(a, 0.3f, 0.9f);
      block.simParams[0] = 0.028f + 0.07f * L + 0.03f * B;
      block.simParams[1] = 0.04f + 0.22f * M;
      break;
    case 8: {
      std::array<FireworkBurst, 8> bursts{};
      const int planned = planFireworkBursts(args, bursts);
      block.simCounts[1] = planned;
      for (int b = 0; b < planned; ++b) {
        const FireworkBurst& f = bursts[static_cast<std::size_t>(b)];
        setBurst(block, b, f.x, f.y, f.strength, f.hue);
        block.burstRange[b][0] = f.first;
        block.burstRange[b][1] = f.count;
        block.burstRange[b][2] = f.kind;
      }
      block.simParams[0] = 0.2f;
      break;
    }
    case 9:
      attractorTimer += h;
      if (attractorTimer > 40.0f) {
        attractorTimer = 0.0f;
        attractorKind = (attractorKind + 1) % 3;
      }
      // The beat adds an impulse, so it is not scaled by h. The rate is updated before the offset,
      // which keeps this damped spring stable at steps up to 0.05; with stiffness 55 and damping
      // 7.5 it overshoots slightly and settles.
      if (a.beat) explodeRate += (B + 0.35f) * 1.6f;
      explodeRate += (-55.0f * explodeOffset - 7.5f * explodeRate) * h;
      explodeOffset += explodeRate * h;
      smoothedBass += (1.0f - std::exp(-1.5f * h)) * (B - smoothedBass);
      block.simCounts[1] = attractorKind;
      block.simParams[0] = 0.55f + 1.3f * L + 0.6f * P;
      block.simParams[3] = smoothedBass;
      draw.explode = explodeOffset;
      draw.explodeRate = explodeRate;
      break;
    case 10:
      phase += (0.04f + 0.25f * L) * h;
      block.sim[2] = beatPush(a, 0.35f, 0.75f);
      block.simParams[0] = 0.2f + 0.025f * B;
      block.simParams[1] = 0.17f;
      block.simParams[2] = phase;
      break;
    case 16: {
      const float v[4] = {B, M, H, L};
      float w[4];
      float total = 0.0f;
      for (int m = 0; m < 4; ++m) {
        // The fixed 0.25 gives a silent band a share too. With all four bands at 0 the running
        // sums over the total become 0.25, 0.5, 0.75 and 1.
        w[m] = 0.25f + 0.6f * v[m];
        total += w[m];
      }
      float cumulative = 0.0f;
      for (int m = 0; m < 4; ++m) {
        const float fm = static_cast<float>(m);
        const float angle = 0.5f * std::sin((0.07f + 0.02f * fm) * t + fm) + 0.9f * fm + 0.35f * v[m];
        // Bands up to 1 give at most 0.67, so each map contracts.
        const float scale = 0.5f + 0.07f * std::sin(2.0f * fm + 0.05f * t) + 0.1f * v[m];
        cumulative += w[m];
        // The even slot holds a 2 x 2 matrix, rotation times scale; the odd slot holds the offset,
        // the running share and one more varying value.
        setBurst(block, 2 * m, scale * std::cos(angle), -scale * std::sin(angle), scale * std::sin(angle),
                 scale * std::cos(angle));
        setBurst(block, 2 * m + 1, 0.7f * std::cos(0.03f * t + 1.7f * fm), 0.7f * std::sin(0.04f * t + 1.7f * fm),
                 cumulative / total, 0.45f + 0.35f * std::sin(0.06f * t + 1.3f * fm));
      }
      flameTimer += h;
      // After 25 seconds the change waits for a beat, but not beyond 30. The values count up to 6,
      // which is followed by 1.
      if ((flameTimer > 25.0f && a.beat) || flameTimer > 30.0f) {
        flameTimer = 0.0f;
        flameSymmetry = flameSymmetry % 6 + 1;
      }
      block.simParams[0] = static_cast<float>(flameSymmetry);
      block.simParams[1] = phase;
      block.simParams[2] = 1.0f + 0.05f * P;
      phase += (0.03f + 0.15f * L) * h;
      break;
    }
    case 22:
      block.sim[2] = beatPush(a, 0.3f, 1.2f);
      block.simParams[0] = 0.9f * std::sin(0.31f * t);
      block.simParams[1] = 0.45f * std::sin(0.47f * t + 1.0f);
      block.simParams[2] = 0.7f * std::sin(0.23f * t + 2.0f);
      block.simParams[3] = 0.8f + 1.4f * L;
      break;
    case 23:
      block.simParams[0] = 0.5f + 1.5f * L + 1.5f * P;
      block.simParams[1] = 1.0f + 0.25f * B;
      break;
    case 24:
      block.simParams[0] = 0.8f + 1.8f * B;
      block.simParams[1] = 2.0f + 3.0f * M;
      block.simParams[2] = a.beat ? 1.0f : 0.0f;
      break;
    case 25:
      // Dividing by h makes the beat's share come to 0.025 once multiplied by the step, whatever
      // its length; the floor avoids dividing by zero when dt is 0.
      block.simParams[0] = 0.015f + 0.12f * L + (a.beat ? 0.025f / std::max(h, 0.001f) : 0.0f);
      block.simParams[1] = 0.8f + 0.8f * L;
      break;
    case 31: sequenceShapes(args, h, block, draw); break;
    case 33: noiseSphere(args, h, block, draw); break;
    default: break;
  }
  restart = false;
  return true;
}

// [SECTION] Metamorphose sequencer, noise sphere and cover plane

void ParticleSystem::coverPlane(float camYaw, float pitch, float distance, SimBlock& block) const {
  const float n = static_cast<float>(std::max(count, 1));
  // The same yaw, pitch and distance go into draw.camera, so plane and view agree. A distance of
  // 4.4 gives 3.7 * 0.62 / 1.8, about 1.27.
  setBurst(block, 0, camYaw, pitch, std::max(0.5f, distance - 0.7f) * 0.62f / 1.8f, coverAspect);
  // Counts how often the cover must be halved until a side has one texel per particle: size 1024
  // with 262144 particles gives log2(1024 / 512) = 1.
  setBurst(block, 1, std::max(0.0f, std::log2(static_cast<float>(std::max(1, coverSize)) / std::sqrt(n))),
           1.53f * std::pow(262144.0f / n, 0.3f), 0.0f, 0.0f);
}

void ParticleSystem::sequenceShapes(const ParticleFrameArgs& args, float h, SimBlock& block,
                                    ParticleDrawSetup& draw) {
  const AnalysisFrame& a = *args.analysis;
  constexpr std::int32_t kCover = 6;
  shapeTime += h;
  explosionTime += h;
  // 960 / bpm is the length of 16 beats: 8 seconds at 120, and 24 at 40 or below.
  const float hold = a.bpm > 0.0f ? std::clamp(960.0f / a.bpm, 8.0f, 24.0f) : 14.0f;
  // returnShape is kept when a cover follows a cover, since shapeB then already is one. An
  // unfinished morph takes its target as the new source.
  if (coverChanged) {
    coverChanged = false;
    if (shapeB != kCover) returnShape = shapeB;
    if (blend < 1.0f) shapeA = shapeB;
    shapeB = kCover;
    blend = 0.0f;
    shapeTime = 0.0f;
  }
  const bool involvesCover = shapeA == kCover || shapeB == kCover;
  const bool coverDone = coverTime < 0.0f || coverTime >= 2.6f;
  // Shapes 0 to 5 form the cycle; the cover is 6 and stands outside it. After a cover the cycle
  // goes on from the shape before it, so 5 leads to 0.
  const std::int32_t next = ((shapeB == kCover ? returnShape : shapeB) + 1) % 6;
  // A drop wins over the other changes, even with a cover still showing. sim[3] is set in this
  // frame alone, as prepare clears the block each time.
  if (a.drop) {
    if (blend < 1.0f) shapeA = shapeB;
    yaw += 0.9f;
    shapeB = next;
    blend = 0.0f;
    shapeTime = 0.0f;
    explosionTime = 0.0f;
    explosionDecay = 1.0f;
    block.sim[3] = (a.bass + 0.6f) * 2.2f;
  } else if (shapeA == kCover && blend >= 1.0f && coverDone) {
    shapeB = next;
    blend = 0.0f;
    shapeTime = 0.0f;
  } else if (!involvesCover && shapeTime > hold && a.beat) {
    if (blend < 1.0f) shapeA = shapeB;
    shapeB = next;
    blend = 0.0f;
    shapeTime = 0.0f;
  }
  blend = std::min(1.0f, blend + h / (shapeB == kCover ? 1.6f : 3.2f));
  // Afterwards blend 1 implies equal shapes, which the tests for an unfinished morph above rely
  // on.
  if (blend >= 1.0f) shapeA = shapeB;
  // After a drop the spring stays at 0.04 for 0.35 seconds and is full again at 2.15.
  const float spring = 0.04f + 0.96f * clamp01((explosionTime - 0.35f) / 1.8f);
  explosionDecay *= std::exp(-h / 1.8f);
  yaw += (0.07f + 0.25f * a.level) * h;
  colorDrift += 0.015f * h;

  float turbulence = 0.4f * (1.0f - a.dynamics) + 0.06f + 0.6f * a.mid + 1.2f * (1.0f - spring);
  if (involvesCover) turbulence *= 0.15f;
  block.simCounts[1] = shapeA;
  block.simParams2[0] = static_cast<float>(shapeB);
  block.sim[2] = beatPush(a, 0.3f, 0.3f);
  block.simParams[0] = blend;
  block.simParams[1] = spring;
  block.simParams[2] = turbulence;
  block.simParams[3] = colorDrift;
  const float distance = (1.8f * explosionDecay + 4.4f) / std::max(0.2f, args.viewZoom);
  const float pitch = 0.28f + 0.15f * std::sin(0.05f * simTime) + args.viewPitch;
  coverPlane(yaw + args.viewYaw, pitch, distance, block);

  draw.morph = true;
  draw.camera[0] = yaw + args.viewYaw;
  draw.camera[1] = pitch;
  draw.camera[2] = distance;
  draw.camera[3] = distance - 0.7f;
  draw.aperture = 0.006f + 0.01f * (1.0f - a.dynamics);
  // Fewer particles shine brighter: 262144 give 0.5, four times as many give about 0.19.
  draw.intensity = 0.5f * std::pow(262144.0f / static_cast<float>(count), 0.7f);
  draw.streak = 0.035f;
}

void ParticleSystem::noiseSphere(const ParticleFrameArgs& args, float h, SimBlock& block, ParticleDrawSetup& draw) {
  const AnalysisFrame& a = *args.analysis;
  // Rises with a time constant of 0.06 seconds and falls with 0.45, so hits show quickly and fade
  // slowly.
  const float tau = a.bass > noiseAmplitude ? 0.06f : 0.45f;
  noiseAmplitude += (1.0f - std::exp(-h / tau)) * (a.bass - noiseAmplitude);
  noiseFrequency += (1.0f - std::exp(-h / 1.4f)) * (1.1f + 3.6f * a.mid - noiseFrequency);
  yaw += (0.05f + 0.7f * noiseAmplitude) * h;
  fieldTime += (0.12f + 0.55f * a.level) * h;
  colorDrift += 0.01f * h;
  block.sim[2] = beatPush(a, 0.3f, 0.35f);
  block.simParams[0] = 0.12f + 0.6f * noiseAmplitude + 0.12f * a.beatPulse;
  block.simParams[1] = noiseFrequency;
  block.simParams[2] = 0.035f * a.high * a.high;
  block.simParams[3] = fieldTime;
  block.simParams2[0] = 0.72f + 0.28f * noiseAmplitude;
  block.simParams2[1] = colorDrift;
  block.simParams2[2] = 0.02f * a.high * a.high;
  block.simParams2[3] = coverTime;
  const float distance = 4.4f / std::max(0.2f, args.viewZoom);
  const float pitch = 0.22f + 0.18f * std::sin(0.04f * simTime) + args.viewPitch;
  coverPlane(yaw + args.viewYaw, pitch, distance, block);

  draw.morph = true;
  draw.camera[0] = yaw + args.viewYaw;
  draw.camera[1] = pitch;
  draw.camera[2] = distance;
  draw.camera[3] = distance - 0.9f;
  draw.aperture = 0.005f;
  draw.intensity = 0.7f * std::pow(262144.0f / static_cast<float>(count), 0.7f);
  draw.streak = 0.02f;
}

// [SECTION] Drawing

void ParticleSystem::update(std::int32_t mode, const AnalysisFrame& analysis, float density, float dt,
                            float aspect, float viewYaw, float viewPitch, float viewZoom) {
  // The store holds the running mode's most particles, not the largest
  // mode's: a software renderer clears and faults in every byte of a new
  // buffer, so 48 MB for a mode that draws a few thousand cost a frame.
  const std::int64_t room = particleBaseCount(mode);
  // The upper limit returns memory after a large mode: a store of 1048576 still serves 524288 but
  // is replaced for 262144. Releasing first avoids holding both at once.
  if (room > 0 && (store.capacity() < room || store.capacity() > 2 * room)) {
    store.release();
    if (!store.allocate(room)) return;
    restart = true;  // a new store holds no particles yet
  }
  const ParticleFrameArgs args{mode, &analysis, density, dt, aspect, viewYaw, viewPitch, viewZoom};
  SimBlock block;
  ParticleDrawSetup draw;
  if (!prepare(args, block, draw)) return;
  glBindBuffer(GL_UNIFORM_BUFFER, simBlockBuffer.get());
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, &block);
  glBindBufferBase(GL_UNIFORM_BUFFER, kSimBlockBinding, simBlockBuffer.get());
  // The cover belongs to the dissolve, which replaces it when a cover of
  // another size arrives in some other mode: bind it only while a shape uses
  // it, and forget a name that no longer is a texture.
  const bool coverInUse = coverTime >= 0.0f || (mode == 31 && (shapeA == 6 || shapeB == 6));
  if (coverTexture != 0 && coverInUse) {
    if (glIsTexture(coverTexture) == GL_TRUE) {
      bindTextureUnit(3, coverTexture);
    } else {
      coverTexture = 0;
    }
  }

  const int k = modeIndex(mode);
  store.simulate(simPrograms[static_cast<std::size_t>(k)].get(), count,
                 k == kAttractorIndex ? ParticleReads::Others : ParticleReads::OwnOnly);

  // Locations 0 to 4 mean different things in the two programs, so each branch sets its own five.
  const GLuint program = draw.morph ? morphDraw.get() : particleDraw.get();
  glUseProgram(program);
  if (draw.morph) {
    glProgramUniform4fv(program, uniformLocation(program, 0), 1, draw.camera);
    glProgramUniform1f(program, uniformLocation(program, 1), draw.aperture);
    glProgramUniform1f(program, uniformLocation(program, 2), draw.intensity);
    glProgramUniform1f(program, uniformLocation(program, 3), draw.streak);
    // The sines and cosines are the same for the whole draw, so they are worked out once here.
    glProgramUniform4f(program, uniformLocation(program, 4), std::cos(draw.camera[0]), std::sin(draw.camera[0]),
                       std::cos(draw.camera[1]), std::sin(draw.camera[1]));
  } else {
    glProgramUniform1i(program, uniformLocation(program, 0), draw.project);
    glProgramUniform1f(program, uniformLocation(program, 1), draw.streak);
    glProgramUniform1f(program, uniformLocation(program, 2), draw.intensity);
    glProgramUniform1f(program, uniformLocation(program, 3), draw.explode);
    glProgramUniform1f(program, uniformLocation(program, 4), draw.explodeRate);
  }
  bindTextureUnit(7, store.particleTexture());
  if (draw.morph) {
    glBindVertexArray(quadVertexArray.get());
    drawQuadsInBatches(count);
  } else {
    glBindVertexArray(emptyVertexArray.get());
    drawArraysInBatches(GL_TRIANGLES, 6 * count);
  }
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace quor
