// Wolkenflug: a flight over a sea of clouds into the sunrise. The cloud
// layer (heights 0..1.4) is marched in 56 samples; loud passages pile the
// clouds up, drops and strong beats light them from within.
out vec4 fragColor;

const vec3 SUN = vec3(0.0, 0.1, 0.995);

mat2 rot(float a) {
  float c = cos(a), s = sin(a);
  return mat2(c, -s, s, c);
}

float valueNoise3(vec3 p) {
  vec3 i = floor(p), f = fract(p);
  vec3 u = f * f * (3.0 - 2.0 * f);
  float n = dot(i, vec3(1.0, 57.0, 113.0));
  float a = mix(hash11(n), hash11(n + 1.0), u.x);
  float b = mix(hash11(n + 57.0), hash11(n + 58.0), u.x);
  float c = mix(hash11(n + 113.0), hash11(n + 114.0), u.x);
  float d = mix(hash11(n + 170.0), hash11(n + 171.0), u.x);
  return mix(mix(a, b, u.y), mix(c, d, u.y), u.z);
}

float fbm(vec3 p, int octaves) {
  float sum = 0.0, amp = 0.5;
  for (int i = 0; i < 5; ++i) {
    if (i >= octaves) break;
    sum += amp * valueNoise3(p);
    p = p * 2.03 + vec3(1.7, 9.2, 3.1);
    amp *= 0.5;
  }
  return sum;
}

float density(vec3 p, int octaves) {
  float h = p.y / 1.4;
  float top = 0.35 + 0.5 * valueNoise3(vec3(0.08 * p.xz, 0.0)) + 0.25 * uFx.y + 0.15 * uEnergy.x;
  float shape = smoothstep(0.0, 0.15, h) * smoothstep(top, 0.4 * top, h);
  if (shape <= 0.0) return 0.0;  // above the towers: no noise needed
  vec3 q = p * vec3(0.55, 0.8, 0.55) + vec3(0.015 * uTime.x, -0.01 * uTime.x, 0.0);
  return 4.0 * max(fbm(q, octaves) * shape - 0.3, 0.0);
}

vec3 skyColor(vec3 rd) {
  float sd = max(dot(rd, SUN), 0.0);
  vec3 zenith = mix(vec3(0.02, 0.04, 0.11), 0.06 * palette(0.9), 0.4);
  vec3 horizon = 0.75 * mix(vec3(1.0, 0.5, 0.28), palette(0.15), 0.3);
  vec3 c = mix(horizon, zenith, pow(smoothstep(-0.02, 0.6, rd.y), 0.6));
  return c + vec3(1.0, 0.75, 0.5) * (8.0 * pow(sd, 800.0) + 0.35 * pow(sd, 40.0) + 0.08 * pow(sd, 6.0)) *
                 (0.9 + 0.3 * uTime.z);
}

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  float t = uTime.x;
  vec3 cam = vec3(0.6 * sin(0.04 * t), 2.6 + 0.15 * sin(0.07 * t), 0.8 * uTime.y);
  vec3 rd = normalize(vec3(uv.x, uv.y - 0.12, 1.25 * uView.z));
  rd.xy = rot(-0.05 * sin(0.09 * t)) * rd.xy;
  rd.yz = rot(-0.5 * uView.y) * rd.yz;
  rd.xz = rot(uView.x) * rd.xz;

  if (rd.y >= -0.005) {
    fragColor = vec4(skyColor(rd), 1.0);
    return;
  }
  float t0 = (1.4 - cam.y) / rd.y;
  float t1 = min((0.0 - cam.y) / rd.y, t0 + 14.0);
  float stepLen = (t1 - t0) / 56.0;
  float n = floor(0.5 * t);
  float flash = 2.5 * uFx.x + 1.5 * max(uTime.z - 0.6, 0.0) * uEnergy.x;
  vec3 bolt = cam + vec3((hash11(n) - 0.5) * 8.0, -1.4, 6.0 + 6.0 * hash11(n + 3.0));
  vec3 sunLight = 1.3 * mix(vec3(1.0, 0.7, 0.45), palette(0.2), 0.25);
  vec3 shadowCol = mix(vec3(0.05, 0.07, 0.16), 0.15 * palette(0.85), 0.35);
  vec3 acc = vec3(0.0);
  float trans = 1.0;
  float dist = t0 + stepLen * hash21(gl_FragCoord.xy);
  for (int i = 0; i < 56; ++i) {
    vec3 p = cam + rd * dist;
    float d = density(p, 5);
    if (d > 0.002) {
      float shadow = density(p + 0.3 * SUN + vec3(0.0, 0.12, 0.0), 2);
      float lit = exp(-5.0 * shadow);
      float hf = clamp(p.y / 1.4, 0.0, 1.0);
      vec3 c = mix(shadowCol, 1.8 * shadowCol, hf) + sunLight * lit * (0.55 + 0.5 * uTime.w) +
               vec3(0.85, 0.85, 1.0) * 4.0 * flash * exp(-0.6 * length(p - bolt));
      float a = 1.0 - exp(-1.8 * d * stepLen);
      acc += c * a * trans;
      trans *= 1.0 - a;
      if (trans < 0.02) break;
    }
    dist += stepLen;
  }
  vec3 col = acc + trans * mix(0.6 * shadowCol, 0.6 * skyColor(normalize(vec3(rd.x, 0.0, rd.z))), 0.5);
  col = mix(col, skyColor(normalize(vec3(rd.x, 0.01, rd.z))), 1.0 - exp(-0.035 * t0));
  fragColor = vec4(col, 1.0);
}
