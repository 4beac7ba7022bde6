// Afterglow: the maximum (not a sum) of this frame and the decayed previous
// one, so still parts do not brighten and only what moves draws a trail.
layout(binding = 3) uniform sampler2D uCurrent;
layout(binding = 4) uniform sampler2D uPrevious;
layout(location = 0) uniform float uDecay;

in vec2 vUv;
out vec4 oColor;

void main() {
  vec3 current = texture(uCurrent, vUv).rgb;
  vec3 previous = texture(uPrevious, vUv).rgb;
  oColor = vec4(max(current, previous * uDecay), 1.0);
}
