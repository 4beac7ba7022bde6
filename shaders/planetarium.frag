// Planetarium: the night sky as a dome turning about the pole star, with
// the Milky Way, three star layers, constellations lit by the spectrum and
// meteors on the beat.
out vec4 fragColor;

mat2 rot(float a) {
  float c = cos(a), s = sin(a);
  return mat2(c, -s, s, c);
}
vec3 tilt(vec3 v, float a) { v.yz = rot(a) * v.yz; return v; }
vec3 spinY(vec3 v, float a) { v.xz = rot(-a) * v.xz; return v; }

vec3 starDir(vec3 cell, float scale) {
  vec3 h = hash31(dot(cell, vec3(1.0, 57.0, 113.0)));
  return normalize((cell + 0.2 + 0.6 * h) / scale);
}

float chord(vec3 p, vec3 a, vec3 b) {
  vec3 ab = b - a;
  float h = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-8), 0.0, 1.0);
  return length(p - a - ab * h);
}

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  float t = uTime.x, level = uTime.w, beat = uTime.z;
  vec3 rd = spinY(tilt(normalize(vec3(uv.x, uv.y + 0.25, 1.1 * uView.z)), -0.35 - 0.5 * uView.y), uView.x);
  vec3 sky = tilt(spinY(tilt(rd, -0.9), 0.017 * t), 0.9);

  vec3 col = mix(vec3(0.01, 0.02, 0.05), vec3(0.0, 0.0, 0.012), clamp(1.4 * rd.y, 0.0, 1.0));

  // Milky Way.
  float band = 5.0 * dot(sky, normalize(vec3(0.3, 0.2, 1.0)));
  band = exp(-band * band);
  vec2 mw = vec2(atan(sky.x, sky.z), sky.y);
  float dust = valueNoise(9.0 * mw) * valueNoise(23.0 * mw);
  col += mix(palette(0.7), vec3(0.8, 0.75, 1.0), 0.5) * band * (0.05 + 0.12 * dust) * (0.8 + 0.4 * level);

  // Stars.
  for (int layer = 0; layer < 3; ++layer) {
    float scale = layer == 0 ? 14.0 : (layer == 1 ? 36.0 : 58.0);
    vec3 cell = floor(sky * scale);
    vec3 dir = starDir(cell, scale);
    float m = pow(hash11(dot(cell, vec3(7.0, 3.0, 11.0))), 6.0);
    float d = acos(clamp(dot(sky, dir), -1.0, 1.0));
    float twinkle = 0.7 + 0.3 * sin(t * (2.0 + 6.0 * hash11(91.0 * m)) + 40.0 * m);
    vec3 tint = mix(vec3(0.75, 0.85, 1.0), vec3(1.0, 0.85, 0.7), hash11(17.0 * m));
    col += tint * exp(-d * d * 6.0e5 / (0.3 + m)) * (0.4 + 5.0 * m) * twinkle;
  }

  // Constellations.
  vec3 cell = floor(5.0 * sky);
  vec3 a = starDir(cell, 5.0);
  float lines = 0.0;
  for (int k = 0; k < 3; ++k) {
    vec3 nb = cell + (k == 0 ? vec3(1.0, 0.0, 0.0) : (k == 1 ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0)));
    if (hash11(dot(nb, vec3(3.0, 5.0, 7.0))) < 0.3) continue;
    lines += exp(-500.0 * chord(sky, a, starDir(nb, 5.0)));
  }
  float which = hash11(dot(cell, vec3(1.0, 2.0, 3.0)));
  float s = textureLod(uSpectrum, 0.05 + 0.85 * which, 0.0).r;
  col += palette(which) * lines * (0.12 + 0.9 * s);

  // Meteors.
  float id = floor(0.7 * t);
  vec3 rr = hash31(id);
  float life = fract(0.7 * t);
  vec2 start = vec2(1.4 * rr.x - 0.7, 0.2 + 0.3 * rr.y);
  vec2 dir = normalize(vec2(-0.8 + 0.4 * rr.z, -0.5));
  vec2 head = start + dir * 0.8 * life;
  vec2 rel = uv - head;
  float along = -dot(rel, dir);
  float across = dot(rel, vec2(-dir.y, dir.x));
  float meteor = (along >= 0.0 ? 1.0 : 0.0) * exp(-9.0 * along) * exp(-2.0e5 * across * across) *
                 smoothstep(1.0, 0.6, life);
  col += mix(vec3(1.0), palette(0.4), 0.3) * meteor * (0.2 + 1.5 * beat);

  // Haze at the lower edge.
  col += palette(0.8) * 0.045 * exp(-7.0 * (uv.y + 0.5)) * (0.8 + 0.4 * level);
  fragColor = vec4(col, 1.0);
}
