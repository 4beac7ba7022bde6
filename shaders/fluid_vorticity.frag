// Vorticity confinement: pushes the flow along the curl's gradient so small
// eddies survive the numerical damping.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec2 uTexel;
layout(location = 1) uniform float uStrength;
layout(location = 2) uniform float uDt;
layout(binding = 3) uniform sampler2D uVelocity;
layout(binding = 4) uniform sampler2D uCurl;

void main() {
  float l = texture(uCurl, vUv - vec2(uTexel.x, 0.0)).x;
  float r = texture(uCurl, vUv + vec2(uTexel.x, 0.0)).x;
  float b = texture(uCurl, vUv - vec2(0.0, uTexel.y)).x;
  float t = texture(uCurl, vUv + vec2(0.0, uTexel.y)).x;
  float c = texture(uCurl, vUv).x;
  vec2 force = 0.5 * vec2(abs(t) - abs(b), abs(l) - abs(r));
  force /= length(force) + 1e-5;
  force *= uStrength * c;
  vec2 v = texture(uVelocity, vUv).xy + force * uDt;
  oColor = vec4(v, 0.0, 1.0);
}
