// Subtracts the pressure gradient: what remains is free of divergence.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec2 uTexel;
layout(binding = 3) uniform sampler2D uVelocity;
layout(binding = 4) uniform sampler2D uPressure;

void main() {
  float l = texture(uPressure, vUv - vec2(uTexel.x, 0.0)).x;
  float r = texture(uPressure, vUv + vec2(uTexel.x, 0.0)).x;
  float b = texture(uPressure, vUv - vec2(0.0, uTexel.y)).x;
  float t = texture(uPressure, vUv + vec2(0.0, uTexel.y)).x;
  vec2 v = texture(uVelocity, vUv).xy - 0.5 * vec2(r - l, t - b);
  oColor = vec4(v, 0.0, 1.0);
}
