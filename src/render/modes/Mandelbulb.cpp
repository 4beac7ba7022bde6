// [SECTION] Distance estimate
// [SECTION] Bulb space
// [SECTION] Frame step
// [SECTION] Target and draw

#include "render/modes/Mandelbulb.h"

#include <algorithm>
#include <cmath>

#include "app/base/Log.h"
#include "render/Registries.h"
#include "render/ShaderBuild.h"

namespace quor {

namespace {
constexpr float kBulbPi = 3.14159265358979f;

int roundHalfAway(float v) { return static_cast<int>(std::lround(v)); }
}  // namespace

// [SECTION] Distance estimate

float mandelbulbDistance(Vec3 p, const BulbParams& params) {
  Vec3 z = p;
  float dr = 1.0f;
  float r = length(z);
  const float power = params.power;
  const Vec3 add{p.x + (params.juliaC.x - p.x) * params.juliaMix, p.y + (params.juliaC.y - p.y) * params.juliaMix,
                 p.z + (params.juliaC.z - p.z) * params.juliaMix};
  for (int i = 0; i < params.iterations && r < 2.0f; ++i) {
    // The floor on r avoids 0 / 0 at the origin, and the clamp keeps rounding from pushing acos
    // out of its domain.
    const float theta = std::acos(std::clamp(z.z / std::max(r, 1e-12f), -1.0f, 1.0f)) * power;
    const float phi = std::atan2(z.y, z.x) * power;
    // dr must use the old r, so it comes before z changes. The added 1 is the derivative of p; it
    // fades with juliaMix because juliaC does not depend on p.
    dr = power * std::pow(r, power - 1.0f) * dr + (1.0f - params.juliaMix);
    const float rp = std::pow(r, power);
    z = Vec3{rp * std::sin(theta) * std::cos(phi), rp * std::sin(theta) * std::sin(phi), rp * std::cos(theta)} + add;
    r = length(z);
  }
  // Still within radius 2 after the last round counts as inside. A point at length 3 skips the
  // loop, keeps dr = 1 and gets 0.5 * ln 3 * 3, about 1.65.
  if (r < 2.0f) return 0.0f;
  return 0.5f * std::log(r) * r / dr;
}

// [SECTION] Bulb space

namespace {
Vec3 rotateIntoBulb(Vec3 v, float tilt, float yaw) {
  // Undoes the body's tilt about x and then its yaw about y. The negative angles turn the camera
  // instead of the fractal; lengths stay the same.
  const float a = -tilt;
  const float y1 = v.y * std::cos(a) - v.z * std::sin(a);
  const float z1 = v.z * std::cos(a) + v.y * std::sin(a);
  const float b = -yaw;
  const float x2 = v.x * std::cos(b) + z1 * std::sin(b);
  const float z2 = z1 * std::cos(b) - v.x * std::sin(b);
  return {x2, y1, z2};
}
}  // namespace

Vec3 Mandelbulb::rotateYawPitch(Vec3 v) const { return normalizeOr001(rotateIntoBulb(v, bulbTilt, bulbYaw)); }

Vec3 Mandelbulb::toBulbPoint(Vec3 world) const {
  return rotateIntoBulb(world, bulbTilt, bulbYaw) * (1.0f / kWorldScale);
}

float Mandelbulb::nextRandom() {
  // Unsigned overflow wraps, as the generator needs. The upper 24 bits fit a float exactly, so the
  // result stays below 1.
  random = random * 1664525u + 1013904223u;
  return static_cast<float>(random >> 8) * (1.0f / 16777216.0f);
}

// [SECTION] Frame step

void Mandelbulb::probeSurface(Vec3 dir) {
  // Marches from 3 bulb units out toward the centre. A hit at t = 1.8 leaves 1.2 units, a ground
  // radius of 4.08 in world units.
  const Vec3 origin = rotateYawPitch(dir) * 3.0f;
  const Vec3 ray = rotateYawPitch(dir * -1.0f);
  float t = 0.0f;
  for (int step = 0; step < 400 && t < 6.0f; ++step) {
    const float d = mandelbulbDistance(origin + ray * t, params);
    if (d < 0.002f) {
      ground = (3.0f - t) * kWorldScale;
      return;
    }
    t += d;
  }
  ground = 3.57f;
}

// Order matters: params and the body's rotation are settled before the probe and the clearance
// loop, which both measure the current shape.
void Mandelbulb::advance(const MandelbulbArgs& args) {
  const AnalysisFrame& a = args.analysis;
  const SectionState& s = a.section;
  const float dt = std::clamp(args.dt, 0.0f, 0.1f);

  // The pitch, field of view and spin springs start at row 0's values, while distance starts
  // farther out, at 17 against 13. The large timers rule out the drop phase and force a surface
  // probe in this same frame. Rotation, hue and the smoothed audio values carry on.
  if (resetPending) {
    phase = 0;
    phaseTime = 0.0f;
    distanceSpring = {17.0f, 0.0f};
    pitchSpring = {0.35f, 0.0f};
    fovSpring = {48.0f, 0.0f};
    spinSpring = {0.04f, 0.0f};
    powerSpring = {8.0f, 0.0f};
    juliaSpring = {0.0f, 0.0f};
    powerKick = 0.0f;
    secondsSinceDrop = 1000.0f;
    secondsSinceProbe = 1000.0f;
    resetPending = false;
  }

  // Section smoothing and slow phases.
  smoothBuildUp += (s.buildUp - smoothBuildUp) * std::min(dt, 1.0f);
  const float calmTarget = s.musicPresent ? s.calm : 1.0f;
  calmFactor += (calmTarget - calmFactor) * std::min(0.6f * dt, 1.0f);
  powerPhase += (0.05f * s.energySlow + 0.02f) * dt;

  // A drop throws the power up and down in turn.
  if (s.impactNow > 0.0f) {
    // The first kick after a restart goes up, each later one against the sign of what is left of
    // the last, with a size from 1.6 to 3.4.
    const float sign = powerKick > 0.0f ? -1.0f : 1.0f;
    powerKick = (1.6f + 1.8f * nextRandom()) * sign;
    dropFlash = 1.0f;
    secondsSinceDrop = 0.0f;
  }
  secondsSinceDrop += dt;
  powerKick *= std::exp(-dt / 30.0f);

  // Shape.
  const float powerTarget = std::max(8.0f + 1.4f * std::sin(powerPhase) + powerKick + 0.35f * (a.bass - 0.4f), 2.5f);
  const float power = springStep(powerSpring, powerTarget, secondsSinceDrop < 1.0f ? 5.0f : 0.8f, dt, 1.0f);
  juliaPhase += 0.07f * dt;
  const float juliaMix = springStep(juliaSpring, 0.55f * smoothBuildUp + 0.05f * a.level, 0.9f, dt, 1.0f);
  params.power = power;
  params.juliaMix = juliaMix;
  params.juliaC = {0.42f * std::cos(juliaPhase), 0.3f * std::sin(0.7f * juliaPhase), 0.42f * std::sin(juliaPhase)};
  params.iterations = 7;

  // Beat wave and flash.
  if (a.beat && !a.silence && waveRadius > 0.9f) {
    waveRadius = 0.25f;
    wavePulse = std::min(a.beatPulse + 0.4f, 1.2f);
  }
  waveRadius = std::min(waveRadius + 1.1f * dt, 2.0f);
  wavePulse *= std::exp(-1.4f * dt);
  dropFlash *= std::exp(-2.0f * dt);

  // Colour and body rotation.
  hue = std::fmod(hue + 0.005f * dt * (a.level + 0.5f), 2.0f);
  colourBuildUp += (smoothBuildUp - colourBuildUp) * std::min(0.8f * dt, 1.0f);
  bulbYaw += (1.0f - 0.6f * smoothBuildUp) * (0.03f * a.level + 0.025f) * dt;
  bulbTilt = 0.25f * std::sin(0.03f * args.time);

  // Camera phase.
  phaseTime += dt;
  int wanted = phase;
  // Earlier branches win: a drop holds phase 4 for 4 seconds, then build-up, then calm. Otherwise
  // phases 1 and 2 alternate when their time is up; leaving 3 or 4 goes to 1 at once.
  if (secondsSinceDrop < 4.0f) {
    wanted = 4;
  } else if (smoothBuildUp > 0.35f) {
    wanted = 3;
  } else if (calmFactor > 0.6f) {
    wanted = 0;
  } else if (phase == 3 || phase == 4 || phaseTime > phaseDuration) {
    wanted = phase == 1 ? 2 : 1;
  }
  if (wanted != phase) {
    phase = wanted;
    phaseTime = 0.0f;
    phaseDuration = 16.0f + 12.0f * nextRandom();
  }
  const BulbCameraPhase& row = bulbCameraPhases[phase];

  // Camera angles.
  const float elevation = std::clamp(springStep(pitchSpring, row.pitch, 0.8f * row.rate, dt, 1.0f) + args.pitch,
                                     -1.35f, 1.35f);
  const float fovDegrees = springStep(fovSpring, row.fovDegrees, 0.8f * row.rate, dt, 1.0f);
  const float spin = springStep(spinSpring, row.spin, 0.8f, dt, 1.0f);
  orbitAngle += spin * dt;
  const float azimuth = orbitAngle + args.yaw;
  const Vec3 dir{std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
                 std::cos(elevation) * std::sin(azimuth)};

  // Surface probe along the camera's direction, twice a second.
  secondsSinceProbe += dt;
  if (secondsSinceProbe > 0.5f) {
    secondsSinceProbe = 0.0f;
    probeSurface(dir);
  }

  // Distance, kept at least 0.12 world units above the skin.
  const float zoom = std::max(args.zoom, 0.2f);
  // In phase 3 the row's distance is a height: build-up 0.9 at zoom 1 gives 0.5 * 0.35 = 0.175
  // above ground.
  const float wantedDistance = phase == 3 ? (1.4f - smoothBuildUp) * row.distance / zoom + ground : row.distance / zoom;
  float distance = springStep(distanceSpring, wantedDistance, row.rate, dt, 1.0f);
  // Pushes the camera out by the shortfall plus 0.02, so a clearance of 0.05 moves it 0.09. Inside
  // the body the estimate is 0 and each round adds 0.14. Writing the spring's value makes the next
  // frame continue from the corrected distance.
  for (int i = 0; i < 6; ++i) {
    const float clearance = mandelbulbDistance(toBulbPoint(dir * distance), params) * kWorldScale;
    if (clearance >= 0.12f) break;
    distance += 0.12f - clearance + 0.02f;
    distanceSpring.value = distance;
  }
  cameraDistance = distance;

  // Camera frame in world space.
  const Vec3 P = dir * distance;
  cameraPosition = P;
  // This point lies sideways of dir, at a right angle to it, so the camera looks past the centre
  // while skimming.
  const Vec3 lookTarget = phase == 3 ? Vec3{-dir.z * 0.6f, 0.0f, dir.x * 0.6f} : Vec3{};
  const Vec3 forward = normalizeOr001(lookTarget - P);
  const Vec3 right = normalizeOr001(cross(forward, Vec3{0.0f, 1.0f, 0.0f}));
  const Vec3 up = cross(right, forward);
  const Vec3 light = normalizeOr001(Vec3{-dir.z - 0.3f * dir.x, 0.9f, dir.x - 0.3f * dir.z});

  // Target size and uniforms.
  wantedWidth = std::max(roundHalfAway(0.6f * static_cast<float>(args.width)), 1);
  wantedHeight = std::max(roundHalfAway(0.6f * static_cast<float>(args.height)), 1);
  // Turns degrees into half the angle in radians: 48 gives the tangent of 24 degrees, about 0.445.
  const float tangent = std::tan(fovDegrees * kBulbPi / 360.0f);
  const Vec3 eye = toBulbPoint(P);
  const Vec3 r = rotateYawPitch(right), u = rotateYawPitch(up), f = rotateYawPitch(forward),
             l = rotateYawPitch(light);
  uniforms[0] = {eye.x, eye.y, eye.z, tangent};
  uniforms[1] = {r.x, r.y, r.z, 2.0f * tangent / static_cast<float>(wantedHeight)};
  uniforms[2] = {u.x, u.y, u.z, 96.0f};
  uniforms[3] = {f.x, f.y, f.z, 8.0f};
  uniforms[4] = {params.power, params.juliaMix, hue, colourBuildUp};
  uniforms[5] = {params.juliaC.x, params.juliaC.y, params.juliaC.z, 1.0f};
  uniforms[6] = {l.x, l.y, l.z, 1.0f};
  uniforms[7] = {waveRadius, wavePulse, 1.5f * std::max(a.high - 0.35f, 0.0f), dropFlash};
}

// [SECTION] Target and draw

bool Mandelbulb::init() {
  std::optional<GlProgram> built = buildProgram("shaders/fullscreen.vert", "shaders/mandelbulb.frag");
  if (!built) return false;
  program = std::move(*built);
  return true;
}

void Mandelbulb::ensureTarget(int width, int height) {
  if (!resizeRenderTarget(target, framebuffer, GL_R11F_G11F_B10F, targetWidth, targetHeight, width, height))
    logError("Mandelbulb-Framebuffer {}x{} unvollständig", width, height);
}

void Mandelbulb::update(const MandelbulbArgs& args) {
  // Runs before the program test, so the state advances even when nothing can be drawn, and it
  // sets the wanted size used below.
  advance(args);
  if (!program) return;
  ensureTarget(wantedWidth, wantedHeight);
  const GLuint p = program.get();
  for (int i = 0; i < 8; ++i) glProgramUniform4fv(p, uniformLocation(p, i), 1, uniforms[static_cast<std::size_t>(i)].data());
  glDisable(GL_BLEND);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
  glViewport(0, 0, targetWidth, targetHeight);
  glUseProgram(p);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Linear filtering stretches the smaller picture over the scene; binding GL_FRAMEBUFFER
  // afterwards returns both read and draw to the scene.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.get());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, args.sceneFramebuffer);
  glBlitFramebuffer(0, 0, targetWidth, targetHeight, 0, 0, args.width, args.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, args.sceneFramebuffer);
  glViewport(0, 0, args.width, args.height);
}

}  // namespace quor
