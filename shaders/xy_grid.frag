// Oszilloskop-Kunst: the graticule and the glass of the tube.
in vec2 vUv;
out vec4 oColor;

void main() {
  vec2 c = gl_FragCoord.xy - 0.5 * uResolution.xy;
  float size = 0.42 * min(uResolution.x, uResolution.y);
  vec2 g = 4.0 * c / size;  // eight squares across the full deflection
  vec2 dg = abs(g - round(g));
  float lines = (1.0 - smoothstep(0.0, 0.025, min(dg.x, dg.y))) * 0.06;
  float axes = (1.0 - smoothstep(0.0, 1.5, min(abs(c.x), abs(c.y)))) * 0.12;
  float inside = max(abs(g.x), abs(g.y)) <= 4.0 ? 1.0 : 0.0;
  float r = length(c) / size;
  vec3 col = vec3(0.3, 0.9, 0.55) * (lines + axes) * inside +
             vec3(0.02, 0.06, 0.04) * exp(-1.5 * r * r) * (0.6 + uTime.w);
  oColor = vec4(col, 1.0);
}
