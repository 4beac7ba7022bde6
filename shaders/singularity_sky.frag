// Singularität: the background behind the lens - stars, faint dust, a
// nebula and a tilted galactic band - along the camera's rays.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec4 uEye;    // xyz eye, w tangent of the half field of view
layout(location = 1) uniform vec4 uRight;
layout(location = 2) uniform vec4 uUp;
layout(location = 3) uniform vec4 uFwd;
layout(location = 4) uniform vec4 uSky;    // x brightness, y palette share

float vnoise3(vec3 p) {
  vec3 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float m = dot(i, vec3(1.0, 57.0, 113.0));
  float v = mix(mix(mix(hash11(m), hash11(m + 1.0), f.x), mix(hash11(m + 57.0), hash11(m + 58.0), f.x), f.y),
                mix(mix(hash11(m + 113.0), hash11(m + 114.0), f.x), mix(hash11(m + 170.0), hash11(m + 171.0), f.x), f.y),
                f.z);
  return 2.0 * v - 1.0;
}

float h3(vec3 p) { return fract(sin(dot(p, vec3(127.1, 311.7, 74.7))) * 43758.5453); }

void main() {
  vec2 ndc = 2.0 * vUv - 1.0;
  float aspect = uResolution.x * uResolution.w;
  vec3 d = normalize(uFwd.xyz + uRight.xyz * ndc.x * uEye.w * aspect + uUp.xyz * ndc.y * uEye.w);

  vec3 g = 140.0 * d;
  vec3 cell = floor(g);
  float star = 0.0;
  if (h3(cell) >= 0.985) {
    vec3 at = cell + 0.5 + (vec3(h3(cell + 1.0), h3(cell + 2.0), h3(cell + 3.0)) - 0.5) * 0.7;
    float dist = length(g - at);
    float b = h3(cell + 4.0);
    star = exp(-14.0 * dist * dist) * b * b * b * 0.55;
  }
  vec3 g2 = 320.0 * d;
  vec3 cell2 = floor(g2);
  float dust = 0.0;
  if (h3(cell2 + 9.0) >= 0.993) dust = smoothstep(0.35, 0.0, length(g2 - cell2 - 0.5)) * 0.15;

  float n = 0.6 * vnoise3(2.1 * d) + 0.4 * vnoise3(5.3 * d + 3.0);
  float cloud = 0.035 * smoothstep(0.05, 0.9, n);
  float across = 3.2 * dot(d, normalize(vec3(0.25, 1.0, 0.35)));
  float band = 0.03 * exp(-across * across);
  vec3 gas = mix(vec3(0.16, 0.12, 0.45), vec3(0.08, 0.2, 0.5), smoothstep(-0.4, 0.6, n));
  gas = mix(gas, 0.6 * palette(0.35 + 0.2 * n), 0.5 * uSky.y);
  vec3 colour = gas * (cloud + band * (0.6 + 0.4 * n)) + vec3(0.8, 0.86, 1.0) * (star + dust);
  oColor = vec4(colour * uSky.x, 1.0);
}
