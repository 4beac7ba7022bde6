// The picture at window size: background veil, cover backdrop, scene, bloom
// with an anamorphic streak, beat kick, colour fringes, drop flash, soft tone
// mapping, vignette, grain and the overall brightness. The values that are
// the same for every pixel come from composite.vert. The cover backdrop is
// compiled in only where QUOR_BACKDROP is defined: a branch skips nothing
// in the software rasteriser, so the program without it runs whenever no
// cover shows behind the scene. With QUOR_BAKED_BLOOM the bloom level holds
// the background veil, the drop's glow, the streak, the bloom strength and
// the mode fade already (the bloom's last step adds it at a quarter of the pixels), and
// one read of it replaces them here.
layout(binding = 3) uniform sampler2D uScene;
layout(binding = 4) uniform sampler2D uBloom;
layout(binding = 5) uniform sampler2D uStreak;  // the horizontally blurred small bloom level
layout(location = 0) uniform float uBloomStrength;
layout(location = 1) uniform float uFade;
layout(location = 3) uniform float uBrightness;

in vec2 vUv;
flat in float vAspect;
flat in float vZoom;
flat in float vFringe;
flat in float vVeil;
flat in vec2 vNoiseShift;
flat in float vGrainShift;
flat in vec3 vStreakTint;
flat in vec3 vPulseGlow;
flat in vec3 vFlashGlow;
out vec4 oColor;

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);

// The colour fringes take one channel from each of three places. A filtered
// read would fetch, unpack and weigh all three channels of four texels to
// keep one; a gather fetches the one channel of the same four texels, which
// are then weighed as the linear filter weighs them (the same picture).
// Gather order: (0,1) (1,1) (1,0) (0,0) of the 2x2 block.
vec2 gatherCentre(vec2 at, out vec2 weight) {
  vec2 size = vec2(textureSize(uScene, 0));
  vec2 t = at * size - 0.5;
  weight = fract(t);
  return (floor(t) + 1.0) / size;
}
float bilinear(vec4 g, vec2 w) { return mix(mix(g.w, g.z, w.x), mix(g.x, g.y, w.x), w.y); }

void main() {
  float aspect = vAspect;
  vec2 p = vUv - 0.5;
  p.x *= aspect;
  float r = length(p);

  vec2 uv = 0.5 + (vUv - 0.5) * vZoom;

  vec2 off = (uv - 0.5) * vFringe;
  vec2 wr, wg, wb;
  vec2 cr = gatherCentre(uv - off, wr), cg = gatherCentre(uv, wg), cb = gatherCentre(uv + off, wb);
  vec3 scene = vec3(bilinear(textureGather(uScene, cr, 0), wr), bilinear(textureGather(uScene, cg, 1), wg),
                    bilinear(textureGather(uScene, cb, 2), wb));

#ifdef QUOR_BAKED_BLOOM
  vec3 bloomAndBackground = texture(uBloom, uv).rgb;
#else
  vec3 bloom = vec3(0.0);
  if (uBloomStrength > 0.0) {
    bloom = texture(uBloom, uv).rgb * uBloomStrength;
    vec3 streak = texture(uStreak, uv).rgb;
    bloom += streak * vStreakTint * 0.05 * uBloomStrength;
  }

  vec2 q = p * 1.8 + vNoiseShift;
  float n = valueNoise(q) * 0.65 + valueNoise(q * 2.3 + 7.1) * 0.35;
  float veil = smoothstep(0.42, 0.95, n) * vVeil;
  vec3 background = vec3(0.010, 0.011, 0.035) + palette(n * 0.8 + 0.1) * veil + vPulseGlow * exp(-2.5 * r);
#endif

  // The cover shows only where the scene is dark.
  vec3 backdrop = vec3(0.0);
#ifdef QUOR_BACKDROP
  float strength = uCoverInfo.x * uCoverInfo.z;
  if (strength > 0.001) {
    float bass = uEnergy.x, pulse = uTime.z;
    float breath = 1.0 + 0.035 * bass + 0.02 * pulse;
    vec2 cq = 0.5 + (uv - 0.5) / breath;
    vec3 art = coverSoft(coverFit(cq, aspect), 4.0);
    float cover = 1.0 - smoothstep(0.03, 0.45, dot(scene * uFade, kLuma));
    art = mix(vec3(dot(art, vec3(0.333))), art, 0.85);
    float vignette = 1.0 - 0.6 * smoothstep(0.2, 0.85, length((uv - 0.5) * vec2(aspect, 1.0)));
    backdrop = art * strength * cover * vignette;
  }
#endif

#ifdef QUOR_BAKED_BLOOM
  vec3 col = bloomAndBackground + backdrop + scene * uFade;
#else
  vec3 col = background + backdrop + (scene + bloom) * uFade;
  col += vFlashGlow * exp(-1.5 * r);
#endif

  // Soft tone mapping that keeps the hue.
  float m = max(col.r, max(col.g, col.b));
  if (m > 0.75) {
    float mapped = 0.75 + 0.25 * (1.0 - exp(-(m - 0.75) / 0.25));
    col *= mapped / m;
  }
  col *= 1.0 - 0.55 * smoothstep(0.35, 1.05, r);
  // One hash a pixel: the dither's noise is the grain's, folded.
  float grain = hash21(gl_FragCoord.xy + vGrainShift);
  col += (grain - 0.5) * 0.012;
  oColor = vec4(col * uBrightness + (fract(grain * 61.0) - 0.5) / 255.0, 1.0);
}
