// Plasmakugel: the 80s plasma ball; 3 to 14 lightning bolts reach from the
// electrode for the glass, more with the level and on a drop.
out vec4 fragColor;

const float BALL = 0.4;

float zigzag(float s, float k, float tt) {
  float high = uEnergy.z;
  return ((valueNoise(vec2(5.0 * s - 2.3 * tt, 13.1 * k)) - 0.5) * 0.22 +
          (valueNoise(vec2(13.0 * s - 5.1 * tt, 7.7 * k)) - 0.5) * 0.08 +
          (valueNoise(vec2(31.0 * s - 11.0 * tt, 3.3 * k)) - 0.5) * 0.03 * (0.4 + 1.5 * high)) *
         sin(PI * clamp(s, 0.0, 1.0));
}

float bolt(vec2 p, vec2 a, vec2 b, float w, float k, float tt) {
  vec2 ab = b - a;
  float len = length(ab);
  vec2 dir = ab / max(len, 1e-5);
  float s = dot(p - a, dir) / max(len, 1e-5);
  if (s < -0.05 || s > 1.05) return 0.0;
  float across = dot(p - a, vec2(-dir.y, dir.x));
  float d = abs(across - zigzag(s, k, tt) * len);
  float core = exp(-d * d / (w * w));
  float glow = 0.25 * exp(-d / (6.0 * w));
  if (s > 0.55) {
    float s2 = (s - 0.55) / 0.45;
    float branch = across - (zigzag(s, k + 0.5, 1.3 * tt) + 0.18 * s2 * s2 * sign(hash11(k) - 0.5)) * len;
    core += 0.6 * exp(-branch * branch / (0.5 * w * w)) * (1.0 - s2);
  }
  return (core + glow) * smoothstep(1.05, 0.9, s);
}

void main() {
  vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y);
  float t = uTime.x, beat = uTime.z, level = uTime.w, high = uEnergy.z, flash = uFx.x;
  float r = length(p);
  vec3 col = 0.03 * palette(0.7) * exp(-2.5 * r) * (0.6 + level);

  if (r < BALL) {
    float z = sqrt(BALL * BALL - r * r) / BALL;
    col += 0.05 * palette(0.75) * (0.5 + 0.5 * valueNoise(8.0 * p + 0.3 * t)) * (1.0 - 0.5 * z);
    int count = 3 + int(11.0 * clamp(1.3 * level + flash, 0.0, 1.0));
    for (int i = 0; i < 14; ++i) {
      if (i >= count) break;
      float k = float(i + 1);
      float endAngle = 2.399 * k + t * (0.15 + 0.1 * hash11(k)) + 0.6 * sin(0.3 * t + k);
      float lift = sin(t * (0.2 + 0.13 * hash11(3.0 * k)) + 1.7 * k);
      vec2 end = vec2(cos(endAngle), sin(endAngle)) * BALL * (0.92 + 0.06 * lift) * sqrt(max(1.0 - 0.6 * lift * lift, 0.0));
      float behind = 0.55 + 0.45 * lift;
      float band = textureLod(uSpectrum, 0.04 + 0.8 * hash11(5.3 * k), 0.0).r;
      float flicker = 0.75 + 0.25 * sin(37.0 * t + 11.0 * k) * (0.3 + high);
      float strength = (0.35 + 1.3 * band + 0.8 * beat + 1.2 * flash) * flicker * behind;
      float w = 0.0022 + 0.002 * band;
      vec3 tint = palette(fract(0.17 * k));
      col += mix(tint, vec3(1.0), 0.45) * bolt(p, vec2(0.0), end, w, k, t * (1.0 + 0.6 * high)) * strength;
      col += tint * exp(-70.0 * length(p - end)) * 0.9 * strength;
    }
    col += mix(palette(0.2), vec3(1.0), 0.5) * (1.8 * exp(-60.0 * r) + 0.4 * exp(-18.0 * r)) * (0.7 + 0.6 * beat + flash);
    col += vec3(0.6, 0.65, 0.8) * 0.12 * pow(r / BALL, 10.0);
    vec2 hl = p - vec2(-0.14, 0.17);
    col += 0.18 * exp(-900.0 * dot(hl, hl));
    float arc = length(p - vec2(-0.05, 0.05)) - 0.33;
    col += 0.06 * exp(-9000.0 * arc * arc) * smoothstep(0.0, 0.2, -(p.x + p.y));
  } else {
    col += vec3(0.5, 0.55, 0.7) * 0.1 * exp(-400.0 * (r - BALL));
  }
  if (p.y < -0.38 && p.y > -0.5 && abs(p.x) < 0.16 + 0.5 * (-0.38 - p.y)) {
    col = vec3(0.004) + 0.25 * palette(0.7) * exp(-40.0 * (-0.38 - p.y)) * (0.5 + level);
  }
  fragColor = vec4(col, 1.0);
}
