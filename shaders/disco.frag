// Lichtorgel 1975: a disco with a mirror ball, light beams in the haze and
// an LED dance floor that can show the cover as a 24 x 24 LED wall.
out vec4 fragColor;

void main() {
  vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y);
  float t = uTime.x, beat = uTime.z, level = uTime.w;
  float A = uResolution.x / (2.0 * uResolution.y);
  vec3 col = vec3(0.012, 0.006, 0.02);

  if (p.y < -0.08) {
    // Dance floor.
    float depth = 0.35 / (-0.08 - p.y + 0.02);
    vec2 fp = vec2(p.x * depth, depth);
    vec2 tc = fp * vec2(4.0, 2.0);
    vec2 tile = floor(tc);
    vec2 ft = fract(tc);
    float edge = min(min(ft.x, 1.0 - ft.x), min(ft.y, 1.0 - ft.y));
    float border = smoothstep(0.0, 0.06, edge);
    float column = clamp((tile.x + 8.0) / 16.0, 0.0, 1.0);
    float lv = textureLod(uSpectrum, clamp(1.8 * abs(column - 0.5), 0.0, 1.0), 0.0).r;
    float wd = mod(tile.y - 6.0 * t, 8.0) - 1.0;
    float wave = exp(-wd * wd) * beat;
    float checker = mod(tile.x + tile.y + floor(2.0 * t), 2.0);
    float on = clamp(1.3 * lv + wave + 0.15 * checker * level, 0.0, 1.5);
    vec3 tint = palette(fract(column + 0.13 * tile.y));
    float weight = coverOwn();
    if (weight > 0.001) {
      vec2 cp = vec2(fp.x / 3.2 + 0.5, (fp.y - 0.75) / 3.6);
      vec2 led = (floor(cp * 24.0) + 0.5) / 24.0;
      if (cp.x >= 0.0 && cp.x <= 1.0 && cp.y >= 0.0 && cp.y <= 1.0) {
        vec3 art = coverAt(coverFit(led, 1.0), 1.0);
        float dotShape = smoothstep(0.5, 0.3, length(fract(cp * 24.0) - 0.5));
        tint = mix(tint, art * (1.2 + 0.4 * dotShape) + 0.03, 0.9 * weight);
        on = mix(on, max(0.6 * on, 0.75), weight);
      }
    }
    col = tint * on * border * 0.9 * exp(-0.12 * depth) + vec3(0.02, 0.015, 0.03) * (1.0 - border);
  } else {
    // Mirror dots on the walls.
    vec2 ball = vec2(0.0, 0.36);
    for (int i = 0; i < 40; ++i) {
      vec3 h = hash31(7.3 * float(i));
      float ang = TAU * h.x + t * (0.35 + 0.1 * h.y);
      float radius = 0.25 + 1.2 * A * h.z;
      vec2 pos = ball + vec2(radius * cos(ang), 0.45 * radius * sin(ang) - 0.05);
      vec2 d = p - pos;
      col += mix(vec3(1.0), palette(h.y), 0.5) * exp(-9000.0 * dot(d, d)) * (0.35 + 0.8 * level);
    }
  }

  // Four beams from the upper corners.
  for (int i = 0; i < 4; ++i) {
    float fi = float(i);
    float sgn = i < 2 ? 1.0 : -1.0;
    vec2 origin = vec2(-sgn * 0.95 * A, 0.5);
    float sweep = 0.5 * sin(t * (0.5 + 0.17 * fi) + 1.7 * fi);
    vec2 dir = normalize(vec2(sgn * (0.55 + 0.3 * sweep), -0.8));
    vec2 rel = p - origin;
    float along = dot(rel, dir);
    float across = abs(dot(rel, vec2(-dir.y, dir.x)));
    float width = 0.02 + 0.12 * along;
    float beam = smoothstep(width, 0.3 * width, across) * (along >= 0.0 ? 1.0 : 0.0) * exp(-1.1 * along);
    float haze = 0.6 + 0.4 * valueNoise(6.0 * p + vec2(0.2 * t, 0.0));
    float strength = 0.12 + 0.5 * textureLod(uSpectrum, 0.1 + 0.22 * fi, 0.0).r + (i < 2 ? 0.6 * beat : 0.0);
    col += palette(fi / 3.0) * beam * haze * strength;
  }

  // Mirror ball.
  vec2 b = p - vec2(0.0, 0.36);
  const float R = 0.085;
  if (length(b) < R) {
    vec3 n = vec3(b / R, sqrt(max(1.0 - dot(b, b) / (R * R), 0.0)));
    vec2 fc = vec2(6.0 * (atan(n.x, n.z) + 0.8 * t), 7.0 * asin(clamp(n.y, -1.0, 1.0)));
    vec2 facet = floor(fc);
    vec2 ff = fract(fc);
    float seam = smoothstep(0.0, 0.08, min(min(ff.x, 1.0 - ff.x), min(ff.y, 1.0 - ff.y)));
    float shine = 3.0 * pow(hash21(facet + floor(3.0 * t)), 8.0);
    vec3 ballCol = vec3(0.25, 0.25, 0.3) * (0.4 + 0.6 * n.z) + mix(vec3(1.0), palette(hash21(facet)), 0.4) * shine;
    col += ballCol * mix(0.6, 1.0, seam);
  }
  col += vec3(1.0, 0.95, 0.9) * exp(-18.0 * length(b)) * (0.15 + 0.4 * beat);
  if (p.y > 0.36 + R) col += 0.15 * smoothstep(0.002, 0.0, abs(p.x));

  col += 0.03 * palette(0.5) * (0.5 + level);
  fragColor = vec4(col, 1.0);
}
