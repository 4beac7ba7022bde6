// Ferrofluid: black mirroring liquid over a magnet. Spikes on a hexagonal
// lattice rise with the bass and their ring's band, tremble with the highs
// and jump on a drop; only reflections of the studio lights are visible.
out vec4 fragColor;

const float PUDDLE = 1.35;
const float SPACING = 0.15;

mat2 rot(float a) {
  float c = cos(a), s = sin(a);
  return mat2(c, -s, s, c);
}

// Nearest lattice point (world units) and the distance to it.
vec3 lattice(vec2 p) {
  vec2 q = p / SPACING;
  const vec2 period = vec2(1.0, 1.7320508);
  vec2 a = period * floor(q / period + 0.5);
  vec2 b = period * floor((q - 0.5 * period) / period + 0.5) + 0.5 * period;
  vec2 c = dot(q - a, q - a) < dot(q - b, q - b) ? a : b;
  return vec3(c * SPACING, length(q - c) * SPACING);
}

float spike(vec2 c) {
  float r = length(c) / PUDDLE;
  if (r > 0.92) return 0.0;
  float band = textureLod(uSpectrum, 0.03 + 0.55 * r, 0.0).r;
  float envelope = smoothstep(0.92, 0.15, r);
  float jitter = (valueNoise(9.0 * c + 3.0 * uTime.x) - 0.5) * 0.25 * uEnergy.z;
  return 0.55 * max(envelope * (0.12 + 0.55 * uEnergy.x + 0.45 * band + 0.25 * uTime.z + 0.35 * uFx.x + jitter), 0.0);
}

float surface(vec2 p) {
  if (dot(p, p) >= PUDDLE * PUDDLE) return 0.0;  // no dome and no spikes outside the puddle
  float h = 0.16 * (1.0 + 0.4 * uEnergy.x) * smoothstep(PUDDLE, 0.0, length(p));
  vec3 l = lattice(p);
  float d = l.z / 0.075;
  return h + spike(l.xy) * pow(max(1.0 - d, 0.0), 1.7);
}

vec3 environment(vec3 d) {
  float bass = uEnergy.x, beat = uTime.z;
  vec3 c = vec3(0.004, 0.004, 0.007) + 0.015 * palette(0.5) * max(d.y, 0.0);
  vec3 dt = d;
  dt.xz = rot(0.05 * uTime.x) * dt.xz;
  if (dt.y > 0.05) {
    vec2 q = dt.xz / dt.y;
    float box = smoothstep(0.75, 0.6, abs(q.x - 0.2)) * smoothstep(1.6, 1.3, abs(q.y));
    c += mix(palette(0.15), vec3(1.0), 0.45) * box * (1.3 + 0.9 * bass);
    float strip = smoothstep(0.18, 0.1, abs(q.x + 1.1)) * smoothstep(2.0, 1.6, abs(q.y));
    c += 0.9 * mix(palette(0.65), vec3(1.0), 0.3) * strip;
  }
  c += 1.4 * palette(0.6) * pow(max(dot(d, normalize(vec3(-0.8, 0.35, -0.3))), 0.0), 14.0);
  c += 0.9 * palette(0.95) * pow(max(dot(d, normalize(vec3(0.7, 0.25, 0.9))), 0.0), 10.0);
  c += 0.5 * palette(0.35) * exp(-30.0 * abs(d.y - 0.08)) * (0.4 + 0.9 * beat + 1.5 * uFx.x);
  return c;
}

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  float yaw = 0.04 * uTime.x + uView.x;
  float pitch = clamp(0.5 + 0.5 * uView.y, 0.15, 1.3);
  vec3 target = vec3(0.0, 0.18, 0.0);
  vec3 ro = target + 2.7 / uView.z * vec3(sin(yaw) * cos(pitch), sin(pitch), -cos(yaw) * cos(pitch));
  vec3 fw = normalize(target - ro);
  vec3 right = normalize(cross(vec3(0.0, 1.0, 0.0), fw));
  vec3 up = cross(fw, right);
  vec3 rd = normalize(1.6 * fw + uv.x * right + uv.y * up);

  vec3 col = 0.25 * environment(rd);
  const float TOP = 0.16 * 1.4 + 0.55 * 1.6;
  if (rd.y < 0.0 || ro.y < TOP) {
    float start = ro.y > TOP && rd.y < 0.0 ? (ro.y - TOP) / -rd.y : 0.0;
    float end = rd.y < 0.0 ? ro.y / -rd.y : 40.0;
    float dist = start;
    bool hit = false;
    for (int i = 0; i < 140; ++i) {
      vec3 p = ro + rd * dist;
      float gap = p.y - surface(p.xz);
      if (gap < 0.0015) { hit = true; break; }
      dist += max(0.3 * gap, 0.003);
      if (dist > end) break;
    }
    if (!hit) dist = end;
    if (hit || rd.y < 0.0) {
      vec3 p = ro + rd * dist;
      float r = length(p.xz);
      if (r < PUDDLE) {
        float e = 0.002, h = surface(p.xz);
        vec3 n = normalize(vec3(h - surface(p.xz + vec2(e, 0.0)), e, h - surface(p.xz + vec2(0.0, e))));
        float fresnel = 0.05 + 0.95 * pow(1.0 - max(dot(n, -rd), 0.0), 4.0);
        col = 0.003 + environment(reflect(rd, n)) * (0.35 + 0.65 * fresnel);
      } else {
        float shade = smoothstep(1.35, 1.85, r);
        col = (vec3(0.006, 0.006, 0.008) + 0.05 * shade * environment(rd * vec3(1.0, -1.0, 1.0))) * (0.4 + 0.6 * shade);
      }
      col = mix(col, 0.2 * environment(rd), 1.0 - exp(-0.15 * max(dist - 4.0, 0.0)));
    }
  }
  fragColor = vec4(col, 1.0);
}
