in vec2 vLocal;
flat in vec3 vBar;
flat in float vParam;
flat in float vReflection;
out vec4 oColor;

float roundedBox(vec2 p, vec2 halfSize, float r) {
  vec2 q = abs(p) - halfSize + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main() {
  float barWidth = vBar.x, height = vBar.y, peak = vBar.z;
  float glow = uEnergy.w;
  vec2 hs = vec2(barWidth * 0.5, height * 0.5);
  float d = roundedBox(vLocal - vec2(0.0, height * 0.5), hs, min(hs.x, hs.y));
  float dp = roundedBox(vLocal - vec2(0.0, peak + 4.0), vec2(barWidth * 0.5, 1.25), 1.25);
  float core = 1.0 - smoothstep(-0.75, 0.75, d);
  float cap = peak >= 6.0 ? 1.0 - smoothstep(-0.75, 0.75, dp) : 0.0;
  // Narrow and weak, so neighbouring halos do not add up to white.
  float halo = exp(-max(d, 0.0) / (2.5 + 5.0 * glow)) * 0.11 * glow * (1.0 - core);
  vec3 col = palette(vParam);
  float t = clamp(vLocal.y / height, 0.0, 1.0);
  vec3 body = col * mix(0.35, 1.05, t * t);
  vec3 c = (body * core + col * halo + (0.5 * col + 0.5) * cap * 0.9) * (1.0 + 0.25 * uTime.z);
  if (vReflection > 0.5) c *= 0.2 * exp(-max(vLocal.y, 0.0) / (0.1 * uResolution.y));
  oColor = vec4(c, 1.0);
}
