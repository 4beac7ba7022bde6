// Bloom, up the chain (dual-Kawase), added onto the level's own content.
//
// Where the level is exactly twice the smaller source's size
// (QUOR_EXACT_DOUBLE), every pixel sits a quarter texel off a source texel
// centre, so the eight filtered taps always weigh the same thirteen source
// texels: those are read unfiltered with the weights (in 192ths) that the
// taps add up to, mirrored by the pixel's parity. Same result, 13 reads
// instead of 32.
//
// The last step into level 0 (QUOR_FINISH) also makes the picture that the
// composite adds: the streak of the small level, the bloom strength and the
// mode fade (uScale, also the blend constant that scales the level's own
// content), and the background veil at this coarse size. The veil is smooth
// over hundreds of pixels, so it loses nothing here; it is placed where the
// composite's beat zoom will read it back.
layout(binding = 3) uniform sampler2D uSource;
layout(binding = 4) uniform sampler2D uStreak;
layout(location = 0) uniform vec2 uTexel;
layout(location = 1) uniform float uScale;
layout(location = 2) uniform float uBeatFx;

in vec2 vUv;
out vec4 oColor;

#ifdef QUOR_EXACT_DOUBLE
vec3 upsample() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  ivec2 base = pixel >> 1;
  ivec2 dir = 1 - 2 * (pixel & 1);  // the odd pixels see the kernel mirrored
  ivec2 last = textureSize(uSource, 0) - 1;
  const ivec3 kTaps[13] = ivec3[13](ivec3(-2, -1, 1), ivec3(-2, 0, 3), ivec3(-1, -2, 1), ivec3(-1, -1, 24),
                                    ivec3(-1, 0, 34), ivec3(-1, 1, 9), ivec3(0, -2, 3), ivec3(0, -1, 34),
                                    ivec3(0, 0, 38), ivec3(0, 1, 17), ivec3(1, -1, 9), ivec3(1, 0, 17),
                                    ivec3(1, 1, 2));
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 13; ++i) {
    ivec2 at = clamp(base + kTaps[i].xy * dir, ivec2(0), last);
    sum += float(kTaps[i].z) * texelFetch(uSource, at, 0).rgb;
  }
  return sum * (1.0 / 192.0);
}
#else
vec3 upsample() {
  vec2 h = uTexel * 0.5;
  vec3 sum = texture(uSource, vUv + vec2(-2.0 * h.x, 0.0)).rgb + texture(uSource, vUv + vec2(0.0, 2.0 * h.y)).rgb +
             texture(uSource, vUv + vec2(2.0 * h.x, 0.0)).rgb + texture(uSource, vUv + vec2(0.0, -2.0 * h.y)).rgb;
  sum += 2.0 * (texture(uSource, vUv + vec2(-h.x, h.y)).rgb + texture(uSource, vUv + vec2(h.x, h.y)).rgb +
                texture(uSource, vUv + vec2(h.x, -h.y)).rgb + texture(uSource, vUv + vec2(-h.x, -h.y)).rgb);
  return sum / 12.0;
}
#endif

#ifdef QUOR_FINISH
vec3 background() {
  float pulse = uTime.z, flash = uFx.x, bass = uEnergy.x, level = uTime.w, time = uTime.x;
  float aspect = uResolution.x * uResolution.w;
  // The composite reads this level at its zoomed position; undo the zoom so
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
#endif

void main() {
#ifdef QUOR_FINISH
  vec3 tint = mix(vec3(1.0), palette(0.35), 0.5);
  vec3 streak = texture(uStreak, vUv).rgb * tint * 0.05;
  oColor = vec4((upsample() + streak) * uScale + background(), 1.0);
#else
  oColor = vec4(upsample(), 1.0);
#endif
}
