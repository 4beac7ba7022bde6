// Bloom, up the chain (dual-Kawase), added onto the level's own content.
//
// Where the level is exactly twice the smaller source's size
// (QUOR_EXACT_DOUBLE), every pixel sits a quarter texel off a source texel
// centre, so the eight filtered taps always weigh the same thirteen source
// texels: those are read unfiltered with the weights (in 192ths) that the
// taps add up to, mirrored by the pixel's parity. Same result, 13 reads
// instead of 32.
//
// The last step into level 0 also makes the picture that the composite
// adds: the bloom strength and the mode fade (uScale, also the blend constant
// that scales the level's own content) and the streak target, which holds the
// streak and the background veil scaled already. The steps before it run the
// same program with a scale of 1 and a black streak: the same sums, and one
// program fewer for the driver to keep.
layout(binding = 3) uniform sampler2D uSource;
layout(binding = 4) uniform sampler2D uStreak;  // streak and background, see bloom_streak.frag
layout(location = 0) uniform vec2 uTexel;
layout(location = 1) uniform float uScale;

#ifdef QUOR_UP_COMPUTE
// Compiled as a compute stage, an exact doubling makes the level's four
// pixels above one source texel together: their four mirrored kernels reach
// 21 texels of the 5x5 around it, read once instead of 52 times. The level's
// own content is read and the sum stored in its place, as the blend would
// (the same sums in the same order, so the same values).
layout(rgba16f) uniform image2D uLevel;
// The smaller level, read through an image unit: on the software rasteriser
// an image load costs less than a texel fetch through the sampler.
layout(rgba16f) readonly uniform image2D uSmaller;

void main() {
  ivec2 size = imageSize(uSmaller);
  int index = int(gl_GlobalInvocationID.x);
  if (index >= size.x * size.y) return;
  ivec2 base = ivec2(index % size.x, index / size.x);
  ivec2 last = size - 1;
  vec3 near[25];
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      bool corner = (x == 0 || x == 4) && (y == 0 || y == 4);  // no kernel reaches them
      near[y * 5 + x] = corner ? vec3(0.0) : imageLoad(uSmaller, clamp(base + ivec2(x - 2, y - 2), ivec2(0), last)).rgb;
    }
  }
  vec2 targetSize = vec2(2 * size);
  for (int q = 0; q < 4; ++q) {
    ivec2 parity = ivec2(q & 1, q >> 1);
    ivec2 pixel = 2 * base + parity;
    ivec2 dir = 1 - 2 * parity;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 13; ++i) {
      ivec2 at = kBloomExactUpTaps[i].xy * dir + 2;
      sum += float(kBloomExactUpTaps[i].z) * near[at.y * 5 + at.x];
    }
    vec2 uv = (vec2(pixel) + 0.5) / targetSize;
    vec3 made = sum * (1.0 / 192.0) * uScale + textureLod(uStreak, uv, 0.0).rgb;
    imageStore(uLevel, pixel, vec4(made + imageLoad(uLevel, pixel).rgb * uScale, 1.0));
  }
}
#else
in vec2 vUv;
out vec4 oColor;

#ifdef QUOR_EXACT_DOUBLE
vec3 upsample() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  ivec2 base = pixel >> 1;
  ivec2 dir = 1 - 2 * (pixel & 1);  // the odd pixels see the kernel mirrored
  ivec2 last = textureSize(uSource, 0) - 1;
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 13; ++i) {
    ivec2 at = clamp(base + kBloomExactUpTaps[i].xy * dir, ivec2(0), last);
    sum += float(kBloomExactUpTaps[i].z) * texelFetch(uSource, at, 0).rgb;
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


void main() { oColor = vec4(upsample() * uScale + texture(uStreak, vUv).rgb, 1.0); }
#endif
