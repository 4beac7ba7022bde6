// Semi-Lagrangian advection: the value that the velocity carries here.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec2 uTexel;
layout(location = 1) uniform float uDt;
layout(location = 2) uniform float uDissipation;
layout(location = 3) uniform vec2 uVelocityTexel;  // velocity texels to uv
layout(binding = 3) uniform sampler2D uVelocity;
layout(binding = 4) uniform sampler2D uSource;

void main() {
  vec2 back = vUv - uDt * texture(uVelocity, vUv).xy * uVelocityTexel;
  oColor = texture(uSource, back) / (1.0 + uDissipation * uDt);
}
