// A soft point, or a flat bokeh disc with a brighter rim when out of focus.
in vec2 vLocal;
in float vHalf;
in vec3 vColor;
in float vBokeh;
out vec4 fragColor;

void main() {
  float r = length(vec2(max(abs(vLocal.x) - vHalf, 0.0), vLocal.y));
  if (r > 1.0) discard;
  float gauss = exp(-4.0 * r * r);
  float disc = smoothstep(1.0, 0.85, r) * (0.75 + 0.35 * smoothstep(0.5, 0.95, r)) * 0.6;
  fragColor = vec4(vColor * mix(gauss, disc, vBokeh), 1.0);
}
