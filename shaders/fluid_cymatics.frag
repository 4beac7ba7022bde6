// Kymatik: glowing heat in a plasma ramp, refracted by the shock rings like
// a wave on water.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec2 uTexel;   // one dye texel
layout(location = 1) uniform vec4 uRings[4];  // radius (picture heights), strength
layout(binding = 3) uniform sampler2D uDye;

vec3 plasma(float h) {
  vec3 c = mix(vec3(0.004, 0.008, 0.03), vec3(0.03, 0.08, 0.35), smoothstep(0.0, 0.25, h));
  c = mix(c, vec3(0.45, 0.08, 0.55), smoothstep(0.2, 0.6, h));
  c = mix(c, vec3(1.0, 0.38, 0.05), smoothstep(0.5, 1.1, h));
  return mix(c, vec3(1.0, 0.9, 0.7), smoothstep(1.1, 2.0, h));
}

float heatAt(vec2 uv) { return 1.7 * (1.0 - exp(-1.1 * texture(uDye, uv).r)); }

void main() {
  float aspect = uResolution.x * uResolution.w;
  vec2 p = viewInverse2D((vUv - 0.5) * vec2(aspect, 1.0));
  float r = length(p);
  vec2 radial = r > 1e-5 ? p / r : vec2(0.0);
  float shift = 0.0, front = 0.0;
  for (int k = 0; k < 4; ++k) {
    float x = (r - uRings[k].x) * 38.0;
    float profile = exp(-x * x);
    shift += -x * profile * uRings[k].y * 0.012;
    front += profile * uRings[k].y;
  }
  vec2 uv = 0.5 + (p + radial * shift) / vec2(aspect, 1.0);
  float h = heatAt(uv);
  float l = heatAt(uv - vec2(uTexel.x, 0.0)), rr = heatAt(uv + vec2(uTexel.x, 0.0));
  float b = heatAt(uv - vec2(0.0, uTexel.y)), t = heatAt(uv + vec2(0.0, uTexel.y));
  vec3 n = normalize(vec3(l - rr, b - t, 0.08));
  float light = 0.8 + 0.4 * dot(n, normalize(vec3(-0.5, 0.6, 0.6)));
  vec3 colour = plasma(h) * light + vec3(1.0, 0.55, 0.2) * 0.35 * front;
  oColor = vec4(max(colour, 0.0), 1.0);
}
