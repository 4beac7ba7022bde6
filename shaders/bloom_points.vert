// Lichtblüte: soft round points, the 377 seeds of the heart (uFwd.w = 0) or
// 4,000 stateless pollen grains (uFwd.w = 1): even ids drift up around the
// flower, odd ids fly out from the last impact.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;    // xyz eye, w pixel scale (height / 900)
layout(location = 2) uniform vec4 uPts;    // openness, bass, heart glow, size
layout(location = 3) uniform vec4 uBurst;  // seconds since the impact, time, rotation
layout(location = 4) uniform vec4 uFwd;    // xyz forward, w 0 seeds / 1 pollen

out vec2 vCorner;
out vec3 vColor;

const float GOLDEN = 2.39996323;

void main() {
  int c = gl_VertexID % 6;
  vec2 corner = vec2((c == 1 || c == 2 || c == 4) ? 1.0 : -1.0, (c == 2 || c == 4 || c == 5) ? 1.0 : -1.0);
  vCorner = corner;
  float id = float(gl_InstanceID);
  float size = uPts.w, time = uBurst.y;
  vec3 pos;
  vec3 colour;
  float px;
  if (uFwd.w < 0.5) {
    float ring = sqrt((id + 0.5) / 377.0);
    float theta = id * GOLDEN + uBurst.z;
    float radius = ring * 0.62 * size * mix(0.5, 1.0, uPts.x);
    pos = vec3(cos(theta) * radius, 0.1 * size + 0.18 * size * (1.0 - ring), sin(theta) * radius);
    px = (2.0 + 2.5 * uPts.y) * 10.0;
    colour = mix(vec3(1.0, 0.9, 0.6), vec3(1.0, 0.55, 0.2), ring) * (0.35 + 0.6 * uPts.z);
  } else {
    float azimuth = TAU * hash11(1.37 * id + 0.11);
    vec3 out2 = vec3(cos(azimuth), 0.0, sin(azimuth));
    float seed, light;
    if (gl_InstanceID % 2 == 0) {
      seed = 0.5 * hash11(0.917 * id + 4.0);
      float age = fract(time / 20.0 + 2.0 * seed) * 20.0;
      float radius = sqrt(hash11(2.71 * id + 0.3)) * 5.5 * size;
      vec3 wander = vec3(sin(0.3 * age + 10.0 * seed), 0.0, cos(0.27 * age + 7.0 * seed)) * 0.4;
      pos = out2 * radius + vec3(0.0, 0.35 * age, 0.0) + wander;
      light = 0.25 * smoothstep(0.0, 2.0, age) * (1.0 - smoothstep(14.0, 20.0, age));
    } else {
      seed = 0.5 + 0.5 * hash11(0.613 * id + 9.0);
      float age = uBurst.x;
      float u = 0.25 + 0.75 * hash11(3.33 * id + 1.7);
      vec3 dir = vec3(sqrt(1.0 - u * u) * out2.x, u, sqrt(1.0 - u * u) * out2.z);
      float speed = (2.5 + 6.0 * seed) * size;
      float flown = speed * (1.0 - exp(-1.3 * age)) / 1.3;
      vec3 drift = vec3(sin(0.7 * age + 30.0 * seed), -0.06 * age * age, cos(0.6 * age + 20.0 * seed)) * 0.2 *
                   min(age, 4.0);
      pos = dir * flown + drift + vec3(0.0, 0.6 * size, 0.0);
      light = (age >= 0.0 && age < 14.0) ? 1.4 * exp(-0.35 * age) : 0.0;
    }
    px = (1.2 + 2.0 * fract(13.0 * seed)) * 12.0;
    colour = mix(vec3(1.0, 0.85, 0.5), vec3(1.0, 0.6, 0.8), fract(7.0 * seed)) * light;
    if (light <= 0.0) {
      vColor = vec3(0.0);
      gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
      return;
    }
  }
  pos = pos * uPts.w - vec3(0.0, 1.2, 0.0);
  vColor = colour;
  float depth = dot(pos - uEye.xyz, uFwd.xyz);
  float diameter = px * uEye.w / max(0.5, depth) + 1.0;
  vec4 clip = uViewProj * vec4(pos, 1.0);
  clip.xy += corner * diameter * uResolution.zw * clip.w;
  gl_Position = clip;
}
