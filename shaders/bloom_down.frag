// Bloom, down the chain (dual-Kawase); the first level keeps only the bright
// parts through a soft knee. Where the source is exactly twice the target's
// size (QUOR_EXACT_HALF), the centre tap averages the 2x2 source texels and
// the four corner taps land on those same texel centres, so the filter is
// that one average: one fetch instead of five, the same result.
layout(binding = 3) uniform sampler2D uSource;
layout(location = 0) uniform vec2 uTexel;
layout(location = 1) uniform float uThreshold;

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
  if (uThreshold > 0.0) {
    float b = max(c.r, max(c.g, c.b));
    float knee = uThreshold * 0.5;
    float soft = clamp(b - uThreshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 0.0001);
    c *= max(soft, b - uThreshold) / max(b, 0.0001);
  }
  oColor = vec4(c, 1.0);
}
