// The horizon sky's full-screen triangle (see fullscreen.vert), cut at the
// horizon: below it the terrain is drawn over the scene's ground colour, so
// every sky pixel there would be shaded for nothing. The horizon is a
// straight line on the screen, so the distance to it, given per corner,
// falls off linearly and the cut lands where the fragment shader would have
// found the horizon.
out vec2 vUv;

void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
  vec2 sky = viewInverse2D((p * uResolution.xy - 0.5 * uResolution.xy) * uResolution.w) + vec2(0.0, 0.5 * uView.y);
  gl_ClipDistance[0] = sky.y - 0.1;
}
