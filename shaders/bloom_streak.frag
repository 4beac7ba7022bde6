// The anamorphic streak of the composite, blurred once at the small bloom
// level's own size: the composite then reads one texel per window pixel
// instead of thirteen.
layout(binding = 3) uniform sampler2D uSource;

in vec2 vUv;
out vec4 oColor;

void main() {
  vec3 streak = vec3(0.0);
  for (int i = -6; i <= 6; ++i) {
    float fi = float(i);
    streak += texture(uSource, vUv + vec2(0.014 * fi, 0.0)).rgb * exp(-0.08 * fi * fi);
  }
  oColor = vec4(streak, 1.0);
}
