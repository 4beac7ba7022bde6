in vec2 vLocal;
flat in float vLength;
flat in float vBrightness;
flat in float vParam;
out vec4 oColor;

void main() {
  float d = length(vec2(vLocal.x - clamp(vLocal.x, 0.0, vLength), vLocal.y));
  float core = exp(-d * d / 2.0);
  float halo = 0.25 * exp(-0.6 * d);
  vec3 col = mix(vec3(0.45, 1.0, 0.6), palette(vParam), 0.55);
  col = mix(col, vec3(1.0), 0.35 * core);
  oColor = vec4(col * (core + halo) * vBrightness * (0.9 + 0.5 * uTime.z), 1.0);
}
