// Menger-Flug: an endless flight through the corridors of a Menger sponge;
// the music turns the folds against each other and lights the edges.
out vec4 fragColor;

mat2 gTwist = mat2(1.0);

mat2 rot(float a) {
  float c = cos(a), s = sin(a);
  return mat2(c, -s, s, c);
}

float sponge(vec3 p, out vec4 trap) {
  p = mod(p + 1.0, 2.0) - 1.0;
  vec3 q = abs(p) - 1.0;
  float d = length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0);
  float s = 1.0;
  trap = vec4(1e9);
  for (int level = 0; level < 5; ++level) {
    p.xy = gTwist * p.xy;
    vec3 a = mod(p * s, 2.0) - 1.0;
    s *= 3.0;
    vec3 r = abs(1.0 - 3.0 * abs(a));
    float c = (min(max(r.x, r.y), min(max(r.y, r.z), max(r.z, r.x))) - 1.0) / s;
    d = max(d, c);
    trap = min(trap, vec4(r, float(level)));
  }
  return d;
}

float dist(vec3 p) {
  vec4 trap;
  return sponge(p, trap);
}

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  float t = uTime.x, beat = uTime.z;
  gTwist = rot(0.06 * sin(0.1 * t) + 0.12 * uEnergy.y);
  float z = 0.35 * uTime.y;
  uv = rot(-0.15 * sin(0.07 * t)) * uv;
  vec3 ro = vec3(0.12 * sin(0.7 * z), 0.12 * cos(0.53 * z), z);
  vec3 rd = normalize(vec3(uv, 1.1 * uView.z));
  rd.yz = rot(uView.y) * rd.yz;
  rd.xz = rot(uView.x) * rd.xz;

  vec3 fog = 0.06 * palette(0.15);
  float glow = 0.0, d = 0.0, h = 1e9;
  int steps = 0;
  for (int i = 0; i < 100; ++i) {
    steps = i;
    h = dist(ro + rd * d);
    glow += 0.01 * exp(-40.0 * abs(h));
    if (abs(h) < 0.0006 * d || d > 12.0) break;
    d += 0.8 * h;
  }
  vec3 col = fog;
  if (abs(h) < 0.0006 * d + 1e-4 && d <= 12.0) {
    vec3 p = ro + rd * d;
    vec4 trap;
    sponge(p, trap);
    vec2 e = vec2(0.0008, 0.0);
    vec3 n = normalize(vec3(dist(p + e.xyy) - dist(p - e.xyy), dist(p + e.yxy) - dist(p - e.yxy),
                            dist(p + e.yyx) - dist(p - e.yyx)));
    float occ = pow(1.0 - float(steps) / 100.0, 1.5);
    float head = max(dot(n, -rd), 0.0);
    vec3 albedo = palette(fract(0.18 * trap.w + 0.05 * p.z + 0.1 * min(trap.x, trap.y)));
    col = albedo * (0.03 + 0.55 * head * head) * occ / (1.0 + 0.25 * d * d);
    float s = textureLod(uSpectrum, fract(0.25 * p.z), 0.0).r;
    col += palette(0.8) * exp(-9.0 * min(trap.x, min(trap.y, trap.z))) * (0.1 + 1.6 * s * s) * occ;
    col = mix(col, fog, 1.0 - exp(-0.3 * d));
  }
  col += 0.15 * palette(0.6) * min(glow, 1.0) * (0.5 + beat);
  fragColor = vec4(col, 1.0);
}
