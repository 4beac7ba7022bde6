// Medusa: stateless marine snow drifting down through a box around the
// origin; a drop's light wave is a shell that grows outward through it.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;   // xyz eye, w pixel scale
layout(location = 2) uniform vec4 uFwd;   // xyz forward, w time
layout(location = 3) uniform vec4 uSnow;  // wave strength, wave radius, brightness

out vec2 vCorner;
out float vLight;

void main() {
  float id = float(gl_InstanceID);
  const vec3 box = vec3(36.0, 24.0, 36.0);
  vec3 base = (hash31(1.731 * id + 0.37) - 0.5) * box;
  float s = hash11(0.917 * id + 11.3);
  s *= s;
  float t = uFwd.w;
  vec3 p = base + vec3(sin(0.13 * t + 40.0 * s) * 0.4, -t * (0.06 + 0.08 * s), cos(0.11 * t + 30.0 * s) * 0.4);
  p = mod(p + box / 2.0, box) - box / 2.0;
  int c = gl_VertexID % 6;
  vec2 corner = vec2((c == 1 || c == 2 || c == 4) ? 1.0 : -1.0, (c == 2 || c == 4 || c == 5) ? 1.0 : -1.0);
  vCorner = corner;
  float size = (1.0 + 2.2 * s) * uEye.w * (14.0 / max(1.0, dot(p - uEye.xyz, uFwd.xyz))) + 1.0;
  vLight = (0.12 + 0.18 * s + 1.6 * exp(-abs(length(p) - uSnow.y) * 1.2) * uSnow.x) * uSnow.z;
  vec4 clip = uViewProj * vec4(p, 1.0);
  clip.xy += corner * size * uResolution.zw * clip.w;
  gl_Position = clip;
}
