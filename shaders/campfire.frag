// Lagerfeuer: a campfire at night in the forest that follows the slow
// envelope of the track: a build-up makes it grow, the drop makes it blaze
// and spray sparks, calm lets it smoulder. Flames are noise tongues on a
// plane through the fire axis facing the camera; logs and stones are
// ray-marched inside a small cylinder; the fire colours are black body.
out vec4 fragColor;

const vec3 EMBER = vec3(1.0, 0.3, 0.05);

float fuel = 0.0, light = 0.0, sparks = 0.0;
vec3 camPos = vec3(0.0);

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

float fbm2(vec2 p) {
  float s = 0.0, a = 0.5;
  for (int i = 0; i < 4; ++i) {
    s += a * valueNoise(p);
    p = p * 2.07 + vec2(5.3, 1.9);
    a *= 0.5;
  }
  return s;
}

float fbm3(vec3 p) {
  float s = 0.0, a = 0.5;
  for (int i = 0; i < 4; ++i) {
    s += a * (2.0 * valueNoise3(p) - 1.0);
    p = p * 2.03 + vec3(17.1, 3.7, 9.2);
    a *= 0.5;
  }
  return s;
}

// [solids] logs (id 1) and stones (id 2)
float capsule(vec3 p, vec3 a, vec3 b, float r) {
  vec3 pa = p - a, ba = b - a;
  float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h) - r;
}

vec2 solids(vec3 p) {
  float best = 1e5, id = 0.0;
  for (int i = 0; i < 5; ++i) {
    float a = TAU * float(i) / 5.0 + 0.35;
    float r = 0.095 - 0.012 * float(i % 3);
    vec3 outer = vec3(1.02 * cos(a), r, 1.02 * sin(a));
    vec3 inner = vec3(0.12 * cos(a + 0.18), r + 0.1 + 0.05 * float(i % 2), 0.12 * sin(a + 0.18));
    float d = capsule(p, outer, inner, r);
    if (d < best) { best = d; id = 1.0; }
  }
  for (int i = 0; i < 11; ++i) {
    float fi = float(i);
    float a = TAU * fi / 11.0 + 0.25 * (hash11(7.3 * fi) - 0.5);
    vec3 radii = vec3(0.19, 0.13, 0.16) * (0.8 + 0.45 * hash11(3.1 * fi + 1.0));
    vec3 q = p - vec3(1.22 * cos(a), 0.05, 1.22 * sin(a));
    // turned to face the centre: local x along the radius
    vec2 dir = vec2(cos(a), sin(a));
    q = vec3(dot(q.xz, dir), q.y, dot(q.xz, vec2(-dir.y, dir.x)));
    float k0 = length(q / radii), k1 = length(q / (radii * radii));
    float d = k0 * (k0 - 1.0) / max(k1, 1e-5);
    if (d < best) { best = d; id = 2.0; }
  }
  if (id == 2.0) best += 0.012 * valueNoise3(18.0 * p);
  return vec2(best, id);
}

vec3 fireLight(vec3 p, vec3 n) {
  vec3 src = vec3(0.0, 0.5 * fuel + 0.25, 0.0);
  vec3 d = src - p;
  float dd = dot(d, d);
  float lambert = max(dot(n, d * inversesqrt(max(dd, 1e-6))), 0.0);
  float flicker = 0.86 + 0.14 * valueNoise3(vec3(7.0 * uTime.x, 0.0, 0.0));
  return vec3(1.0, 0.5, 0.2) * light * flicker * lambert * 1.6 / (0.6 + 0.55 * dd);
}

vec3 fireColour(float h) {
  vec3 c = mix(vec3(0.32, 0.02, 0.0), vec3(1.0, 0.26, 0.03), smoothstep(0.0, 0.35, h));
  c = mix(c, vec3(1.0, 0.6, 0.16), smoothstep(0.35, 0.72, h));
  return mix(c, vec3(1.0, 0.93, 0.72), smoothstep(0.78, 1.0, h));
}

float flame(vec2 w) {
  float t = uTime.x;
  float height = 1.75 * fuel;
  vec2 q = vec2(w.x, w.y - 0.08) / height;
  if (q.y < -0.05 || q.y > 1.35 || abs(q.x) > 0.95) return 0.0;
  float rise = 1.6 * t;
  float bend = fbm3(vec3(2.4 * q.x, 1.7 * q.y - rise, 0.3 * t));
  float shake = valueNoise3(vec3(7.5 * q.x, 4.5 * q.y - 1.7 * rise, 0.9 * t)) - 0.5;
  float x = q.x + (0.17 * bend + 0.08 * shake) * (0.12 + 1.3 * q.y);
  float tongues = valueNoise3(vec3(8.5 * x, 1.1 * q.y - 1.25 * rise, 0.35 * t));
  float width = 0.4 * pow(max(1.0 - 0.82 * q.y, 0.0), 0.75) + 0.015;
  float h = 0.8 * (1.0 - abs(x) / width) + 0.6 * (1.0 - q.y) - 0.52 + 0.5 * bend + 0.4 * shake +
            0.7 * (tongues - 0.5) * (0.25 + q.y);
  return clamp(1.7 * h, 0.0, 1.0) * smoothstep(-0.05, 0.07, q.y);
}

float treeLine(vec3 rd, float count, float seed, float base, float height) {
  float a = (atan(rd.z, rd.x) / TAU + 0.5) * count;
  float c = floor(a);
  float f = fract(a) - 0.5 - 0.4 * (hash11(2.11 * c + seed) - 0.5);
  float cone = base + height * (0.45 + 0.55 * hash11(1.37 * c + seed)) * (1.0 - 2.6 * abs(f));
  vec2 dir = normalize(rd.xz + 1e-6);
  float hill = base + 0.03 * fbm2(3.0 * dir + seed);
  return max(cone, hill);
}

vec3 skyColour(vec3 rd) {
  float t = uTime.x;
  float up = rd.y;
  vec3 c = mix(vec3(0.018, 0.022, 0.045), vec3(0.004, 0.006, 0.016), smoothstep(0.0, 0.6, up));
  vec3 cell = floor(210.0 * rd);
  float h = hash21(cell.xy + 17.13 * cell.z);
  if (h > 0.986) {
    float d = length(fract(210.0 * rd) - 0.5);
    c += vec3(0.8, 0.85, 1.0) * smoothstep(0.45, 0.0, d) * (h - 0.986) * 55.0 *
         (0.65 + 0.35 * sin(t * (0.8 + 3.0 * h) + 50.0 * h)) * smoothstep(0.02, 0.2, up);
  }
  float mw = 3.2 * dot(rd, normalize(vec3(0.4, 0.75, -0.5)));
  c += vec3(0.05, 0.05, 0.08) * exp(-mw * mw) * (0.4 + 0.6 * fbm2(6.0 * rd.xz + 3.0 * rd.y)) * smoothstep(0.05, 0.35, up);
  if (rd.y < treeLine(rd, 140.0, 3.0, 0.02, 0.06)) c = vec3(0.012, 0.016, 0.026);
  if (rd.y < treeLine(rd, 70.0, 11.0, 0.0, 0.11))
    c = vec3(0.004, 0.005, 0.007) + vec3(1.0, 0.5, 0.2) * 0.012 * light * smoothstep(0.08, -0.02, rd.y);
  return c;
}

vec3 groundColour(vec3 p, float dist) {
  float t = uTime.x, bass = uEnergy.x, impact = uDyn.z;
  float r = length(p.xz);
  vec3 soil = mix(vec3(0.06, 0.045, 0.035), vec3(0.09, 0.07, 0.05), fbm2(2.3 * p.xz));
  float moss = fbm2(11.0 * p.xz + 4.0);
  soil = mix(soil, vec3(0.035, 0.05, 0.03), smoothstep(2.2, 4.0, r) * moss);
  soil = mix(soil, vec3(0.16, 0.15, 0.14) * (0.6 + 0.5 * moss), smoothstep(1.05, 0.55, r));
  vec3 c = soil * (fireLight(p, vec3(0.0, 1.0, 0.0)) + vec3(0.01, 0.012, 0.02));
  float bed = smoothstep(0.78, 0.0, r);
  c += EMBER * smoothstep(0.42, 0.75, fbm2(9.0 * p.xz + vec2(0.0, 0.03 * t)) + 0.25 * sin(0.9 * t + 9.0 * moss)) *
       bed * bed * (0.9 + 1.2 * bass + 1.5 * impact) * 1.4;
  c += vec3(1.0, 0.55, 0.15) * bed * bed * bed * 0.12 * light;
  return c * exp(-0.08 * max(dist - 6.0, 0.0));
}

vec3 solidColour(vec3 p, float id) {
  float t = uTime.x;
  vec2 e = vec2(0.002, 0.0);
  vec3 n = normalize(vec3(solids(p + e.xyy).x - solids(p - e.xyy).x, solids(p + e.yxy).x - solids(p - e.yxy).x,
                          solids(p + e.yyx).x - solids(p - e.yyx).x));
  vec3 lit = fireLight(p, n) + vec3(0.012, 0.014, 0.022) * max(n.y, 0.0);
  if (id < 1.5) {
    vec3 bark = vec3(0.1, 0.065, 0.04) * (0.55 + 0.6 * fbm2(vec2(3.0 * p.y + 2.0 * p.x, 22.0 * (p.x + p.z))));
    float heat = smoothstep(0.85, 0.2, length(p.xz));
    bark = mix(bark, vec3(0.025, 0.02, 0.018), 0.85 * heat);
    vec3 c = bark * lit;
    float crack = valueNoise3(p * vec3(16.0, 9.0, 16.0) + vec3(0.0, 0.05 * t, 0.0));
    float cracks = smoothstep(0.075, 0.0, abs(crack - 0.5));
    float pulse = 0.7 + 0.3 * sin(1.3 * t + 8.0 * p.y + 6.0 * crack);
    return c + EMBER * cracks * heat * pulse * (1.4 + 1.5 * uEnergy.x + 2.0 * uDyn.z);
  }
  vec3 stone = vec3(0.2, 0.19, 0.18) * (0.6 + 0.6 * fbm2(14.0 * p.xz + 9.0 * p.y));
  stone = mix(stone, vec3(0.05), 0.5 * smoothstep(0.05, 0.16, p.y));
  return stone * lit;
}

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  float t = uTime.x, beat = uTime.z, bass = uEnergy.x;
  float swell = clamp(uDyn2.y, 0.0, 1.3);
  float buildUp = uDyn.x, calm = uDyn.y, impact = uDyn.z;
  fuel = 0.72 + 0.28 * swell + 0.12 * bass + 0.25 * buildUp + 0.35 * impact - 0.12 * calm;
  light = 0.75 + 0.35 * swell + 0.6 * impact + 0.4 * uFx.x;
  sparks = 0.35 + 0.5 * uDyn2.z + 0.35 * beat + 1.2 * impact + 0.4 * buildUp;

  // Camera circling the fire.
  float yaw = 0.02 * t + uView.x;
  float pitch = clamp(0.17 + 0.6 * uView.y, 0.04, 1.2);
  vec3 target = vec3(0.0, 1.05, 0.0);
  camPos = target + 7.2 / uView.z * vec3(sin(yaw) * cos(pitch), sin(pitch), cos(yaw) * cos(pitch));
  camPos.y = max(camPos.y, 0.2);
  vec3 fw = normalize(target - camPos);
  vec3 right = normalize(cross(fw, vec3(0.0, 1.0, 0.0)));
  vec3 up = cross(right, fw);
  vec3 rd = normalize(1.75 * fw + uv.x * right + uv.y * up);

  // Fire plane where the ray passes the vertical axis.
  float tc = max(0.0, -dot(camPos.xz, rd.xz) / max(dot(rd.xz, rd.xz), 1e-6));
  vec3 fp = camPos + rd * tc;
  vec2 side = normalize(vec2(-rd.z, rd.x) + 1e-6);
  vec2 plane = vec2(dot(fp.xz, side), fp.y);

  // Heat shimmer bends the background ray.
  float shimmer = exp(-3.0 * plane.x * plane.x) * smoothstep(0.6, 1.6, plane.y) * smoothstep(4.2, 1.8, plane.y);
  vec2 off = vec2(valueNoise3(vec3(7.0 * plane, 3.0 * t)), valueNoise3(vec3(7.0 * plane + 9.0, 3.0 * t))) - 0.5;
  vec3 bg = normalize(rd + (right * off.x + up * off.y) * shimmer * 0.018 * fuel);

  // Solids inside the cylinder of radius 1.6.
  float solidDist = 1e9, solidId = 0.0;
  {
    vec2 oc = camPos.xz;
    float a = dot(rd.xz, rd.xz), b = dot(oc, rd.xz), c = dot(oc, oc) - 1.6 * 1.6;
    float disc = b * b - a * c;
    if (disc > 0.0 && a > 1e-8) {
      float sq = sqrt(disc);
      float enter = max((-b - sq) / a, 0.0), leave = (-b + sq) / a;
      float d = enter;
      for (int i = 0; i < 72; ++i) {
        if (d > leave) break;
        vec3 p = camPos + rd * d;
        if (p.y < -0.02 && rd.y < 0.0) break;
        if (p.y > 1.3) {
          if (rd.y > 0.0) break;
          d += max((p.y - 1.3) / max(-rd.y, 1e-3), 0.05);
          continue;
        }
        vec2 s = solids(p);
        if (s.x < 0.0015 * d) { solidDist = d; solidId = s.y; break; }
        d += max(0.9 * s.x, 0.002);
      }
    }
  }
  float groundDist = rd.y < 0.0 ? camPos.y / -rd.y : 1e9;

  vec3 col;
  if (solidDist < groundDist && solidDist < 1e8) {
    col = solidColour(camPos + rd * solidDist, solidId);
  } else if (groundDist < 1e8) {
    col = groundColour(camPos + rd * groundDist, groundDist);
  } else {
    col = skyColour(bg);
  }

  // Flames, hidden behind near ground, dimmed behind a log.
  float nearest = min(solidDist, groundDist);
  float dim = solidDist < tc - 0.05 ? 0.45 : 1.0;
  if (groundDist >= tc) {
    float heat = flame(plane);
    col += fireColour(0.95 * heat) * pow(heat, 1.8) * 1.9 * (0.85 + 0.25 * light) * dim;
  }

  // Warm haze.
  float haze = exp(-(1.4 * plane.x * plane.x + 0.6 * (plane.y - 0.7) * (plane.y - 0.7))) * 0.055 * light;
  col += vec3(1.0, 0.42, 0.12) * haze * (nearest < tc - 0.3 ? 0.5 : 1.0);

  if (nearest >= tc) {
    // Smoke.
    float s = plane.y - 1.4 * fuel;
    if (s > -0.4 && s < 4.0) {
      float spread = 0.25 + 0.22 * s;
      float drift = 0.05 * s * s * sin(0.07 * t);
      float column = exp(-pow((plane.x - drift) / spread, 2.0));
      float wisps = 0.5 + 0.5 * fbm3(vec3(2.2 * (plane.x - drift), 1.1 * s - 0.35 * t, 0.05 * t));
      float smoke = column * smoothstep(0.45, 0.75, wisps) * smoothstep(-0.4, 0.4, s) * smoothstep(4.0, 1.5, s);
      col += mix(vec3(0.05, 0.05, 0.06), vec3(0.18, 0.08, 0.03), smoothstep(1.0, 0.0, s)) * 0.5 * smoke;
    }
  }

  // Sparks in three layers.
  if (groundDist >= tc) {
    for (int layer = 0; layer < 3; ++layer) {
      float fl = float(layer);
      float speed = 0.7 + 0.35 * fl, size = 0.085 + 0.03 * fl;
      vec2 w = plane;
      w.x += 0.15 * w.y * sin(1.3 * w.y + 0.6 * t + 2.0 * fl);
      w.y -= speed * t;
      vec2 cell = floor(w / size);
      if (hash21(cell + 31.7 * fl) >= 0.12 * sparks) continue;
      vec2 centre = (cell + 0.5 + 0.6 * vec2(hash21(cell + 3.1), hash21(cell + 7.7)) - 0.3) * size;
      vec2 o = (w - centre) / size;
      o.y *= 0.3;
      if (o.y > 0.0) o.y *= 3.0;
      float y = plane.y;
      float spark = smoothstep(0.075, 0.0, length(o)) *
                    smoothstep(0.35 + 0.35 * y, 0.1 + 0.2 * y, abs(plane.x)) *
                    smoothstep(0.35, 0.8, y) * smoothstep(3.6, 1.2, y);
      col += mix(vec3(1.0, 0.85, 0.5), vec3(1.0, 0.35, 0.05), smoothstep(0.6, 2.6, y)) * 2.0 * spark * dim;
    }
  }
  fragColor = vec4(dither(col), 1.0);
}
