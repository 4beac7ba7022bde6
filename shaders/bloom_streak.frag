// The anamorphic streak of the composite, blurred once at the small bloom
// level's own size: the composite then reads one texel per window pixel
// instead of thirteen. The same texel also holds the background veil and the
// drop's glow: both are smooth over hundreds of pixels, so made at this
// coarse size and read back filtered they are the same picture at a
// sixteenth of the work of level 0. What is stored is streak x tint x
// strength x fade plus the background, all that the bloom's last step adds
// to its doubling.
//
// Compiled as a compute stage (QUOR_BLOOM_TAIL), one pass does the whole
// small end of the chain: level 4 from level 3, level 3 with level 4's
// doubling added, and the streak from that. On the software rasteriser a
// pass of a few thousand pixels costs about as much for its start and end
// as for its work, and these were three such passes in a row. A workgroup
// takes a band of level 3's rows: the streak blurs only sideways, so a band
// needs no other band's result, and each band makes the few rows of level 4
// that its rows read (the rows at a band's edge are made twice). The filters
// are the fragment passes' own. Level 4 and the new level 3 are stored in
// their images and read back into shared memory: the later steps then see
// them rounded exactly as the passes see their targets (a rounding of our
// own to half floats came out a step apart now and then).
layout(binding = 3) uniform sampler2D uSource;  // level 3; in the compute stage, before the step up
layout(location = 1) uniform float uScale;
layout(location = 2) uniform float uBeatFx;

const float kStreakStep = 0.014;  // in texture coordinates, thirteen taps

float streakWeight(int t) { return exp(-0.08 * float(t * t)); }

vec3 background(vec2 uv) {
  float pulse = uTime.z, flash = uFx.x, bass = uEnergy.x, level = uTime.w, time = uTime.x;
  float aspect = uResolution.x * uResolution.w;
  // The composite reads the bloom at its zoomed position; undo the zoom so
  // that the veil lands where the composite would have drawn it.
  float zoom = 1.0 - uBeatFx * (pulse * pulse * 0.012 + flash * flash * 0.05);
  vec2 p = (uv - 0.5) / zoom;
  p.x *= aspect;
  float r = length(p);
  vec2 q = p * 1.8 + vec2(time * 0.015, -time * 0.011);
  float n = valueNoise(q) * 0.65 + valueNoise(q * 2.3 + 7.1) * 0.35;
  float veil = smoothstep(0.42, 0.95, n) * (0.05 + 0.10 * bass + 0.04 * level);
  vec3 flashGlow = mix(vec3(1.0), palette(0.6), 0.4) * uBeatFx * flash * flash * 0.6;
  return vec3(0.010, 0.011, 0.035) + palette(n * 0.8 + 0.1) * veil + palette(0.5) * pulse * pulse * 0.05 * exp(-2.5 * r) +
         flashGlow * exp(-1.5 * r);
}

vec3 streakTexel(vec3 streak, vec2 uv) {
  vec3 tint = mix(vec3(1.0), palette(0.35), 0.5);
  return streak * tint * (0.05 * uScale) + background(uv);
}

#ifdef QUOR_BLOOM_TAIL
// Each invocation reads back only what it stored itself; bands that meet
// write the same level 4 texels with the same values.
layout(rgba16f) uniform image2D uLevel4;
layout(rgba16f) uniform image2D uLevel3Up;  // level 3 with level 4's doubling added
layout(rgba16f) writeonly uniform image2D uStreakOut;
// Level 3 before the step up, read through an image unit where texels are
// read whole: on the software rasteriser an image load costs less than a
// texel fetch through the sampler.
layout(rgba16f) readonly uniform image2D uLevel3;

// The renderer defines both: the rows of level 3 per workgroup and level 3's
// width at most (wider levels take the three passes).
const int kBand = QUOR_TAIL_BAND;
const int kMaxWidth = QUOR_TAIL_WIDTH;
const int kLevel4Rows = kBand / 2 + 5;  // rows of level 4 that a band reads, at most
shared vec3 sLevel4[kLevel4Rows * (kMaxWidth / 2)];
shared vec3 sLevel3[kBand * kMaxWidth];

// Level 4's texel at `at`, held from row `row0` on for a level of `size`.
vec3 level4(ivec2 at, ivec2 size, int row0) { return sLevel4[(at.y - row0) * size.x + at.x]; }

// Level 4 read as a filtered texture would be (clamped at the edges).
vec3 level4Filtered(vec2 uv, ivec2 size, int row0) {
  vec2 s = uv * vec2(size) - 0.5;
  vec2 f = s - floor(s);
  ivec2 a = ivec2(floor(s));
  ivec2 last = size - 1;
  ivec2 a0 = clamp(a, ivec2(0), last), a1 = clamp(a + 1, ivec2(0), last);
  return mix(mix(level4(a0, size, row0), level4(ivec2(a1.x, a0.y), size, row0), f.x),
             mix(level4(ivec2(a0.x, a1.y), size, row0), level4(a1, size, row0), f.x), f.y);
}

void main() {
  ivec2 size3 = textureSize(uSource, 0);
  ivec2 size4 = max(size3 / 2, ivec2(1));
  // QUOR_TAIL_EXACT where level 3 is exactly twice level 4, as the passes
  // choose their exact filters; one program for each, so that neither holds
  // the other's code.
  int y0 = int(gl_WorkGroupID.x) * kBand;
  int rows = min(kBand, size3.y - y0);
  int y1 = y0 + rows - 1;
  int lane = int(gl_LocalInvocationIndex);
  // The rows of level 4 that the step up reads for this band.
#ifdef QUOR_TAIL_EXACT
  int r0 = (y0 >> 1) - 2;
  int r1 = (y1 >> 1) + 2;
#else
  float c0 = (float(y0) + 0.5) / float(size3.y) * float(size4.y) - 0.5;
  float c1 = (float(y1) + 0.5) / float(size3.y) * float(size4.y) - 0.5;
  int r0 = int(floor(c0 - 1.0));
  int r1 = int(floor(c1 + 1.0)) + 1;
#endif
  r0 = max(r0, 0);
  r1 = min(r1, size4.y - 1);

  // Level 4: the down filter of the passes, from level 3.
  vec2 h3 = 0.5 / vec2(size3);
  for (int i = lane; i < (r1 - r0 + 1) * size4.x; i += 256) {
    ivec2 at = ivec2(i % size4.x, r0 + i / size4.x);
    vec2 uv = (vec2(at) + 0.5) / vec2(size4);
#ifdef QUOR_TAIL_EXACT
    // The filtered read at the centre of four texels, as it weighs them.
    ivec2 c0 = 2 * at;
    vec3 c = mix(mix(imageLoad(uLevel3, c0).rgb, imageLoad(uLevel3, c0 + ivec2(1, 0)).rgb, 0.5),
                 mix(imageLoad(uLevel3, c0 + ivec2(0, 1)).rgb, imageLoad(uLevel3, c0 + ivec2(1, 1)).rgb, 0.5), 0.5);
#else
    vec3 sum = 4.0 * textureLod(uSource, uv, 0.0).rgb;
    sum += textureLod(uSource, uv - h3, 0.0).rgb;
    sum += textureLod(uSource, uv + h3, 0.0).rgb;
    sum += textureLod(uSource, uv + vec2(h3.x, -h3.y), 0.0).rgb;
    sum += textureLod(uSource, uv - vec2(h3.x, -h3.y), 0.0).rgb;
    vec3 c = sum * 0.125;
#endif
    imageStore(uLevel4, at, vec4(c, 1.0));
    sLevel4[i] = imageLoad(uLevel4, at).rgb;
  }
  memoryBarrierShared();
  barrier();

  // Level 3 with level 4's doubling added (the up filter of the passes).
  vec2 h4 = 0.5 / vec2(size4);
  for (int i = lane; i < rows * size3.x; i += 256) {
    ivec2 pixel = ivec2(i % size3.x, y0 + i / size3.x);
#ifdef QUOR_TAIL_EXACT
    ivec2 base = pixel >> 1;
    ivec2 dir = 1 - 2 * (pixel & 1);
    ivec2 last = size4 - 1;
    vec3 sum = vec3(0.0);
    for (int t = 0; t < 13; ++t) {
      ivec3 tap = kBloomExactUpTaps[t];
      sum += float(tap.z) * level4(clamp(base + tap.xy * dir, ivec2(0), last), size4, r0);
    }
    vec3 up = sum * (1.0 / 192.0);
#else
    vec2 uv = (vec2(pixel) + 0.5) / vec2(size3);
    const vec3 kTaps[8] = vec3[8](vec3(-2.0, 0.0, 1.0), vec3(0.0, 2.0, 1.0), vec3(2.0, 0.0, 1.0), vec3(0.0, -2.0, 1.0),
                                  vec3(-1.0, 1.0, 2.0), vec3(1.0, 1.0, 2.0), vec3(1.0, -1.0, 2.0), vec3(-1.0, -1.0, 2.0));
    vec3 sum = vec3(0.0);
    for (int t = 0; t < 8; ++t) sum += kTaps[t].z * level4Filtered(uv + kTaps[t].xy * h4, size4, r0);
    vec3 up = sum / 12.0;
#endif
    imageStore(uLevel3Up, pixel, vec4(imageLoad(uLevel3, pixel).rgb + up, 1.0));
    vec3 stored = imageLoad(uLevel3Up, pixel).rgb;
    sLevel3[i] = stored;
  }
  memoryBarrierShared();
  barrier();

  // The streak from the new level 3: sideways only, so within the band.
  for (int i = lane; i < rows * size3.x; i += 256) {
    ivec2 pixel = ivec2(i % size3.x, y0 + i / size3.x);
    vec2 uv = (vec2(pixel) + 0.5) / vec2(size3);
    int row = (i / size3.x) * size3.x;
    vec3 streak = vec3(0.0);
    for (int t = -6; t <= 6; ++t) {
      float s = (uv.x + kStreakStep * float(t)) * float(size3.x) - 0.5;
      int a = int(floor(s));
      float f = s - floor(s);
      vec3 left = sLevel3[row + clamp(a, 0, size3.x - 1)], right = sLevel3[row + clamp(a + 1, 0, size3.x - 1)];
      streak += mix(left, right, f) * streakWeight(t);
    }
    imageStore(uStreakOut, pixel, vec4(streakTexel(streak, uv), 1.0));
  }
}
#else
in vec2 vUv;
out vec4 oColor;

void main() {
  vec3 streak = vec3(0.0);
  for (int i = -6; i <= 6; ++i) {
    float fi = float(i);
    streak += texture(uSource, vUv + vec2(kStreakStep * fi, 0.0)).rgb * streakWeight(i);
  }
  oColor = vec4(streakTexel(streak, vUv), 1.0);
}
#endif
