in vec2 vLocal;
flat in vec3 vBar;
flat in float vParam;
flat in float vReflection;
flat in vec3 vColor;
flat in vec3 vCapColor;
flat in vec4 vBox;
flat in vec2 vHalo;
flat in float vKick;
flat in vec2 vInverse;
out vec4 oColor;

float roundedBox(vec2 p, vec2 halfSize, float r) {
  vec2 q = abs(p) - halfSize + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main() {
  float barWidth = vBar.x, height = vBar.y, peak = vBar.z;
  vec2 hs = vBox.xy;
  float d = roundedBox(vLocal - vec2(0.0, height * 0.5), hs, vBox.z);
  float dp = roundedBox(vLocal - vec2(0.0, peak + 4.0), vec2(barWidth * 0.5, 1.25), 1.25);
  float core = 1.0 - smoothstep(-0.75, 0.75, d);
  float cap = vBox.w * (1.0 - smoothstep(-0.75, 0.75, dp));
  // Narrow and weak, so neighbouring halos do not add up to white.
  float halo = exp(max(d, 0.0) * vHalo.x) * vHalo.y * (1.0 - core);
  vec3 col = vColor;
  float t = clamp(vLocal.y * vInverse.x, 0.0, 1.0);
  vec3 body = col * mix(0.35, 1.05, t * t);
  vec3 c = (body * core + col * halo + vCapColor * cap * 0.9) * vKick;
  if (vReflection > 0.5) c *= 0.2 * exp(max(vLocal.y, 0.0) * vInverse.y);
  oColor = vec4(c, 1.0);
}
