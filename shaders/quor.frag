// Quor: a glowing ring bent by the spectrum, left channel on the left half,
// with a thin peak ring inside, an echo ring turning the other way, rays per
// band and a core that breathes with the bass.
flat in vec2 vTurn;  // see quor.vert
flat in vec2 vAngle;
flat in vec3 vCoreColor;
flat in vec4 vToPlane;
flat in vec4 vLevels;
flat in vec3 vWidths;
out vec4 fragColor;

// The turn whose cosine and sine are cs.
mat2 turn(vec2 cs) { return mat2(cs.x, -cs.y, cs.y, cs.x); }

// A glowing line at distance d, of width w given as 1 / w^2.
float line(float d, float inverseSquare) { return exp(-d * d * inverseSquare); }

// The angle of a point turned back by `turn` from the point at angle a, as
// atan(y, |x|) gives it: folded onto the right half, -PI/2 to PI/2. One
// atan for both rings instead of one each.
float foldedAngle(float a, float turn) {
  float t = a - turn;
  t -= TAU * floor(t * (1.0 / TAU) + 0.5);
  return abs(t) > 0.5 * PI ? sign(t) * PI - t : t;
}

void main() {
  vec2 p = mat2(vToPlane.xy, vToPlane.zw) * (gl_FragCoord.xy - 0.5 * uResolution.xy);
  float px = vLevels.y;
  float r = length(p);
  float glow = uEnergy.w;

  // Main ring.
  vec2 q = turn(vTurn) * p;
  float angle = atan(p.y, p.x);
  float u = foldedAngle(angle, vAngle.x) * (1.0 / PI) + 0.5;
  float right = smoothstep(-0.08, 0.08, q.x / max(r, 0.001));
  vec2 sp = spectrumSide(u, right);
  float s = sp.x, peak = sp.y;
  float base = vLevels.x;
  float R = base + 0.17 * s;
  float d = r - R;
  float w = 0.0018 + 0.0035 * s + 0.7 * px;
  float halo = 0.012 / (abs(d) + 0.012) * (0.12 + 0.35 * s) * glow;
  vec3 col = palette(0.85 * u + 0.08) * (1.25 * line(d, 1.0 / (w * w)) + halo);

  // Peak ring inside, in the opposite colour.
  float pr = 0.84 * base + 0.08 * peak;
  col += palette(1.0 - u) * 0.5 * line(r - pr, vWidths.x);

  // Echo ring turning the other way.
  float ue = foldedAngle(angle, vAngle.y) * (1.0 / PI) + 0.5;
  float se = textureLod(uSpectrum, ue, 0.0).r;
  col += palette(0.7 * ue + 0.3) * line(r - (R + 0.04 + 0.1 * se), vWidths.y) * (0.18 + 0.35 * se);

  // Rays outward, one per band.
  float bands = vWidths.z;
  float ray = smoothstep(0.22, 0.0, abs(fract(u * bands) - 0.5));
  float len = 0.015 + 0.16 * s * s;
  if (r >= R) col += palette(u) * ray * exp(-(r - R) / len) * 0.55 * s;

  // Core.
  float inner = smoothstep(R, 0.0, r);
  col += vCoreColor * inner * inner * inner * vLevels.z;

  fragColor = vec4(col * vLevels.w, 1.0);
}
