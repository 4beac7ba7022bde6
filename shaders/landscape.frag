// Terrain: anti-aliased grid lines that glow with the height, the cover laid
// on the surface; everything adds up like a hologram.
in vec2 vGrid;
in float vHeight;
out vec4 oColor;

layout(location = 1) uniform vec4 uTerrain;  // height, lift, cover share, brightness

void main() {
  float u = vGrid.x, v = vGrid.y, h = vHeight;
  vec2 g = vGrid * vec2(64.0, 48.0);
  vec2 d = abs(fract(g - 0.5) - 0.5) / max(fwidth(g), vec2(1e-5));
  float line = 1.0 - min(min(d.x, d.y), 1.0);
  float fade = smoothstep(1.0, 0.35, v) * smoothstep(0.0, 0.05, v) * smoothstep(0.0, 0.06, u) * smoothstep(1.0, 0.94, u);
  vec3 colour = palette(0.15 + 0.8 * h);
  float glow = 0.25 + 1.6 * h;
  float body = 0.0;
  float share = uTerrain.z * uCoverInfo.x;
  if (share > 0.001) {
    vec3 cover = coverAt(coverFit(vec2(u, v), 13.0 / 9.0), 0.0);
    colour = mix(colour, 0.9 * cover + 0.25 * colour, share);
    glow = min(0.25 + h * mix(1.6, 0.35, share), mix(99.0, 1.2, share));
    body = 0.55 * share;
  }
  oColor = vec4(colour * glow * (0.85 * line + body) * fade * uTerrain.w, 1.0);
}
