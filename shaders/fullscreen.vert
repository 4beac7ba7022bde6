// One triangle that covers the screen, drawn with glDrawArrays(GL_TRIANGLES,
// 0, 3) and an empty vertex array: vertices (0, 0), (2, 0), (0, 2) in uv.
out vec2 vUv;

void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
