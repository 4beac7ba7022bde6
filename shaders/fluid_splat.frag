// A Gaussian spot, added into the grid by the blending.
in vec2 vUv;
out vec4 oColor;

layout(location = 1) uniform vec2 uPoint;   // 0..1 grid coordinates
layout(location = 2) uniform vec3 uValue;
layout(location = 3) uniform float uRadius;
layout(location = 4) uniform float uAspect;  // grid width / height

void main() {
  vec2 d = vUv - uPoint;
  d.x *= uAspect;
  oColor = vec4(uValue * exp(-dot(d, d) / uRadius), 0.0);
}
