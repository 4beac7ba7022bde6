// Quor's full-screen triangle (see fullscreen.vert). What is the same for
// every pixel is worked out here once per corner and handed on flat: the
// turns of the two rings, the core's colour, the pixel's way into the
// ring's plane (the view's turn and zoom over the height) and the few
// values that depend on the levels alone. The software rasteriser would
// otherwise repeat them, divisions among them, for each of a million pixels.
flat out vec2 vTurn;   // cos and sin of the main ring's turn
flat out vec2 vAngle;  // the main ring's turn and the echo ring's, within one round
flat out vec3 vCoreColor;
flat out vec4 vToPlane;  // the matrix from pixels off the centre into the ring's plane, by columns
flat out vec4 vLevels;   // the rings' base radius, one pixel, the core's strength, the beat's brightening
flat out vec3 vWidths;   // 1 / width^2 of the peak ring's and the echo ring's lines; the band count

void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
  float t = uTime.x;
  float ring = -0.35 * sin(0.07 * t), echo = 0.05 * t;
  vTurn = vec2(cos(ring), sin(ring));
  vAngle = vec2(ring, mod(echo, TAU));
  vCoreColor = palette(0.12);
  mat2 m = transpose(viewRotation()) / (uView.z * uResolution.y);
  vToPlane = vec4(m[0], m[1]);
  float bass = uEnergy.x, beat = uTime.z;
  float px = 1.0 / uResolution.y;
  vLevels = vec4(0.165 + 0.03 * bass + 0.02 * beat, px, 0.03 + 0.25 * bass * bass + 0.18 * beat, 1.0 + 0.2 * beat);
  float peakWidth = 0.0012 + 0.6 * px, echoWidth = 0.0014 + 0.6 * px;
  vWidths = vec3(1.0 / (peakWidth * peakWidth), 1.0 / (echoWidth * echoWidth), float(max(uCounts.x, 1)));
}
