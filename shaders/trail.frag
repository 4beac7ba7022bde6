// Afterglow: the maximum (not a sum) of this frame and the decayed previous
// one, so still parts do not brighten and only what moves draws a trail.
// All three images have one size, so each pixel reads its own texel
// unfiltered (a filtered read at the texel centre gives the same value, at
// four times the work in the software rasteriser).
layout(binding = 3) uniform sampler2D uCurrent;
layout(binding = 4) uniform sampler2D uPrevious;
layout(location = 0) uniform float uDecay;

out vec4 oColor;

void main() {
  ivec2 texel = ivec2(gl_FragCoord.xy);
  vec3 current = texelFetch(uCurrent, texel, 0).rgb;
  vec3 previous = texelFetch(uPrevious, texel, 0).rgb;
  oColor = vec4(max(current, previous * uDecay), 1.0);
}
