in vec2 vGrid;
in float vHeight;
in float vDepth;
out vec4 oColor;

// About one pixel wide at every distance.
float gridLine(float c) { return 1.0 - smoothstep(0.0, 1.4 * fwidth(c), abs(fract(c - 0.5) - 0.5)); }

void main() {
  float h = vHeight;
  float lines = max(gridLine(vGrid.x), gridLine(vGrid.y));
  vec3 lineColour = palette(0.15 + 0.8 * h) * (1.3 + 2.4 * h) * (1.0 + 0.4 * uTime.z);
  vec3 surface = vec3(0.012, 0.006, 0.03) + palette(0.3) * h * 0.08;
  vec3 col = mix(surface, lineColour, lines);
  col = mix(col, 0.08 * mix(uColorB.rgb, uColorC.rgb, 0.6), smoothstep(0.35, 1.0, vDepth));
  oColor = vec4(col, 1.0);
}
