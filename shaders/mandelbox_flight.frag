// Mandelbox-Flug: a flight through a repeated Mandelbox whose folds the
// bass widens; a beat briefly compresses the geometry. A tunnel around the
// flight path keeps the camera out of the walls.
out vec4 fragColor;

float gFold = 1.0, gScale = 2.5;

vec3 path(float z) { return vec3(1.1 * sin(0.13 * z) + 0.5 * sin(0.07 * z + 1.0), 0.9 * sin(0.11 * z + 1.7), z); }

float box(vec3 p, out vec4 trap) {
  vec3 q = mod(p + 4.5, 9.0) - 4.5;
  vec4 w = vec4(q, 1.0);
  trap = vec4(1e9);
  for (int i = 0; i < 9; ++i) {
    w.xyz = clamp(w.xyz, -gFold, gFold) * 2.0 - w.xyz;
    float r2 = dot(w.xyz, w.xyz);
    if (r2 < 0.25) w *= 4.0;
    else if (r2 < 1.0) w *= 1.0 / r2;
    w = w * gScale + vec4(q, 1.0);
    trap = min(trap, vec4(abs(w.xyz), r2));
  }
  float d = length(w.xyz) / abs(w.w);
  return max(d, 0.22 - length(p.xy - path(p.z).xy));
}

float dist(vec3 p) {
  vec4 trap;
  return box(p, trap);
}

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  float t = uTime.x, beat = uTime.z, bass = uEnergy.x, mid = uEnergy.y, high = uEnergy.z;
  gFold = 1.0 + 0.14 * bass + 0.08 * beat;
  gScale = 2.55 + 0.1 * sin(0.045 * t) - 0.16 * beat;

  float z = 0.9 * uTime.y;
  vec3 ro = path(z);
  vec3 fw = normalize(path(z + 1.6) - ro);
  float shake = 0.022 * (0.6 * bass * bass + 0.4 * beat);
  ro.xy += shake * vec2(sin(37.0 * t + 3.0 * sin(11.0 * t)), sin(43.0 * t + 1.7 + 2.0 * sin(7.0 * t)));
  vec3 right = normalize(cross(fw, vec3(0.0, 1.0, 0.0)));
  vec3 up = cross(right, fw);
  float roll = 0.3 * cos(0.13 * z);
  vec3 right2 = right * cos(roll) + up * sin(roll);
  vec3 up2 = cross(right2, fw);
  vec3 rd = normalize(1.1 * uView.z * fw + uv.x * right2 + uv.y * up2);
  rd = normalize(rd + 1.2 * sin(uView.x) * right2 + 1.2 * sin(uView.y) * up2);

  vec3 fog = 0.05 * palette(0.15);
  float glow = 0.0, d = 0.02, h = 1e9;
  int steps = 0;
  for (int i = 0; i < 96; ++i) {
    steps = i;
    h = dist(ro + rd * d);
    glow += 0.012 * exp(-40.0 * h);
    if (h < 0.0012 * d || d > 22.0) break;
    d += 0.8 * h;
  }
  vec3 col = fog;
  if (h < 0.0012 * d && d <= 22.0) {
    vec3 p = ro + rd * d;
    vec4 trap;
    box(p, trap);
    float e = 0.001 * d;
    vec2 k = vec2(1.0, -1.0);
    vec3 n = normalize(k.xyy * dist(p + k.xyy * e) + k.yyx * dist(p + k.yyx * e) + k.yxy * dist(p + k.yxy * e) +
                       k.xxx * dist(p + k.xxx * e));
    float occ = pow(1.0 - float(steps) / 96.0, 2.0);
    vec3 lamp = ro + fw * 0.6;
    vec3 lv = lamp - p;
    float ld2 = dot(lv, lv);
    vec3 l = lv * inversesqrt(max(ld2, 1e-8));
    float diffuse = max(dot(n, l), 0.0) / (1.0 + 0.6 * ld2);
    float spec = pow(max(dot(reflect(rd, n), l), 0.0), 32.0) / (1.0 + 0.5 * ld2);
    float rim = pow(1.0 - max(dot(n, -rd), 0.0), 4.0);
    vec3 albedo = mix(vec3(0.07, 0.075, 0.09), 0.35 * palette(fract(0.25 * trap.w + 0.1)), 0.5);
    col = albedo * (0.02 + 2.4 * diffuse) * occ + 0.7 * spec * occ + 0.12 * palette(0.5) * rim * occ;
    col += palette(0.85) * exp(-14.0 * min(trap.x, min(trap.y, trap.z))) * (0.2 + 2.2 * mid + 3.0 * high * high) *
           (0.35 + 0.65 * (0.5 + 0.5 * sin(2.4 * p.z - 5.0 * t + 3.0 * trap.w))) * occ;
    col = mix(col, fog, 1.0 - exp(-0.2 * d));
  }
  col += palette(0.7) * min(glow, 1.0) * (0.1 + 0.4 * beat + 0.3 * mid) * uEnergy.w;
  fragColor = vec4(col, 1.0);
}
