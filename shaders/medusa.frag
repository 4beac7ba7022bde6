// Medusa: the sea around the camera - deep blue-green below, light shafts
// that fan out from above without a seam, and caustics on the surface.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec4 uEye;    // xyz eye, w tangent of the half field of view
layout(location = 1) uniform vec4 uRight;
layout(location = 2) uniform vec4 uUp;
layout(location = 3) uniform vec4 uFwd;
layout(location = 4) uniform vec4 uWater;  // light, flash, palette tint, time

float vnoise3(vec3 p) {
  vec3 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float n = dot(i, vec3(1.0, 57.0, 113.0));
  return mix(mix(mix(hash11(n), hash11(n + 1.0), f.x), mix(hash11(n + 57.0), hash11(n + 58.0), f.x), f.y),
             mix(mix(hash11(n + 113.0), hash11(n + 114.0), f.x), mix(hash11(n + 170.0), hash11(n + 171.0), f.x), f.y),
             f.z);
}

float fbm3(vec3 p) {
  float sum = 0.0, amp = 0.5;
  for (int i = 0; i < 4; ++i) {
    sum += (vnoise3(p) * 2.0 - 1.0) * amp;
    amp *= 0.5;
    p = p * 2.03 + vec3(17.1, 3.7, 9.2);
  }
  return sum;
}

void main() {
  vec2 ndc = 2.0 * vUv - 1.0;
  float aspect = uResolution.x * uResolution.w;
  vec3 dir = normalize(uFwd.xyz + uRight.xyz * ndc.x * uEye.w * aspect + uUp.xyz * ndc.y * uEye.w);
  float u = dir.y;
  float t = uWater.w, light = uWater.x, flash = uWater.y;
  vec3 deep = vec3(0.0, 0.012, 0.03), mid = vec3(0.0, 0.09, 0.14), shallow = vec3(0.12, 0.42, 0.52);
  vec3 tint = mix(vec3(1.0), palette(0.55) * 1.4, uWater.z);
  vec3 colour = mix(deep, mid * tint, smoothstep(-0.6, 0.35, u));
  colour = mix(colour, shallow * tint, smoothstep(0.35, 0.95, u) * 0.8);
  // Shafts sampled on a circle of directions: no seam, and they stay put when the camera turns.
  float fan = fbm3(vec3(normalize(dir.xz + 1e-5) * 2.2, 0.04 * t)) * 0.5 + 0.5;
  float shafts = fan * fan * fan * smoothstep(-0.15, 0.85, u) * (1.0 - 0.4 * smoothstep(0.92, 1.0, u));
  colour += shallow * tint * shafts * 0.55 * light;
  vec2 s = dir.xz / max(u, 0.05) * 1.5;
  float k = abs(fbm3(vec3(2.0 * s, 0.25 * t)) * 1.6);
  k = pow(max(1.0 - k, 0.0), 6.0) * smoothstep(0.55, 0.95, u);
  colour += vec3(0.6, 0.95, 1.0) * k * 0.35 * light;
  colour *= light;
  colour += mid * flash * 0.6;
  oColor = vec4(dither(colour), 1.0);
}
