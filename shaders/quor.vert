// Quor's full-screen triangle (see fullscreen.vert). The turns of the two
// rings and the core's colour are the same for every pixel: worked out here
// once per corner and handed on flat.
out vec2 vUv;
flat out vec2 vTurn;   // cos and sin of the main ring's turn
flat out vec2 vAngle;  // the main ring's turn and the echo ring's, within one round
flat out vec3 vCoreColor;

void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
  float t = uTime.x;
  float ring = -0.35 * sin(0.07 * t), echo = 0.05 * t;
  vTurn = vec2(cos(ring), sin(ring));
  vAngle = vec2(ring, mod(echo, TAU));
  vCoreColor = palette(0.12);
}
