// Polarlicht: glowing curtains in 36 layers above a mountain ridge and a
// still lake that mirrors them; the spectrum spreads from left to right.
out vec4 fragColor;

mat2 rot(float a) {
  float c = cos(a), s = sin(a);
  return mat2(c, -s, s, c);
}

float tPrime() { return uTime.x + 0.3 * uTime.y; }

vec3 aurora(vec3 rd) {
  float tp = tPrime();
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 36; ++i) {
    float height = 1.0 + 0.09 * float(i);
    float dist = height / rd.y;
    vec3 pt = vec3(0.0, 0.0, 0.6 * tp) + rd * dist;
    vec2 q = pt.xz * 0.25;
    float warp = 3.0 * valueNoise(0.35 * q + vec2(0.05 * tp, 0.0)) + 0.8 * valueNoise(0.9 * q - 0.08 * tp);
    float curtain = pow(max(1.0 - abs(sin(0.55 * q.x + 2.2 * warp + 0.12 * tp)), 0.0), 6.0);
    float s = textureLod(uSpectrum, mix(0.03, 0.95, clamp(0.06 * q.x + 0.5, 0.0, 1.0)), 0.0).r;
    vec3 tint = mix(vec3(0.15, 1.0, 0.45), palette(0.85), float(i) / 36.0);
    tint = mix(tint, palette(0.4), 0.25);
    sum += tint * curtain * (0.06 + 0.28 * s * s) * exp(-0.03 * dist);
  }
  return sum * (0.8 + 0.6 * uTime.w + 0.5 * uTime.z);
}

vec3 sky(vec3 rd) {
  vec3 c = mix(vec3(0.01, 0.015, 0.035), vec3(0.0, 0.0, 0.01), clamp(1.5 * rd.y, 0.0, 1.0));
  if (hash21(floor(260.0 * vec2(atan(rd.x, rd.z), rd.y))) >= 0.997) c += 0.8 * smoothstep(0.02, 0.2, rd.y);
  if (rd.y > 0.0) c += aurora(rd);
  return c;
}

float ridgeAt(vec3 rd) {
  float az = atan(rd.x, rd.z);
  return 0.02 + 0.05 * valueNoise(vec2(3.0 * az, 1.0)) + 0.03 * valueNoise(vec2(9.0 * az, 2.0));
}

const vec3 MOUNTAIN = vec3(0.004, 0.006, 0.012);

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  vec3 rd = normalize(vec3(uv.x, uv.y + 0.18, uView.z));
  rd.yz = rot(-0.6 * uView.y) * rd.yz;
  rd.xz = rot(uView.x) * rd.xz;
  float ridge = ridgeAt(rd);
  vec3 col;
  if (rd.y > ridge) {
    col = sky(rd);
  } else if (rd.y >= 0.0) {
    col = MOUNTAIN + 0.05 * sky(normalize(vec3(rd.x, ridge + 0.02, rd.z)));
  } else {
    vec3 r = vec3(rd.x, -rd.y, rd.z);
    float ry = min(rd.y, -1e-3);
    r.x += (valueNoise(vec2(6.0 * rd.x / ry, 4.0 / ry - 0.6 * tPrime())) - 0.5) * (0.01 + 0.03 * uEnergy.z);
    r = normalize(r);
    vec3 m = r.y > ridgeAt(r) ? sky(r) : MOUNTAIN;
    col = 0.55 * m + vec3(0.01, 0.015, 0.03) * (1.0 + rd.y);
  }
  fragColor = vec4(col, 1.0);
}
