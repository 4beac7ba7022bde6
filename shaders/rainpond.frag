// Regenteich: a ray from the camera meets the water plane y = -1.2. The
// ripples are ring waves of up to 22 drops with their analytic gradient; the
// surface mirrors a night sky with the moon, and the cover lies on the floor.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec4 uCamera;      // xyz eye, w focal length
layout(location = 1) uniform vec4 uLook;        // xyz forward (unnormalised), w wave height
layout(location = 2) uniform vec4 uDrops[22];   // x, z, start time, strength (0 = free)
layout(location = 3) uniform vec4 uCoverFrame;  // xy the cover's x axis on the water

const float WATER_Y = -1.2;
const vec3 MOON = vec3(0.2596, 0.5711, -0.7788);  // normalize(0.25, 0.55, -0.8)

vec3 sky(vec3 d) {
  vec3 c = mix(vec3(0.006, 0.008, 0.022), palette(0.8) * 0.42, pow(clamp(0.5 + 0.5 * d.y, 0.0, 1.0), 0.75));
  float m = max(dot(d, MOON), 0.0);
  c += vec3(1.0, 0.97, 0.9) * 4.0 * pow(m, 140.0) + palette(0.6) * 0.22 * pow(m, 8.0);
  if (d.y > 0.0) {
    vec2 g = vec2(atan(d.z, d.x) / TAU + 0.5, d.y) * 60.0;
    vec2 cell = floor(g);
    float h = hash21(cell);
    if (h > 0.985) {
      vec2 at = vec2(hash21(cell + 7.0), hash21(cell + 13.0)) * 0.6 + 0.2;
      float dist = length(fract(g) - at);
      float twinkle = 0.6 + 0.4 * sin(uTime.x * (2.0 + 3.0 * h) + 40.0 * hash21(cell + 3.0));
      c += vec3(0.85, 0.9, 1.0) * exp(-40.0 * dist * dist) * twinkle * 0.6;
    }
  }
  return c;
}

void main() {
  vec2 ndc = 2.0 * vUv - 1.0;
  float aspect = uResolution.x * uResolution.w;
  vec3 fwd = normalize(uLook.xyz);
  vec3 right = normalize(cross(fwd, vec3(0.0, 1.0, 0.0)));
  vec3 up = cross(right, fwd);
  vec3 dir = normalize(fwd * uCamera.w + right * ndc.x * aspect + up * ndc.y);
  vec3 eye = uCamera.xyz;

  if (dir.y >= -1e-4) {
    oColor = vec4(dither(sky(dir) * 0.6), 1.0);
    return;
  }
  float t = (WATER_Y - eye.y) / dir.y;
  vec3 hit = eye + dir * t;
  vec2 p = hit.xz;

  float height = 0.0;
  vec2 grad = vec2(0.0);
  for (int i = 0; i < 22; ++i) {
    vec4 drop = uDrops[i];
    float age = uTime.x - drop.z;
    if (drop.w <= 0.0 || age < 0.0 || age > 4.2) continue;
    vec2 q = p - drop.xy;
    float d = max(length(q), 1e-4);
    float w = d - 2.6 * age;
    float env = exp(-1.15 * abs(w)) * exp(-0.85 * age) * exp(-0.055 * d) * drop.w;
    float s = sin(5.2 * w), co = cos(5.2 * w);
    height += s * env;
    float dd = 5.2 * co * env + s * env * (-1.15 * sign(w) - 0.055);
    grad += dd * q / d;
  }
  height *= uLook.w;
  grad *= uLook.w;
  // A gentle swell from the gradient of value noise.
  vec2 sp = 0.35 * p + vec2(0.05, -0.04) * uTime.x;
  const float e = 0.05;
  grad += 0.15 * 0.35 * vec2(valueNoise(sp + vec2(e, 0.0)) - valueNoise(sp - vec2(e, 0.0)),
                             valueNoise(sp + vec2(0.0, e)) - valueNoise(sp - vec2(0.0, e))) / (2.0 * e);
  float ripple = clamp(2.0 * abs(height), 0.0, 1.0);

  vec3 n = normalize(vec3(-grad.x, 1.0, -grad.y));
  vec3 v = -dir;
  float mirror = 0.06 + 0.94 * pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 4.0);
  vec3 r = reflect(dir, n);
  r.y = abs(r.y);

  vec3 water = palette(0.1) * 0.09;
  if (uCoverInfo.x > 0.001) {
    vec2 axisX = uCoverFrame.xy;
    vec2 axisZ = vec2(axisX.y, -axisX.x);
    vec2 centre = 2.5 * axisZ;
    vec2 q = p + 0.06 * n.xz - centre;
    vec2 uv = vec2(dot(q, axisX), dot(q, axisZ)) / 15.0 + 0.5;
    float mask = smoothstep(0.0, 0.08, uv.x) * smoothstep(0.0, 0.08, 1.0 - uv.x) *
                 smoothstep(0.0, 0.08, uv.y) * smoothstep(0.0, 0.08, 1.0 - uv.y);
    vec3 cover = coverAt(coverFit(uv, 1.0), 1.0);
    water = mix(water, cover * 0.85 + water * 0.35, 0.85 * uCoverInfo.x * mask);
  }

  vec3 surface = mix(water, sky(normalize(r)), mirror);
  surface += vec3(1.0, 0.96, 0.9) * 1.4 * pow(max(dot(normalize(r), MOON), 0.0), 240.0);
  surface += palette(0.35 + 0.4 * ripple) * ripple * (0.25 + 0.35 * uTime.z + 0.6 * uFx.x);

  float fade = smoothstep(1.0, 0.55, length(hit.xz) / 17.0);
  vec3 colour = mix(sky(dir) * 0.6, surface * exp(-0.025 * t), fade);
  oColor = vec4(dither(colour), 1.0);
}
