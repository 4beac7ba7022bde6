// Quaternion-Julia: a 3D slice through a 4D Julia set (z -> z^2 + c over
// quaternions); the bass pushes c outward and frays the shape.
out vec4 fragColor;

vec4 gC = vec4(0.0);
float gW = 0.0;

vec4 qsq(vec4 z) { return vec4(z.x * z.x - dot(z.yzw, z.yzw), 2.0 * z.x * z.yzw); }

float juliaDist(vec3 p, out vec4 trap) {
  vec4 z = vec4(p, gW);
  float md2 = 1.0;
  float mz2 = dot(z, z);
  trap = vec4(abs(z.xyz), mz2);
  for (int i = 0; i < 11; ++i) {
    md2 *= 4.0 * mz2;
    z = qsq(z) + gC;
    mz2 = dot(z, z);
    trap = min(trap, vec4(abs(z.xyz), mz2));
    if (mz2 > 4.0) break;
  }
  return 0.25 * sqrt(mz2 / md2) * log(max(mz2, 1e-8));
}

float dist(vec3 p) {
  vec4 trap;
  return juliaDist(p, trap);
}

void main() {
  vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  float t = uTime.x, beat = uTime.z, bass = uEnergy.x, high = uEnergy.z;
  float tau = 0.13 * t;
  gC = 0.45 * cos(vec4(0.5, 3.9, 1.4, 1.1) + tau * vec4(1.2, 1.7, 1.3, 2.5)) - vec4(0.3, 0.0, 0.0, 0.0);
  gC *= 1.0 + 0.1 * bass + 0.06 * beat;
  gW = 0.15 * sin(0.09 * t) + 0.25 * (uEnergy.y - 0.3);

  float yaw = 0.3 * uExtra.w + uView.x;
  float pitch = clamp(0.25 + uView.y, -1.45, 1.45);
  vec3 ro = 3.0 / uView.z * vec3(cos(pitch) * sin(yaw), sin(pitch), cos(pitch) * cos(yaw));
  vec3 fw = normalize(-ro);
  vec3 right = normalize(cross(fw, vec3(0.0, 1.0, 0.0)));
  vec3 up = cross(right, fw);
  vec3 rd = normalize(1.7 * fw + uv.x * right + uv.y * up);

  vec3 col = vec3(0.0);
  float glow = 0.0;
  float b = dot(ro, rd), c = dot(ro, ro) - 1.6 * 1.6;
  float disc = b * b - c;
  if (disc > 0.0) {
    float sq = sqrt(disc);
    float tn = max(-b - sq, 0.0), tf = -b + sq;
    float d = tn;
    float h = 1e9;
    int steps = 0;
    for (int i = 0; i < 120; ++i) {
      steps = i;
      h = dist(ro + rd * d);
      glow += 0.005 * exp(-70.0 * h);
      if (h < 0.0006 * d || d > tf) break;
      d += 0.9 * h;
    }
    if (h < 0.0009 * d && d <= tf) {
      glow *= 0.2;
      vec3 p = ro + rd * d;
      vec4 trap;
      juliaDist(p, trap);
      float e = 0.0005 * d;
      vec2 k = vec2(1.0, -1.0);
      vec3 n = normalize(k.xyy * dist(p + k.xyy * e) + k.yyx * dist(p + k.yyx * e) + k.yxy * dist(p + k.yxy * e) +
                         k.xxx * dist(p + k.xxx * e));
      float occ = pow(1.0 - float(steps) / 120.0, 2.0);
      vec3 l = normalize(vec3(-0.5, 0.7, 0.5));
      float diffuse = max(dot(n, l), 0.0);
      float spec = pow(max(dot(reflect(rd, n), l), 0.0), 40.0);
      vec3 albedo = palette(fract(0.9 * sqrt(trap.w) + 0.25 * dot(n, rd) + 0.04 * t));
      col = albedo * (0.05 + 0.8 * diffuse) * occ +
            mix(albedo, vec3(1.0), 0.5) * pow(1.0 - max(dot(n, -rd), 0.0), 4.0) * (0.4 + 0.8 * high) * occ +
            0.5 * spec * occ + palette(0.85) * exp(-18.0 * trap.x) * (0.1 + 1.5 * high * high) * occ;
      float wave = 9.0 * (length(p) - (0.3 + (1.0 - beat)));
      col += 1.3 * palette(0.55) * exp(-wave * wave) * beat;
    }
  }
  col += palette(0.7) * min(glow, 1.2) * (0.3 + 0.6 * uTime.w + 0.5 * beat) * uEnergy.w;
  fragColor = vec4(col, 1.0);
}
