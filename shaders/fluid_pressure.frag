// One Jacobi iteration of the pressure Poisson equation.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec2 uTexel;
layout(binding = 3) uniform sampler2D uPressure;
layout(binding = 4) uniform sampler2D uDivergence;

void main() {
  float l = texture(uPressure, vUv - vec2(uTexel.x, 0.0)).x;
  float r = texture(uPressure, vUv + vec2(uTexel.x, 0.0)).x;
  float b = texture(uPressure, vUv - vec2(0.0, uTexel.y)).x;
  float t = texture(uPressure, vUv + vec2(0.0, uTexel.y)).x;
  float d = texture(uDivergence, vUv).x;
  oColor = vec4((l + r + b + t - d) * 0.25, 0.0, 0.0, 1.0);
}
