in vec2 vCorner;
flat in vec3 vColor;
flat in float vPetal;
out vec4 oColor;

void main() {
  float x = vCorner.x, y = vCorner.y;
  vec3 c;
  if (vPetal > 0.5) {
    float w = 1.0 - x * x;
    float d = abs(y) / max(w, 0.001);
    float shape = smoothstep(1.0, 0.6, d) * smoothstep(1.0, 0.85, abs(x));
    float midrib = 0.5 * exp(-60.0 * y * y);
    c = vColor * shape * (0.6 + midrib);
  } else {
    float r = length(vCorner);
    float body = smoothstep(1.0, 0.7, r);
    // Lit from the upper left.
    float bump = 0.55 + 0.45 * clamp(dot(normalize(vec3(x, y, 0.6)), normalize(vec3(-0.4, 0.5, 0.8))), 0.0, 1.0);
    c = vColor * body * bump * (0.7 + 0.6 * exp(-4.0 * r * r));
  }
  oColor = vec4(c, 1.0);
}
