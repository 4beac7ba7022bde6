// Wasser: gliding over an ocean at dusk. Long swell follows the bass,
// middle waves the mids, fine ripples the highs; the sun sets in the haze.
out vec4 fragColor;

const vec3 SUN = vec3(0.0, 0.0698, 0.9976);
const float SUN_R = 0.075;

mat2 rot(float a) {
  float c = cos(a), s = sin(a);
  return mat2(c, -s, s, c);
}

float waves(vec2 xz, int octaves) {
  float amp = 0.32 * (0.4 + uEnergy.x), freq = 0.18, h = 0.0;
  vec2 dir = vec2(1.0, 0.3);
  for (int i = 0; i < 8; ++i) {
    if (i >= octaves) break;
    float band = i < 2 ? uEnergy.x : (i < 5 ? uEnergy.y : uEnergy.z);
    h += amp * exp(sin(dot(xz, normalize(dir)) * freq + uTime.x * (0.6 + 0.15 * float(i))) - 1.0) * (0.5 + band);
    dir = rot(1.7) * dir;
    freq *= 1.9;
    amp *= 0.42;
  }
  return h;
}

vec3 sky(vec3 rd) {
  float sd = max(dot(rd, SUN), 0.0);
  float pulse = 1.0 + 0.4 * uTime.z;
  vec3 c = mix(0.22 * palette(0.95) + vec3(0.03, 0.02, 0.03), vec3(0.01, 0.015, 0.04), smoothstep(0.0, 0.4, rd.y));
  vec3 warm = mix(vec3(1.0, 0.42, 0.16), palette(0.95), 0.2);
  c += warm * (0.2 * pow(sd, 14.0) + 0.45 * pow(sd, 60.0) + 0.2 * exp(-14.0 * abs(rd.y)) * sd * sd * sd) * pulse;
  float d = length(rd - SUN) / SUN_R;
  if (d < 1.2) {
    float disc = 1.0 - smoothstep(0.96, 1.02, d);
    float below = clamp((SUN.y - rd.y) / SUN_R, -1.0, 1.0);
    vec3 sunCol = mix(vec3(1.0, 0.92, 0.72), vec3(1.0, 0.42, 0.14), smoothstep(-0.8, 0.9, below)) * (1.0 - 0.3 * d * d);
    float s1 = (below - 0.38) / 0.07, s2 = (below - 0.68) / 0.11;
    float streaks = clamp(0.55 * exp(-s1 * s1) + 0.7 * exp(-s2 * s2), 0.0, 1.0);
    c = mix(c, 1.7 * sunCol * pulse, disc * (1.0 - streaks));
  }
  return c;
}

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  vec3 ro = vec3(0.0, 2.2, 1.2 * uTime.y);
  vec3 rd = normalize(vec3(uv.x, uv.y - 0.08, 1.2 * uView.z));
  rd.yz = rot(-0.5 * uView.y) * rd.yz;
  rd.xz = rot(uView.x) * rd.xz;
  if (rd.y >= 0.0) {
    fragColor = vec4(sky(rd), 1.0);
    return;
  }
  float dist = 0.0;
  for (int i = 0; i < 90; ++i) {
    vec3 p = ro + rd * dist;
    float gap = p.y - waves(p.xz, 4);
    if (gap < 0.002 * dist || dist > 120.0) break;
    dist += clamp(0.6 * gap, 0.01, 1.0 + 0.02 * dist);
  }
  dist = min(dist, 120.0);
  vec3 p = ro + rd * dist;
  float e = 0.02 + 0.002 * dist;
  float h = waves(p.xz, 8);
  vec3 n = normalize(vec3(h - waves(p.xz + vec2(e, 0.0), 8), e, h - waves(p.xz + vec2(0.0, e), 8)));
  float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
  vec3 deep = mix(vec3(0.0, 0.03, 0.06), 0.12 * palette(0.3), 0.5);
  vec3 col = mix(deep, sky(reflect(rd, n)), fresnel);
  col += 0.8 * smoothstep(0.75, 1.0, h / (0.6 + 1.6 * uEnergy.x)) * 0.15 * (0.4 + uEnergy.z);
  col = mix(col, sky(normalize(vec3(rd.x, 0.0, rd.z))), 1.0 - exp(-0.02 * dist));
  fragColor = vec4(col, 1.0);
}
