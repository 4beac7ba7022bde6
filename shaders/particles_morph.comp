// "Metamorphose": every particle knows its place on each shape from its index
// (0 sphere, 1 knot, 2 helix, 3 galaxy, 4 waves, 5 bloom, 6 the cover) and
// springs from shape A to shape B in a wave while the blend runs.

layout(binding = 3) uniform sampler2D uCover;

const float kGoldenAngle = 2.39996323;

vec3 fibonacciDir(uint i, uint n) {
  float y = 1.0 - 2.0 * (float(i) + 0.5) / float(max(n, 1u));
  float r = sqrt(max(1.0 - y * y, 0.0));
  float phi = float(i) * kGoldenAngle;
  return vec3(cos(phi) * r, y, sin(phi) * r);
}

vec3 knotCurve(float u) {
  return vec3((2.0 + cos(3.0 * u)) * cos(2.0 * u), (2.0 + cos(3.0 * u)) * sin(2.0 * u), sin(3.0 * u)) * 0.34;
}

// The point of particle i on a shape, its band and its spectrum value; uv is
// the picture position on the cover plane.
vec3 shapePoint(int shape, uint i, uint n, float t, out float band, out float s, out vec2 uv) {
  float h1 = particleHash(i, 101u);
  float h2 = particleHash(i, 102u);
  float h3 = particleHash(i, 103u);
  uv = vec2(0.5);
  if (shape == 0) {
    vec3 d = fibonacciDir(i, n);
    band = abs(d.y);
    s = spectrumAt(band);
    return d * (0.72 + 0.42 * pow(s, 1.3) + 0.015 * (h1 - 0.5));
  }
  if (shape == 1) {
    band = h1;
    s = spectrumAt(band);
    float u = TAU * h1;
    vec3 c = knotCurve(u);
    vec3 tangent = normalize(knotCurve(u + 0.001) - knotCurve(u - 0.001));
    vec3 side = normalize(cross(tangent, vec3(0.0, 0.0, 1.0)) + 1e-5);
    vec3 up = cross(tangent, side);
    float v = TAU * h2;
    return c + (cos(v) * side + sin(v) * up) * (0.08 + 0.09 * s) * sqrt(h3);
  }
  if (shape == 2) {
    band = h1;
    s = spectrumAt(band);
    vec3 jitter = (vec3(particleHash(i, 104u), particleHash(i, 105u), particleHash(i, 106u)) - 0.5) *
                  (0.05 + 0.08 * s);
    if (h2 < 0.22) {
      float rung = floor(h3 * 26.0);
      float y = -1.3 + 2.6 * (rung + 0.5) / 26.0;
      float a = 4.2 * y + 0.6 * t;
      vec3 strandA = vec3(cos(a) * 0.42, y, sin(a) * 0.42);
      return mix(strandA, vec3(-strandA.x, y, -strandA.z), h1) + jitter;
    }
    float y = -1.3 + 2.6 * h1;
    float a = 4.2 * y + 0.6 * t + (h3 < 0.5 ? 0.0 : PI);
    return vec3(cos(a) * 0.42, y, sin(a) * 0.42) + jitter;
  }
  if (shape == 3) {
    float radius = 1.25 * pow(h1, 0.7);
    band = radius / 1.25;
    s = spectrumAt(band);
    float arm = floor(h2 * 3.0);
    float a = arm * TAU / 3.0 + 3.2 * radius + 0.15 * t / (0.3 + radius) + (h3 - 0.5) * 0.6;
    float thick = 0.08 * (1.0 - 0.6 * radius) * (particleHash(i, 104u) - 0.5) * 2.0;
    return vec3(cos(a) * radius, thick, sin(a) * radius);
  }
  if (shape == 4) {
    vec2 xz = (vec2(h1, h2) * 2.0 - 1.0) * 1.3;
    float r = length(xz);
    band = clamp(r / 1.6, 0.0, 1.0);
    s = spectrumAt(band);
    float y = (0.08 + 0.35 * s) * cos(9.0 * r - 3.0 * t) * exp(-0.9 * r);
    return vec3(xz.x, y, xz.y) * 0.95;
  }
  if (shape == 5) {
    vec3 d = fibonacciDir(i, n);
    float phi = atan(d.z, d.x);
    float petals = abs(cos(2.5 * phi + 0.2 * t));
    band = petals;
    s = spectrumAt(band);
    float radius = 0.35 + 0.75 * petals * petals * (0.55 + 0.45 * sqrt(max(1.0 - d.y * d.y, 0.0))) * (0.8 + 0.4 * s);
    return d * radius * vec3(1.0, 0.7, 1.0);
  }
  vec3 q = coverPlanePoint(i, n, uBurst[0], uv);
  band = 1.0 - uv.y;
  s = spectrumAt(band);
  return q;
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  uint n = uint(uSimCounts.x);
  if (i >= n) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  float t = uSim.y;
  int shapeA = clamp(uSimCounts.y, 0, 6);
  int shapeB = clamp(int(uSimParams2.x + 0.5), 0, 6);
  float blend = uSimParams.x;
  float spring = uSimParams.y;
  float turbulence = uSimParams.z;
  float drift = uSimParams.w;

  float bandA, sA, bandB, sB;
  vec2 uvA, uvB;
  vec3 a = shapePoint(shapeA, i, n, t, bandA, sA, uvA);
  vec3 b = shapePoint(shapeB, i, n, t, bandB, sB, uvB);
  float wave = shapeA == 6 ? 0.9 * length(a.xy) : 0.4 * a.y + 0.5;
  float delay = 0.6 * clamp(wave + 0.25 * (particleHash(i, 110u) - 0.5), 0.0, 1.0);
  float m = smoothstep(delay, delay + 0.4, blend);
  vec3 target = mix(a, b, m);

  vec3 pos = p.pos.xyz;
  vec3 v = p.vel.xyz;
  if (uSimCounts.z != 0 || any(isnan(pos)) || any(isnan(v)) || any(isinf(pos)) || dot(pos, pos) > 400.0) {
    pos = randomSphere() * (2.0 + 2.0 * random01());
    v = vec3(0.0);
  }
  float k = (8.0 + 8.0 * particleHash(i, 111u)) * spring;
  v += (k * (target - pos) - 3.2 * v) * h;
  vec3 flow = vec3(sin(3.1 * pos.y + 0.9 * t), sin(2.7 * pos.z + 1.1 * t), sin(3.3 * pos.x + 0.7 * t)) +
              0.5 * vec3(sin(7.3 * pos.z - 1.7 * t), sin(6.9 * pos.x + 1.3 * t), sin(7.7 * pos.y - t));
  v += flow * turbulence * h;
  float len = length(pos);
  vec3 outward = len > 1e-5 ? pos / len : vec3(0.0, 1.0, 0.0);
  v += outward * uSim.z * (0.4 + particleHash(i, 112u));
  v += (outward * (0.6 + 0.8 * random01()) + 0.15 * randomSphere()) * uSim.w;
  pos += v * h;

  float speed = length(v);
  float band = mix(bandA, bandB, m);
  float s = mix(sA, sB, m);
  vec3 colour = palette(fract(0.8 * band + drift + 0.1 * particleHash(i, 113u)));
  colour = mix(colour, vec3(1.0, 0.96, 0.9), 0.7 * smoothstep(0.6, 3.0, speed));
  float bright = (0.25 + 1.4 * s * s) * (1.0 + 0.5 * smoothstep(0.5, 2.5, speed));
  bool sparkle = particleHash(i, 114u) > 0.993;
  float size = 1.0 + 0.6 * particleHash(i, 115u);
  if (shapeA == 6 || shapeB == 6) {
    float weight = (shapeA == 6 ? 1.0 - m : 0.0) + (shapeB == 6 ? m : 0.0);
    vec2 uv = shapeA == 6 ? uvA : uvB;
    vec3 cover = textureLod(uCover, uv, uBurst[1].x).rgb * uBurst[1].y;
    sparkle = sparkle && weight < 0.5;
    colour = mix(colour * bright, cover, clamp(weight, 0.0, 1.0));
    bright = 1.0;
  }
  if (sparkle) {
    bright *= 3.0;
    size = 2.6;
  }
  p.pos = vec4(pos, 1.0);
  p.vel = vec4(v, 1.0);
  p.color = vec4(colour * bright, size);
  particles[i] = p;
}
