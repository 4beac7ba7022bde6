// Bloom, down the chain (dual-Kawase); the first level keeps only the bright
// parts through a soft knee. Where the source is exactly twice the target's
// size (QUOR_EXACT_HALF), the centre tap averages the 2x2 source texels and
// the four corner taps land on those same texel centres, so the filter is
// that one average: one fetch instead of five, the same result.
//
// Compiled as a compute stage (QUOR_AFTERGLOW_HALF), the first halving also
// does the afterglow: each invocation reads its 2x2 texels of this frame and
// of the previous image once and writes their decayed maximum as the new
// image, in place (no other invocation touches those texels); the four as
// the packed format stores them (asPacked: the same rounding that the two
// passes see, without reading the image back) are averaged, and through the
// knee that is bloom level 0. One pass over
// the picture instead of two; with QUOR_NO_TRAIL (no afterglow) it halves
// the scene itself. The same pass makes the next levels while they halve
// exactly.
layout(location = 1) uniform float uThreshold;

vec3 knee(vec3 c) {
  if (uThreshold > 0.0) {
    float b = max(c.r, max(c.g, c.b));
    float width = uThreshold * 0.5;
    float soft = clamp(b - uThreshold + width, 0.0, 2.0 * width);
    soft = soft * soft / (4.0 * width + 0.0001);
    c *= max(soft, b - uThreshold) / max(b, 0.0001);
  }
  return c;
}

#ifdef QUOR_AFTERGLOW_HALF
// This frame's scene, read through an image unit: on the software rasteriser
// an image load costs less than a texel fetch through the sampler, and the
// values are the same.
layout(r11f_g11f_b10f) readonly uniform image2D uCurrent;
layout(location = 3) uniform int uLevels;  // how many halvings this pass makes, 1 to 4
#ifndef QUOR_NO_TRAIL
layout(location = 2) uniform float uDecay;  // its own number: the layout pass sees both branches
layout(r11f_g11f_b10f) uniform image2D uNext;  // the previous image, becoming this frame's
#endif
layout(rgba16f) uniform image2D uLevel0;
layout(rgba16f) uniform image2D uLevel1;
layout(rgba16f) uniform image2D uLevel2;
layout(rgba16f) uniform image2D uLevel3;

// What the packed target keeps of a value when it is stored: no sign, six
// mantissa bits for red and green and five for blue, the rest cut off (the
// software rasteriser rounds toward zero). Below the format's smallest normal
// value it keeps a little more than the target, far under one step of the
// picture.
vec3 asPacked(vec3 c) {
  uvec3 bits = floatBitsToUint(max(c, vec3(0.0))) & uvec3(0xFFFE0000u, 0xFFFE0000u, 0xFFFC0000u);
  return uintBitsToFloat(bits);
}

vec3 afterglowAt(ivec2 texel) {
  vec3 current = imageLoad(uCurrent, texel).rgb;
#ifdef QUOR_NO_TRAIL
  return current;
#else
  vec3 previous = imageLoad(uNext, texel).rgb;
  vec3 next = max(current, previous * uDecay);
  imageStore(uNext, texel, vec4(next, 1.0));
  return asPacked(next);
#endif
}

// As the filtered read at the centre of the four would weigh them.
vec3 average(vec3 a, vec3 b, vec3 c, vec3 d) { return mix(mix(a, b, 0.5), mix(c, d, 0.5), 0.5); }

// A level from the one below, read back as stored: the same values and the
// same rounding that a halving pass would read.
// One line: GLSL before 4.20 knows no line continuation, and the 4.1
// build scans this group too.
#define QUOR_HALVE(SOURCE, LEVEL, AT) { ivec2 c = 2 * (AT); vec3 h = average(imageLoad(SOURCE, c).rgb, imageLoad(SOURCE, c + ivec2(1, 0)).rgb, imageLoad(SOURCE, c + ivec2(0, 1)).rgb, imageLoad(SOURCE, c + ivec2(1, 1)).rgb); imageStore(LEVEL, AT, vec4(h, 1.0)); }

// An invocation makes one texel of the last level it is asked for (uLevels)
// and everything under it: 2^(n-1) x 2^(n-1) texels of level 0, then the
// levels between, each from the texels it has just stored. No other
// invocation touches them, so nothing waits; the three more passes it saves
// would each wait for the one before.
void main() {
  int n = uLevels;
  ivec2 size = imageSize(uLevel0) >> (n - 1);
  int index = int(gl_GlobalInvocationID.x);
  if (index >= size.x * size.y) return;
  ivec2 top = ivec2(index % size.x, index / size.x);
  int side = 1 << (n - 1);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      ivec2 at = top * side + ivec2(x, y);
      ivec2 corner = 2 * at;
      vec3 c = average(afterglowAt(corner), afterglowAt(corner + ivec2(1, 0)), afterglowAt(corner + ivec2(0, 1)),
                       afterglowAt(corner + ivec2(1, 1)));
      imageStore(uLevel0, at, vec4(knee(c), 1.0));
    }
  }
  for (int y = 0; y < side / 2; ++y)
    for (int x = 0; x < side / 2; ++x) QUOR_HALVE(uLevel0, uLevel1, top * (side / 2) + ivec2(x, y))
  for (int y = 0; y < side / 4; ++y)
    for (int x = 0; x < side / 4; ++x) QUOR_HALVE(uLevel1, uLevel2, top * (side / 4) + ivec2(x, y))
  if (n >= 4) QUOR_HALVE(uLevel2, uLevel3, top)
}
#else
layout(binding = 3) uniform sampler2D uSource;
layout(location = 0) uniform vec2 uTexel;

in vec2 vUv;
out vec4 oColor;

void main() {
#ifdef QUOR_EXACT_HALF
  vec3 c = texture(uSource, vUv).rgb;
#else
  vec2 h = uTexel * 0.5;
  vec3 sum = 4.0 * texture(uSource, vUv).rgb;
  sum += texture(uSource, vUv - h).rgb;
  sum += texture(uSource, vUv + h).rgb;
  sum += texture(uSource, vUv + vec2(h.x, -h.y)).rgb;
  sum += texture(uSource, vUv - vec2(h.x, -h.y)).rgb;
  vec3 c = sum * 0.125;
#endif
  oColor = vec4(knee(c), 1.0);
}
#endif
