// Light streaks of the particle modes: six corners per particle
// spanning a capsule from the tail (position - velocity x uStreak) to the head.
// Six corners per particle in one plain draw; the particle comes from the
// store's texture buffer (three texels: position, velocity, colour).
layout(binding = 7) uniform samplerBuffer uParticles;

layout(location = 0) uniform int uProject;      // 0 2D mode units, 1 3D orbit
layout(location = 1) uniform float uStreak;     // seconds of velocity in the tail
layout(location = 2) uniform float uIntensity;
layout(location = 3) uniform float uExplode;    // attractor: burst apart offset
layout(location = 4) uniform float uExplodeRate;

out vec2 vLocal;      // along, across the segment in widths
out float vHalf;      // half length in widths
out vec3 vColor;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));

// Pixel offset from the centre; factor is the perspective scale (0: behind).
vec2 projectPoint(vec3 p, out float factor) {
  float H = uResolution.y;
  if (uProject == 0) {
    factor = 1.0;
    return viewApply2D(p.xy) * H;
  }
  float a = uExtra.w * 0.5 + uView.x;
  float ca = cos(a), sa = sin(a);
  p = vec3(p.x * ca + p.z * sa, p.y, -p.x * sa + p.z * ca);
  float tilt = 0.32 + 0.12 * sin(0.07 * uTime.x) + uView.y;
  float ct = cos(tilt), st = sin(tilt);
  p = vec3(p.x, p.y * ct - p.z * st, p.y * st + p.z * ct);
  float w = 2.8 + p.z;
  factor = w > 0.1 ? 2.4 / w : 0.0;
  return p.xy * factor * 0.42 * uView.z * H;
}

void main() {
  int particle = gl_VertexID / 6;
  vec2 corner = kCorners[gl_VertexID % 6];
  vec4 aPos = texelFetch(uParticles, 3 * particle);
  vec4 aVel = texelFetch(uParticles, 3 * particle + 1);
  vec4 aColor = texelFetch(uParticles, 3 * particle + 2);
  vLocal = vec2(0.0);
  vHalf = 0.0;
  vColor = vec3(0.0);
  if (aPos.w <= 0.0) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return;
  }
  vec3 pos = aPos.xyz;
  vec3 vel = aVel.xyz;
  if (uProject == 1) {
    vec3 hsh = hash31(0.731 * float(particle) + 3.0);
    vec3 d = normalize(2.0 * hsh - 1.0 + 1e-5) * (0.3 + 0.7 * hsh.z);
    pos += d * uExplode;
    vel += d * uExplodeRate;
  }
  float headFactor, tailFactor;
  vec2 head = projectPoint(pos, headFactor);
  vec2 tail = projectPoint(pos - vel * uStreak, tailFactor);
  if (headFactor <= 0.0 || tailFactor <= 0.0) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return;
  }
  float width = aColor.w * (uResolution.y / 1080.0) * headFactor;
  float energy = 1.0;
  if (width < 0.8) {
    energy = width * width / 0.64;
    width = 0.8;
  }
  vec2 seg = head - tail;
  float len = length(seg);
  vec2 dir = len > 1e-4 ? seg / len : vec2(1.0, 0.0);
  vec2 nrm = vec2(-dir.y, dir.x);
  float halfLen = 0.5 * len;
  energy *= width / (width + 0.8 * halfLen);
  vec2 mid = 0.5 * (head + tail);
  float along = corner.x * (halfLen + 1.5 * width);
  float across = corner.y * 1.5 * width;
  vec2 pixel = 0.5 * uResolution.xy + mid + dir * along + nrm * across;
  vLocal = vec2(along, across) / width;
  vHalf = halfLen / width;
  vColor = aColor.rgb * energy * uIntensity;
  gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}
