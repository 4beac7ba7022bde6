// [SECTION] Verlet chains and swimming
// [SECTION] Programs and buffers
// [SECTION] Animals
// [SECTION] Frame

#include "render/modes/JellyfishSea.h"

#include <algorithm>
#include <cmath>

#include "render/Registries.h"
#include "render/ShaderBuild.h"
#include "render/modes/ModeCamera.h"

namespace quor {

namespace {
constexpr float kTwoPi = 6.28318530718f;
constexpr float kHalfFovTan = 0.46630766f;  // tan 0.43633232: 50 degrees vertically
}  // namespace

// [SECTION] Verlet chains and swimming

float bellContraction(float p) {
  // The negated comparison also catches NaN, which fails every ordering test; isfinite then stops
  // plus infinity.
  if (!(p >= 0.0f) || !std::isfinite(p)) return 0.0f;
  // A quarter sine wave: 0 at p = 0, about 0.71 at 0.14 and 1 at 0.28, where the exponential below
  // takes over at exactly 1, so the curve has no jump.
  if (p < 0.28f) return std::sin(p / 0.28f * 1.57079632679f);
  return std::exp(-(p - 0.28f) * 3.2f);
}

// Needs no matrix, but q must have unit length or the result is distorted. Example: q = (1, 0, 0,
// 0), a half turn about x, takes (0, 1, 0) to (0, -1, 0).
Vec3 rotateByQuaternion(const std::array<float, 4>& q, Vec3 v) {
  const Vec3 axis{q[0], q[1], q[2]};
  return v + cross(axis, cross(axis, v) + v * q[3]) * 2.0f;
}

void Strand::init(Vec3 anchor, int pointCount, float length) {
  count = pointCount;
  segmentLength = length;
  points.assign(static_cast<std::size_t>(3 * pointCount), 0.0f);
  for (int j = 0; j < pointCount; ++j) {
    const auto k = static_cast<std::size_t>(3 * j);
    points[k] = anchor.x;
    points[k + 1] = anchor.y - static_cast<float>(j) * length;
    points[k + 2] = anchor.z;
  }
  // Equal positions mean zero velocity, because step() derives the velocity from the difference of
  // the two arrays.
  previous = points;
}

// Moves the free points first, then pins point 0, then restores the segment lengths from the root
// to the tip. The pinning has to come before the length pass, which measures every link from the
// point above it.
void Strand::step(Vec3 anchor, float dt, float gravity, float damping, Vec3 force) {
  const float decay = std::exp(-damping * dt);
  const float f[3] = {force.x, force.y, force.z};
  for (int j = 1; j < count; ++j) {
    const float m = static_cast<float>(j) / static_cast<float>(count);  // the current pushes the tips more
    for (int axis = 0; axis < 3; ++axis) {
      const auto k = static_cast<std::size_t>(3 * j + axis);
      const float old = previous[k], cur = points[k];
      previous[k] = cur;
      points[k] = cur + (cur - old) * decay + dt * f[axis] * dt * m;
    }
    // Gravity pulls all free points equally, without the tip weighting m that the current gets.
    points[static_cast<std::size_t>(3 * j + 1)] -= dt * gravity * dt;
  }
  points[0] = previous[0] = anchor.x;
  points[1] = previous[1] = anchor.y;
  points[2] = previous[2] = anchor.z;
  // One pass is enough: the point above is already final when a link is corrected, and only the
  // lower point moves, so each later correction leaves the earlier lengths intact.
  for (int j = 1; j < count; ++j) {
    const auto k = static_cast<std::size_t>(3 * j);
    const float d[3] = {points[k] - points[k - 3], points[k + 1] - points[k - 2], points[k + 2] - points[k - 1]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The lower bound avoids a division by zero when two neighbours coincide; d is then zero too,
    // and the point stays on its neighbour.
    const float s = segmentLength / std::max(len, 1e-6f);
    for (int axis = 0; axis < 3; ++axis) {
      const auto i = k + static_cast<std::size_t>(axis);
      const float target = points[i - 3] + d[axis] * s;
      // Only a tenth of the correction turns into velocity.
      previous[i] += (target - points[i]) * 0.9f;
      points[i] = target;
    }
  }
}

// Advances the pulse, then turns its closing into speed along the old direction before steering.
// `target` is a wanted heading, not a place to reach.
void Jellyfish::swim(float dt, Vec3 target) {
  const float c0 = bellContraction(phase);
  phase += dt;
  const float c1 = bellContraction(phase);
  // The rises of the contraction add up to at most 1 per pulse, so an animal of size 1 gains at
  // most 2.6 in speed before drag, whatever the step length.
  const float thrust = std::max(c1 - c0, 0.0f) * 2.6f * size;  // only closing pushes
  velocity = velocity + direction * thrust;
  velocity.y -= dt * 0.18f;
  const float r = std::max(length(position), 1e-6f);
  // Zero up to 5.25 from the origin, then growing linearly: 1 at a radius of 7. It both turns the
  // animal inward and pushes it back.
  const float out = std::max(r - 5.25f, 0.0f) / 1.75f;
  const Vec3 n = position * (1.0f / r);
  // Shortens long targets only, so a weak wish stays weak against the fixed upward bias of 1.2
  // below.
  if (length(target) > 1.0f) target = target * (1.0f / length(target));
  const float k = std::min(dt * 0.6f, 1.0f);
  const Vec3 desired{target.x - n.x * out * 2.0f, target.y + 1.2f - n.y * out * 2.0f, target.z - n.z * out * 2.0f};
  direction = direction + (desired - direction) * k;
  const float dl = length(direction);
  // If the old and wanted directions cancel out, there is nothing to normalise; the fixed axis
  // keeps the direction at unit length, which orientation() relies on.
  direction = dl > 1e-8f ? direction * (1.0f / dl) : Vec3{0.0f, 0.0f, 1.0f};
  if (out > 0.0f) velocity = velocity - n * (out * 1.5f * dt);
  velocity = velocity * std::exp(-1.4f * dt);
  position = position + velocity * dt;
}

// [SECTION] Programs and buffers

bool JellyfishSea::init() {
  // All four are built before the check, so each reports its own errors.
  auto water = buildProgram("shaders/fullscreen.vert", "shaders/medusa.frag");
  auto bell = buildProgram("shaders/medusa_bell.vert", "shaders/medusa_bell.frag");
  auto strand = buildProgram("shaders/medusa_strand.vert", "shaders/medusa_strand.frag");
  auto snow = buildProgram("shaders/medusa_snow.vert", "shaders/medusa_snow.frag");
  if (!water || !bell || !strand || !snow) return false;
  waterProgram = std::move(*water);
  bellProgram = std::move(*bell);
  strandProgram = std::move(*strand);
  snowProgram = std::move(*snow);
  strandTexels.assign(kStrandFloats, 0.0f);
  // Allocated at its full size here, since update() only overwrites the contents and never resizes
  // the buffer.
  strandBuffer = createDynamicBuffer(static_cast<GLsizeiptr>(strandTexels.size() * sizeof(float)),
                                     strandTexels.data());
  strandTexture = createTextureName(GL_TEXTURE_BUFFER);  // bound on the scratch unit
  // The texture is a view of the buffer, so later uploads reach the shader without attaching it
  // again. Each strand point takes two RGBA texels, that is 8 floats.
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, strandBuffer.get());
  return true;
}

// [SECTION] Animals

void JellyfishSea::spawn() {
  // Kind n answers every n-th beat. The table has six entries for eight animals, so animals 6 and
  // 7 repeat kinds 1 and 2.
  static constexpr std::int32_t kKinds[6] = {1, 2, 2, 3, 2, 4};
  for (int i = 0; i < kJellyfishCount; ++i) {
    Jellyfish& J = animals[static_cast<std::size_t>(i)];
    J.size = rng.next() * 0.75f + 0.75f;
    // 0.125 is one over kJellyfishCount: the animals start 45 degrees apart on a ring of radius
    // 4.5, animal 2 at x = 0, z = 4.5.
    const float theta = static_cast<float>(i) * 0.125f * kTwoPi;
    const float y = (rng.next() - 0.5f) * 5.0f;
    J.position = {std::cos(theta) * 4.5f, y, std::sin(theta) * 4.5f};
    J.velocity = {};
    J.direction = {0.0f, 1.0f, 0.0f};
    J.phase = rng.next() * 3.0f;
    J.kind = kKinds[i % 6];
    J.index = i;
    J.pulseTimer = rng.next() * 3.0f + 1.0f;
    // Beyond the tip at 1, so no spark shows at first: the nearest point has s = -9, and exp(-81)
    // is practically zero.
    J.spark = 2.0f;
    J.glow = 0.0f;
    J.seed = rng.next() * 100.0f;
    // Drawn once per animal, so its ten tentacles are equally long. With size 1 and a draw of 0.5
    // a link is 4.4 / 30 = 0.147, and the 29 links reach about 4.25.
    const float segment = (rng.next() * 2.4f + 3.2f) * J.size / 30.0f;
    for (Strand& t : J.tentacles) t.init(J.position, kTentaclePoints, segment);
    for (Strand& a : J.arms) a.init(J.position, kArmPoints, J.size * 1.6f / 18.0f);
  }
  clock = 0.0f;
  beatCount = 0;
  buildUp = outro = flash = wave = waveRadius = orbit = 0.0f;
  focus = {};
  light = 1.0f;
}

// Builds the shortest turn: the axis part is the cross product of (0, 1, 0) and d, the last part 1
// plus their dot product, then all is normalised. d = (1, 0, 0) gives (0, 0, -0.707, 0.707).
std::array<float, 4> JellyfishSea::orientation(Vec3 d) {
  const float w = d.y + 1.0f;
  if (w < 1e-4f) return {1.0f, 0.0f, 0.0f, 0.0f};  // straight down: a half turn about x
  const float x = d.z, z = -d.x;
  const float len = std::sqrt(x * x + z * z + w * w);
  return {x / len, 0.0f, z / len, w / len};
}

// Writes into the strand's fixed slot without a bounds check, and needs at least two points
// because f divides by n - 1.
void JellyfishSea::writeStrand(int animal, int firstPoint, const Strand& strand, float factor) {
  const Jellyfish& J = animals[static_cast<std::size_t>(animal)];
  const int n = strand.count;
  for (int j = 0; j < n; ++j) {
    const float f = static_cast<float>(j) / static_cast<float>(n - 1);
    // The spark is a Gaussian bump centred where f equals J.spark; a ninth of the strand away it
    // has dropped from 0.55 to about 0.20.
    const float s = (f - J.spark) * 9.0f;
    const float spark = std::exp(-s * s) * 0.55f;
    const float brightness = std::pow(1.0f - f, 1.6f) * factor * (J.glow * 0.3f + 0.16f + flash * 0.4f);
    // Slots are 372 points per animal, tentacles before arms. The root of the first arm of animal
    // 1 is point 372 + 300 = 672 and starts at float 5376.
    const auto t = static_cast<std::size_t>((animal * kPointsPerAnimal + firstPoint + j) * 8);
    const Vec3 p = strand.point(j);
    strandTexels[t] = p.x;
    strandTexels[t + 1] = p.y;
    strandTexels[t + 2] = p.z;
    strandTexels[t + 3] = spark;
    strandTexels[t + 4] = brightness;
    strandTexels[t + 5] = static_cast<float>(J.index);
    strandTexels[t + 6] = 0.0f;
    strandTexels[t + 7] = 0.0f;
  }
}

// Must run after swim() in the same frame, because the anchors and the bell data come from the
// position, direction and phase it leaves behind.
void JellyfishSea::prepareJellyfish(int i, float dt) {
  Jellyfish& J = animals[static_cast<std::size_t>(i)];
  const auto k = static_cast<std::size_t>(i);
  const float c = bellContraction(J.phase);
  const std::array<float, 4> q = orientation(J.direction);
  bellA[k] = {J.position.x, J.position.y, J.position.z, J.size};
  bellB[k] = q;
  bellC[k] = {c, J.glow, std::fmod(J.seed, 10.0f), 0.0f};
  // The rim of the same dome the bell shader draws.
  const float r = std::sin(1.75f) * (1.0f - 0.32f * c) * J.size;
  // For size 1 the open bell (c = 0) has its rim at radius 0.98 and height -0.31; fully closed (c
  // = 1) it is at 0.67 and -0.47, so the pulse drags the tentacle roots in and down.
  const float h = (std::cos(1.75f) * (0.72f + 0.22f * c) - 0.18f - 0.12f * c) * J.size;
  const Vec3 force{std::sin(0.2f * clock + J.seed) * 0.4f, 0.0f, std::cos(0.17f * clock + J.seed) * 0.4f};
  if (strandTexels.size() != static_cast<std::size_t>(kStrandFloats)) strandTexels.assign(kStrandFloats, 0.0f);
  for (int t = 0; t < kTentacles; ++t) {
    // The divisor 10 has to match kTentacles, as the factor 0.25 for the arms has to match kArms,
    // or the roots are no longer spread evenly.
    const float alpha = static_cast<float>(t) / 10.0f * kTwoPi + J.seed;
    const Vec3 anchor = J.position + rotateByQuaternion(q, {std::cos(alpha) * r, h, std::sin(alpha) * r});
    Strand& s = J.tentacles[static_cast<std::size_t>(t)];
    s.step(anchor, dt, 0.9f, 2.2f, force);
    writeStrand(i, kTentaclePoints * t, s, 0.55f);
  }
  for (int a = 0; a < kArms; ++a) {
    const float beta = static_cast<float>(a) * 0.25f * kTwoPi + J.seed * 0.5f;
    const Vec3 anchor = J.position + rotateByQuaternion(q, {std::cos(beta) * 0.12f * J.size, -0.1f * J.size,
                                                            std::sin(beta) * 0.12f * J.size});
    Strand& s = J.arms[static_cast<std::size_t>(a)];
    s.step(anchor, dt, 0.9f, 2.2f, force);
    writeStrand(i, kTentacles * kTentaclePoints + kArmPoints * a, s, 1.1f);
  }
}

// [SECTION] Frame

void JellyfishSea::update(const AnalysisFrame& a, float time, float dt, float aspect, int height, float yaw,
                          float pitch, float zoom) {
  const SectionState& s = a.section;
  if (resetPending) {
    spawn();
    resetPending = false;
  }
  const float d = std::clamp(dt, 0.0f, 0.1f);
  // The easing, flash and camera use d, but the clock and the animals use step, so below 30 frames
  // per second the animals slow down while the fades keep pace.
  const float step = std::min(d, 1.0f / 30.0f);  // keeps the chains stable at low frame rates
  clock += step;
  buildUp += (s.buildUp - buildUp) * std::min(1.2f * d, 1.0f);
  outro += (s.outro - outro) * std::min(d, 1.0f);
  const bool beatNow = a.beat && !a.silence;
  if (beatNow) ++beatCount;
  const bool dropNow = s.impactNow > 0.0f;
  if (dropNow) {
    flash = 1.0f;
    wave = 1.0f;
    waveRadius = 0.0f;
  }

  for (int i = 0; i < kJellyfishCount; ++i) {
    Jellyfish& J = animals[static_cast<std::size_t>(i)];
    // Past half a build-up every animal follows each beat. Otherwise the index shifts the beat:
    // kind 2 pulses on odd counts for animal 1 and on even counts for animal 2.
    const int divider = buildUp > 0.5f ? 1 : J.kind;
    bool trigger = dropNow || (beatNow && (beatCount + J.index) % divider == 0);
    // Counts down during music as well, but triggers a pulse only without it. If the bell is not
    // ready yet, the timer stays at or below zero and fires as soon as it is.
    J.pulseTimer -= step;
    if (!s.musicPresent && J.pulseTimer <= 0.0f) trigger = true;
    // A pulse may restart only after the 0.28 s of closing and 0.168 s of reopening; earlier
    // triggers are dropped. Resetting the phase before swim() means the new closing is measured
    // from zero.
    if (trigger && J.phase >= 0.448f) {
      J.phase = 0.0f;
      J.pulseTimer = rng.next() * 2.5f + 2.5f;
    }
    // Positive values steer toward the origin during a build-up; an outro alone makes it negative,
    // down to -0.4, and the animals spread out.
    const float gather = buildUp * 0.9f - outro * 0.4f;
    const Vec3 target{std::sin(0.11f * clock + J.seed) * 0.6f - J.position.x * 0.08f * gather,
                      std::sin(2.0f * J.seed + 0.07f * clock) * 0.3f - J.position.y * 0.1f * gather,
                      std::cos(0.09f * clock + J.seed) * 0.6f - J.position.z * 0.08f * gather};
    J.swim(step, target);
    // A new spark starts only once the last has left the tip, at the earliest 1.2 / 0.9 = 1.33 s
    // after its start, and then with an even chance per frame.
    if (s.onsetHigh > 0.45f && J.spark > 1.2f && rng.next() < 0.5f) J.spark = 0.0f;
    J.spark += step * 0.9f;
    J.glow += (flash * 0.6f + a.bass * 0.8f - J.glow) * std::min(4.0f * d, 1.0f);
    prepareJellyfish(i, step);
  }
  // Decays after the loop, so the strands of the drop's own frame are written with the full flash
  // of 1.
  flash *= std::exp(-1.6f * d);
  // From 1 the wave takes about 13.8 s to fall to 0.001, with a radius near 124 by then; after
  // that both values rest until the next drop.
  if (wave > 0.001f) {
    waveRadius += 9.0f * d;
    wave *= std::exp(-0.5f * d);
  }
  light += (1.0f - buildUp * 0.55f + flash * 0.3f - light) * std::min(1.5f * d, 1.0f);

  // Camera.
  orbit += 0.025f * d;
  const float heading = orbit + yaw;
  // The limit of 1.2 (about 69 degrees) keeps the view off the vertical, where the cross product
  // for `right` would vanish.
  const float elevation = std::clamp(pitch + 0.05f, -1.2f, 1.2f);
  const float distance = 17.0f / std::max(zoom, 0.2f);
  Vec3 centre{};
  // 0.125 is one over kJellyfishCount, making this the mean position; it has to change with the
  // count.
  for (const Jellyfish& J : animals) centre = centre + J.position * 0.125f;
  focus = focus + (centre - focus) * std::min(0.5f * d, 1.0f);
  const Vec3 target{focus.x * 0.5f, focus.y * 0.8f, focus.z * 0.5f};
  const Vec3 eye = target + Vec3{std::sin(heading) * std::cos(elevation) * distance,
                                 std::sin(elevation) * distance + 0.8f,
                                 std::cos(heading) * std::cos(elevation) * distance};
  const Vec3 forward = normalizeOr001(target - eye);
  const Vec3 right = normalizeOr001(cross(forward, Vec3{0.0f, 1.0f, 0.0f}));
  const Vec3 up = cross(right, forward);
  const Mat4 viewProj =
      mat4Multiply(perspectiveMatrix(kHalfFovTan, aspect, 0.1f, 200.0f), lookAt(eye, target, Vec3{0.0f, 1.0f, 0.0f}));
  const float pixelScale = static_cast<float>(height) / 900.0f;

  // Uploaded after the loop has written all animals and before the strand draws read the buffer
  // texture.
  glBindBuffer(GL_COPY_WRITE_BUFFER, strandBuffer.get());
  glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(strandTexels.size() * sizeof(float)),
                  strandTexels.data());
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);

  {  // water
    const GLuint p = waterProgram.get();
    glProgramUniform4f(p, uniformLocation(p, 0), eye.x, eye.y, eye.z, kHalfFovTan);
    glProgramUniform4f(p, uniformLocation(p, 1), right.x, right.y, right.z, 0.0f);
    glProgramUniform4f(p, uniformLocation(p, 2), up.x, up.y, up.z, 0.0f);
    glProgramUniform4f(p, uniformLocation(p, 3), forward.x, forward.y, forward.z, 0.0f);
    glProgramUniform4f(p, uniformLocation(p, 4), light, flash, 0.3f, time);
    glUseProgram(p);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  {  // marine snow
    const GLuint p = snowProgram.get();
    glProgramUniformMatrix4fv(p, uniformLocation(p, 0), 1, GL_FALSE, viewProj.data());
    glProgramUniform4f(p, uniformLocation(p, 1), eye.x, eye.y, eye.z, pixelScale);
    glProgramUniform4f(p, uniformLocation(p, 2), forward.x, forward.y, forward.z, time);
    glProgramUniform4f(p, uniformLocation(p, 3), wave, waveRadius, 1.0f, 0.0f);
    glUseProgram(p);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 5000);
  }
  {  // bells
    const GLuint p = bellProgram.get();
    glProgramUniformMatrix4fv(p, uniformLocation(p, 0), 1, GL_FALSE, viewProj.data());
    // The bells take `clock`, the same time that moves the strand currents, while water and snow
    // take the caller's time.
    glProgramUniform4f(p, uniformLocation(p, 1), eye.x, eye.y, eye.z, clock);
    glProgramUniform4f(p, uniformLocation(p, 2), flash, 1.0f, 0.3f, 0.0f);
    // The nested arrays lie contiguously, so the pointer to the first element covers all eight
    // vectors.
    glProgramUniform4fv(p, uniformLocation(p, 3), kJellyfishCount, bellA[0].data());
    glProgramUniform4fv(p, uniformLocation(p, 4), kJellyfishCount, bellB[0].data());
    glProgramUniform4fv(p, uniformLocation(p, 5), kJellyfishCount, bellC[0].data());
    glUseProgram(p);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 11232, kJellyfishCount);
  }
  {  // strands as lines, then beads along them
    bindTextureUnit(12, strandTexture.get());
    const GLuint p = strandProgram.get();
    glProgramUniformMatrix4fv(p, uniformLocation(p, 0), 1, GL_FALSE, viewProj.data());
    glProgramUniform4f(p, uniformLocation(p, 1), eye.x, eye.y, eye.z, pixelScale);
    glProgramUniform4f(p, uniformLocation(p, 2), forward.x, forward.y, forward.z, 0.0f);
    glProgramUniform4f(p, uniformLocation(p, 3), 0.0f, 1.0f, 0.3f, 0.0f);
    glUseProgram(p);
    // 358 links per animal: 10 * 29 for the tentacles plus 4 * 17 for the arms, two vertices each.
    // It must follow changes to the strand constants.
    glDrawArrays(GL_LINES, 0, 2 * 358 * kJellyfishCount);
    // Only the first value changes, 0 for lines and 1 for beads; it must be set between the two
    // draws because both use this program.
    glProgramUniform4f(p, uniformLocation(p, 3), 1.0f, 1.0f, 0.3f, 0.0f);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, kJellyfishCount * kPointsPerAnimal);
  }
}

}  // namespace quor
