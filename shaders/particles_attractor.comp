// "Attraktor": strange attractors (Lorenz, Thomas, Aizawa) integrated with
// fourth-order Runge-Kutta. A dying particle is reborn next to a random other
// one, read from the state before this step on both paths (compute: the
// store's snapshot at binding 2; transform feedback: the source buffer).

#ifdef QUOR_COMPUTE
layout(std430, binding = 2) readonly buffer ParticleSnapshot {
  Particle previousState[];
};
Particle previousParticle(uint j) { return previousState[j]; }
#else
Particle previousParticle(uint j) { return particles[j]; }
#endif

vec3 attractorField(int kind, vec3 p, float m) {
  if (kind == 0) {
    const float sigma = 10.0, beta = 8.0 / 3.0;
    float rho = 28.0 + 9.0 * m;
    return vec3(sigma * (p.y - p.x), p.x * (rho - p.z) - p.y, p.x * p.y - beta * p.z);
  }
  if (kind == 1) {
    float b = 0.208186 - 0.04 * m;
    return vec3(sin(p.y) - b * p.x, sin(p.z) - b * p.y, sin(p.x) - b * p.z);
  }
  const float a = 0.95, b = 0.7, d = 3.5, e = 0.25, f = 0.1;
  float c = 0.6 + 0.08 * m;
  return vec3((p.z - b) * p.x - d * p.y, d * p.x + (p.z - b) * p.y,
              c + a * p.z - p.z * p.z * p.z / 3.0 - (p.x * p.x + p.y * p.y) * (1.0 + e * p.z) +
                  f * p.z * p.x * p.x * p.x);
}

// Display coordinates have y up; Lorenz and Aizawa have z up.
vec3 swapAxes(int kind, vec3 p) { return kind == 1 ? p : p.xzy; }

bool invalid(vec3 p) { return any(isnan(p)) || any(isinf(p)) || dot(p, p) > 9.0; }

void main() {
  uint i = gl_GlobalInvocationID.x;
  uint n = uint(uSimCounts.x);
  if (i >= n) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  bool restart = uSimCounts.z != 0;
  int kind = clamp(uSimCounts.y, 0, 2);
  float m = uSimParams.w;

  vec3 centre = kind == 0 ? vec3(0.0, 0.0, 26.0) : (kind == 1 ? vec3(0.0) : vec3(0.0, 0.0, 0.75));
  float scale = kind == 0 ? 24.0 : (kind == 1 ? 4.2 : 1.35);
  float timeScale = kind == 0 ? 0.32 : (kind == 1 ? 2.6 : 0.85);
  float maxStep = kind == 0 ? 0.006 : (kind == 1 ? 0.08 : 0.02);

  vec3 pos = p.pos.xyz;
  float life = p.pos.w;
  bool bad = invalid(pos);
  if (restart || bad || life <= 0.0) {
    float span = 3.0 + 7.0 * random01();
    vec3 cube = vec3(random01(), random01(), random01()) * 2.0 - 1.0;
    if (restart || bad) {
      pos = cube;
    } else {
      uint j = min(uint(random01() * float(n)), n - 1u);
      vec3 other = previousParticle(j).pos.xyz;
      vec3 jitter = (vec3(random01(), random01(), random01()) - 0.5) * 0.02;
      pos = invalid(other) ? cube : other + jitter;
    }
    life = restart ? span * random01() : span;
    p.vel.w = span;
  }

  vec3 old = pos;
  vec3 raw = centre + swapAxes(kind, pos) * scale;
  float H = h * timeScale * uSimParams.x;
  int steps = int(clamp(ceil(H / maxStep), 1.0, 8.0));
  float dtSub = H / float(steps);
  for (int s = 0; s < steps; ++s) {
    vec3 k1 = attractorField(kind, raw, m);
    vec3 k2 = attractorField(kind, raw + 0.5 * dtSub * k1, m);
    vec3 k3 = attractorField(kind, raw + 0.5 * dtSub * k2, m);
    vec3 k4 = attractorField(kind, raw + dtSub * k3, m);
    raw += dtSub / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
  }
  pos = swapAxes(kind, (raw - centre) / scale);
  vec3 v = h > 0.0 ? (pos - old) / h : vec3(0.0);
  life -= h;
  if (invalid(pos)) {
    // Reset at once; the next step starts it anew in the cube.
    pos = vec3(random01(), random01(), random01()) * 2.0 - 1.0;
    v = vec3(0.0);
  }

  float band = clamp(0.5 * pos.y + 0.5, 0.0, 1.0);
  float s = spectrumAt(band);
  float speed = length(v) / max(uSimParams.x, 0.2);
  vec3 hue = palette(0.7 * clamp(0.45 * speed, 0.0, 1.0) + 0.3 * band);
  float age = p.vel.w - life;
  float fade = smoothstep(0.0, 0.8, age) * smoothstep(0.0, 0.6, life);
  float bright = (0.22 + 1.3 * s * s + 0.45 * uTime.w) * fade;
  float size = 1.0;
  if (particleHash(i, 9u) > 0.992) {
    bright *= 3.0;
    size = 2.4;
  }
  p.pos = vec4(pos, life);
  p.vel.xyz = v;
  p.color = vec4(hue * bright, size);
  particles[i] = p;
}
