// Star-flight overlay: stateless light points flying toward the viewer, one
// instance per point, six corners each.
out vec2 vCorner;
out vec3 vColor;
out float vAlpha;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0),
                                 vec2(1.0, 1.0), vec2(-1.0, 1.0));

void main() {
  float i = float(gl_InstanceID);
  vec3 h = hash31(1.731 * i + 11.0);
  float speed = 0.35 + 0.65 * h.x;
  float z = fract(h.z - uTime.y * speed * 0.12);  // 1 far, 0 just passed
  float angle = TAU * h.x + 3.0 * h.y;
  float radius = 0.12 + 1.3 * h.y;
  float persp = 1.0 / (3.0 * z + 0.12);
  vec2 pos = vec2(cos(angle), sin(angle)) * radius * persp * 0.17;
  float size = min((0.7 + 2.0 * h.z) * persp * 0.3 * (1.0 + 0.7 * uTime.z) + 0.8, 12.0);
  vAlpha = smoothstep(1.0, 0.7, z) * smoothstep(0.0, 0.08, z) * (0.25 + 0.75 * uTime.w);
  vColor = palette(h.y);
  // The quad ends where the point's falloff has dropped to 4 %: the tail
  // beyond adds nothing the eye sees, and the quad's corners are what the
  // blended fill of 1400 points costs.
  vec2 corner = 0.8 * kCorners[gl_VertexID % 6];
  vCorner = corner;
  vec2 pix = viewPixel(0.5 * uResolution.xy + pos * uResolution.y + corner * size * 2.0);
  gl_Position = vec4(pix * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}
