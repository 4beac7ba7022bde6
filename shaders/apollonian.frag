// Apollonius-Höhlen: caves of ever smaller spheres from repeated sphere
// inversion; glowing pearls sit in the sphere centres.
out vec4 fragColor;

float gS = 1.1;

mat2 rot(float a) {
  float c = cos(a), s = sin(a);
  return mat2(c, -s, s, c);
}

float apollonian(vec3 p, out vec4 trap) {
  float scale = 1.0;
  trap = vec4(1e9);
  for (int i = 0; i < 8; ++i) {
    p = -1.0 + 2.0 * fract(0.5 * p + 0.5);
    float r2 = dot(p, p);
    trap = min(trap, vec4(abs(p), r2));
    float k = gS / max(r2, 1e-8);
    p *= k;
    scale *= k;
  }
  return 0.25 * abs(p.y) / scale;
}

float dist(vec3 p) {
  vec4 trap;
  return apollonian(p, trap);
}

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  float t = uTime.x, beat = uTime.z, high = uEnergy.z;
  gS = 1.1 + 0.12 * sin(0.05 * t) + 0.08 * uEnergy.x;
  float z = 0.08 * uTime.y;
  vec3 ro = vec3(1.05 + 0.2 * sin(2.1 * z), 0.8 + 0.25 * cos(1.7 * z), z);
  vec3 fw = normalize(vec3(0.35 * sin(1.3 * z + 1.0), 0.2 * cos(1.1 * z), 1.0));
  fw.xz = rot(uView.x) * fw.xz;
  fw.yz = rot(uView.y) * fw.yz;
  vec3 right = normalize(cross(fw, vec3(0.0, 1.0, 0.0)));
  vec3 up = cross(right, fw);
  vec3 rd = normalize(1.2 * uView.z * fw + uv.x * right + uv.y * up);

  vec3 fog = 0.05 * palette(0.2);
  float d = 0.01, h = 1e9;
  int steps = 0;
  for (int i = 0; i < 110; ++i) {
    steps = i;
    h = dist(ro + rd * d);
    if (h < 0.0004 * d || d > 6.0) break;
    d += h;
  }
  vec3 col = fog;
  if (h < 0.0004 * d && d <= 6.0) {
    vec3 p = ro + rd * d;
    vec4 trap;
    apollonian(p, trap);
    vec2 e = vec2(0.0005, 0.0);
    vec3 n = normalize(vec3(dist(p + e.xyy) - dist(p - e.xyy), dist(p + e.yxy) - dist(p - e.yxy),
                            dist(p + e.yyx) - dist(p - e.yyx)));
    float occ = pow(1.0 - float(steps) / 110.0, 2.0);
    vec3 l = normalize(vec3(0.3, 0.8, -0.4));
    float diffuse = 0.7 * max(dot(n, l), 0.0) + 0.4 * max(dot(n, -rd), 0.0);
    vec3 albedo = mix(palette(clamp(1.2 * trap.w, 0.0, 1.0)), palette(fract(2.0 * trap.y + 0.3)), 0.4);
    col = albedo * (0.1 + 1.3 * diffuse) * occ + palette(0.9) * exp(-25.0 * trap.w) * (0.2 + 2.0 * high * high + beat) * occ;
    col = mix(col, fog, 1.0 - exp(-0.35 * d));
  }
  fragColor = vec4(col, 1.0);
}
