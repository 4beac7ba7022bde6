// The anamorphic streak of the composite, blurred once at the small bloom
// level's own size: the composite then reads one texel per window pixel
// instead of thirteen. The same texel also holds the background veil: the
// veil is smooth over hundreds of pixels, so made at this coarse size and
// read back filtered it is the same picture at a sixteenth of the work of
// level 0. What is stored is streak × tint × strength × fade plus the
// background, all that the bloom's last step adds to its doubling.
layout(binding = 3) uniform sampler2D uSource;
layout(location = 1) uniform float uScale;
layout(location = 2) uniform float uBeatFx;

in vec2 vUv;
out vec4 oColor;

vec3 background() {
  float pulse = uTime.z, flash = uFx.x, bass = uEnergy.x, level = uTime.w, time = uTime.x;
  float aspect = uResolution.x * uResolution.w;
  // The composite reads the bloom at its zoomed position; undo the zoom so
  // that the veil lands where the composite would have drawn it.
  float zoom = 1.0 - uBeatFx * (pulse * pulse * 0.012 + flash * flash * 0.05);
  vec2 p = (vUv - 0.5) / zoom;
  p.x *= aspect;
  float r = length(p);
  vec2 q = p * 1.8 + vec2(time * 0.015, -time * 0.011);
  float n = valueNoise(q) * 0.65 + valueNoise(q * 2.3 + 7.1) * 0.35;
  float veil = smoothstep(0.42, 0.95, n) * (0.05 + 0.10 * bass + 0.04 * level);
  return vec3(0.010, 0.011, 0.035) + palette(n * 0.8 + 0.1) * veil + palette(0.5) * pulse * pulse * 0.05 * exp(-2.5 * r);
}

void main() {
  vec3 streak = vec3(0.0);
  for (int i = -6; i <= 6; ++i) {
    float fi = float(i);
    streak += texture(uSource, vUv + vec2(0.014 * fi, 0.0)).rgb * exp(-0.08 * fi * fi);
  }
  vec3 tint = mix(vec3(1.0), palette(0.35), 0.5);
  oColor = vec4(streak * tint * (0.05 * uScale) + background(), 1.0);
}
