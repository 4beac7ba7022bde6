// Vorticity of the velocity field.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec2 uTexel;
layout(binding = 3) uniform sampler2D uVelocity;

void main() {
  float l = texture(uVelocity, vUv - vec2(uTexel.x, 0.0)).y;
  float r = texture(uVelocity, vUv + vec2(uTexel.x, 0.0)).y;
  float b = texture(uVelocity, vUv - vec2(0.0, uTexel.y)).x;
  float t = texture(uVelocity, vUv + vec2(0.0, uTexel.y)).x;
  oColor = vec4(0.5 * (r - l - t + b), 0.0, 0.0, 1.0);
}
