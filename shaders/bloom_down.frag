// Bloom, down the chain (dual-Kawase); the first level keeps only the bright
// parts through a soft knee. Where the source is exactly twice the target's
// size (QUOR_EXACT_HALF), the centre tap averages the 2x2 source texels and
// the four corner taps land on those same texel centres, so the filter is
// that one average: one fetch instead of five, the same result.
//
// Compiled as a compute stage (QUOR_AFTERGLOW_HALF), the first halving also
// does the afterglow: each invocation reads its 2x2 texels of this frame and
// of the previous image once and writes their decayed maximum as the new
// image, in place (no other invocation touches those texels); reading those
// four back gives them as stored (the same rounding that the two passes
// see), and their average, through the knee, is bloom level 0. One pass over
// the picture instead of two.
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
layout(binding = 3) uniform sampler2D uCurrent;
layout(location = 2) uniform float uDecay;  // its own number: the layout pass sees both branches
layout(r11f_g11f_b10f) uniform image2D uNext;  // the previous image, becoming this frame's
layout(r11f_g11f_b10f) uniform writeonly image2D uLevel;

vec3 afterglowAt(ivec2 texel) {
  vec3 current = texelFetch(uCurrent, texel, 0).rgb;
  vec3 previous = imageLoad(uNext, texel).rgb;
  imageStore(uNext, texel, vec4(max(current, previous * uDecay), 1.0));
  return imageLoad(uNext, texel).rgb;
}

void main() {
  ivec2 size = imageSize(uLevel);
  int index = int(gl_GlobalInvocationID.x);
  if (index >= size.x * size.y) return;
  ivec2 at = ivec2(index % size.x, index / size.x);
  ivec2 corner = 2 * at;
  // As the filtered read at the centre of the four would weigh them.
  vec3 top = mix(afterglowAt(corner), afterglowAt(corner + ivec2(1, 0)), 0.5);
  vec3 bottom = mix(afterglowAt(corner + ivec2(0, 1)), afterglowAt(corner + ivec2(1, 1)), 0.5);
  imageStore(uLevel, at, vec4(knee(mix(top, bottom, 0.5)), 1.0));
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
