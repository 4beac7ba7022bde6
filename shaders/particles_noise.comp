// "Rauschkugel": a sphere whose skin is pushed out by a force field of
// gradient noise; a new cover is laid out on a plane and released again.

layout(binding = 3) uniform sampler2D uCover;

vec3 fibonacciDir(uint i, uint n) {
  float y = 1.0 - 2.0 * (float(i) + 0.5) / float(max(n, 1u));
  float r = sqrt(max(1.0 - y * y, 0.0));
  float phi = float(i) * 2.39996323;
  return vec3(cos(phi) * r, y, sin(phi) * r);
}

vec3 latticeGradient(ivec3 cell) {
  uvec3 c = uvec3(cell + 4096);
  uint hsh = pcg(c.x ^ pcg(c.y ^ pcg(c.z)));
  vec3 g = vec3(float(hsh & 255u), float((hsh >> 8u) & 255u), float((hsh >> 16u) & 255u)) / 127.5 - 1.0;
  return normalize(g + 1e-6);
}

float gradientNoise(vec3 p) {
  ivec3 i = ivec3(floor(p));
  vec3 f = fract(p);
  vec3 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  float n000 = dot(latticeGradient(i), f);
  float n100 = dot(latticeGradient(i + ivec3(1, 0, 0)), f - vec3(1, 0, 0));
  float n010 = dot(latticeGradient(i + ivec3(0, 1, 0)), f - vec3(0, 1, 0));
  float n110 = dot(latticeGradient(i + ivec3(1, 1, 0)), f - vec3(1, 1, 0));
  float n001 = dot(latticeGradient(i + ivec3(0, 0, 1)), f - vec3(0, 0, 1));
  float n101 = dot(latticeGradient(i + ivec3(1, 0, 1)), f - vec3(1, 0, 1));
  float n011 = dot(latticeGradient(i + ivec3(0, 1, 1)), f - vec3(0, 1, 1));
  float n111 = dot(latticeGradient(i + ivec3(1, 1, 1)), f - vec3(1, 1, 1));
  float x00 = mix(n000, n100, u.x), x10 = mix(n010, n110, u.x);
  float x01 = mix(n001, n101, u.x), x11 = mix(n011, n111, u.x);
  return 2.0 * mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z);
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  uint n = uint(uSimCounts.x);
  if (i >= n) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  float amplitude = uSimParams.x;
  float frequency = uSimParams.y;
  float tremble = uSimParams.z;
  float ft = uSimParams.w;
  float drift = uSimParams2.y;
  float coverTime = uSimParams2.w;

  bool skin = particleHash(i, 201u) < 0.85;
  float layer = skin ? 1.0 - 0.025 * particleHash(i, 202u) : 0.25 + 0.65 * pow(particleHash(i, 203u), 0.6);
  vec3 dir = fibonacciDir(i, n);
  vec3 q = dir * frequency;
  float field = 0.62 * gradientNoise(q + vec3(0.0, 0.0, ft)) +
                0.27 * gradientNoise(2.03 * q + vec3(-0.7 * ft, 5.2, 1.3)) +
                0.11 * gradientNoise(4.11 * q + vec3(9.1, 1.3 * ft, -3.7));
  float radius = uSimParams2.x * layer * (1.0 + amplitude * field);
  vec3 target = dir * max(radius, 0.05) + randomSphere() * tremble * (0.5 + random01());
  float onCover = 0.0;
  vec2 uv = vec2(0.5);
  if (coverTime >= 0.0) {
    vec3 plane = coverPlanePoint(i, n, uBurst[0], uv);
    float fromCentre = 1.4 * length((uv - 0.5) * vec2(uBurst[0].w, 1.0));
    float release = 2.6 + 1.2 * (0.65 * fromCentre + 0.35 * particleHash(i, 207u));
    onCover = 1.0 - smoothstep(release, release + 0.5, coverTime);
    target = mix(target, plane, onCover);
  }

  vec3 pos = p.pos.xyz;
  vec3 v = p.vel.xyz;
  if (uSimCounts.z != 0 || any(isnan(pos)) || any(isnan(v)) || any(isinf(pos)) || dot(pos, pos) > 400.0) {
    pos = 0.02 * dir;
    v = vec3(0.0);
  }
  float k = 26.0 + 14.0 * particleHash(i, 204u);
  v += (k * (target - pos) - 6.5 * v) * h;
  v += dir * uSim.z * (0.5 + particleHash(i, 205u));
  pos += v * h;

  float height = clamp(0.5 * field + 0.5, 0.0, 1.0);
  vec3 colour = palette(fract(0.15 + 0.75 * height + drift));
  float bright = skin ? 0.55 + 2.2 * smoothstep(0.55, 0.95, height) + 0.6 * amplitude : 0.25;
  if (random01() < uSimParams2.z) {
    colour = mix(colour, vec3(1.0), 0.6);
    bright *= 4.0;
  }
  bright *= 1.0 + 0.6 * smoothstep(0.6, 2.5, length(v));
  colour *= bright;
  if (onCover > 0.0) {
    vec3 cover = textureLod(uCover, uv, uBurst[1].x).rgb * uBurst[1].y;
    colour = mix(colour, cover, onCover);
  }
  p.pos = vec4(pos, 1.0);
  p.vel = vec4(v, 1.0);
  p.color = vec4(colour, skin ? 1.0 + 0.5 * particleHash(i, 206u) : 1.6);
  particles[i] = p;
}
