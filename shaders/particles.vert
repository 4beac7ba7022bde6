// Star-flight overlay: stateless light points flying toward the viewer, one
// point sprite each: a vertex a point instead of six corners, the vertex
// work being the software rasteriser's serial part.
layout(location = 0) uniform float uMargin;

out vec3 vColor;
out float vAlpha;

void main() {
  float i = float(gl_VertexID);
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
  // The square ends where the point's falloff has dropped to 4 % (0.8 of
  // the corner reach in particles.frag): the tail beyond adds nothing the
  // eye sees, and the square is what the blended fill of 1400 points costs.
  // The view turns the picture, not the points: they are round.
  vec2 pix = viewPixel(0.5 * uResolution.xy + pos * uResolution.y);
  gl_PointSize = 3.2 * size * uView.z;
  // A point whose centre is off the viewport is dropped whole: the renderer
  // widens the viewport by the largest half point (uMargin pixels) on
  // every side, so that a point half off the picture still shows its part.
  gl_Position = vec4((pix + uMargin) / (uResolution.xy + 2.0 * uMargin) * 2.0 - 1.0, 0.0, 1.0);
}
