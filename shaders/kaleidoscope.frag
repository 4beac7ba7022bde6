// Cover-Kaleidoskop: the cover of the playing track (or palette noise
// without one) folded into N mirrored segments and logarithmic rings that
// wander inward; a new segment count cross-fades from the previous one.
out vec4 fragColor;

layout(location = 0) uniform vec4 uKaleido;  // x cover, y segments, z previous, w blend

mat2 rot(float a) {
  float c = cos(a), s = sin(a);
  return mat2(c, -s, s, c);
}

vec3 source(vec2 q) {
  vec2 uv = abs(fract(0.5 * q + 0.5) * 2.0 - 1.0);
  if (uKaleido.x > 0.5) return textureLod(uCoverArt, vec2(uv.x, 1.0 - uv.y), 0.0).rgb;
  float n = 0.6 * valueNoise(5.0 * uv + 0.1 * uTime.x) + 0.4 * valueNoise(13.0 * uv);
  return palette(n) * (0.3 + 0.8 * n);
}

vec3 kaleido(vec2 p, float N) {
  float t = uTime.x, beat = uTime.z;
  float r = length(p);
  float seg = TAU / N;
  float a = atan(p.y, p.x) + 0.25 * uExtra.w;
  a = abs(mod(a, seg) - 0.5 * seg);
  float ring = fract(0.9 * log(max(r, 1e-4)) - 0.08 * uTime.y);
  float zoom = 0.75 - 0.18 * uEnergy.x - 0.06 * beat;
  vec2 q = vec2(cos(a), sin(a)) * (0.25 + 0.9 * ring) * zoom;
  q = rot(0.05 * t) * q + vec2(0.15 * sin(0.07 * t), 0.1 * cos(0.05 * t));
  vec3 col = source(q);
  col += palette(0.5) * (exp(-300.0 * a * r) + exp(-300.0 * (0.5 * seg - a) * r)) * (0.12 + 0.4 * beat);
  col *= 0.6 * smoothstep(0.0, 0.06, ring) * smoothstep(1.0, 0.94, ring) + 0.4;
  return col;
}

void main() {
  vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y);
  float r = length(p), beat = uTime.z;
  vec3 col = kaleido(p, max(uKaleido.y, 1.0));
  if (uKaleido.w < 1.0) col = mix(kaleido(p, max(uKaleido.z, 1.0)), col, smoothstep(0.0, 1.0, uKaleido.w));
  col *= 0.7 + 0.35 * uTime.w + 0.25 * beat;
  col *= 1.0 - 0.45 * smoothstep(0.3, 0.9, r);
  col += vec3(1.0) * exp(-30.0 * r) * 0.4 * (0.4 + beat);
  fragColor = vec4(col * 0.85, 1.0);
}
