// Mandelbulb: the fractal ray-marched in bulb space from the camera the CPU
// placed; orbit-trap colours, a beat wave running outward through the body,
// sparkling grains on the bud tips with the highs, stars behind.
layout(location = 0) uniform vec4 uEye;    // xyz eye, w tan(fov / 2)
layout(location = 1) uniform vec4 uRight;  // xyz right, w pixel size at distance 1
layout(location = 2) uniform vec4 uUp;     // xyz up, w march steps
layout(location = 3) uniform vec4 uFwd;    // xyz forward, w iterations
layout(location = 4) uniform vec4 uShape;  // power, julia mix, hue, colour build-up
layout(location = 5) uniform vec4 uJulia;  // xyz julia c, w glow
layout(location = 6) uniform vec4 uLight;  // xyz light, w brightness
layout(location = 7) uniform vec4 uPulse;  // wave radius, wave pulse, sparkle, drop flash

in vec2 vUv;
out vec4 fragColor;

float bulb(vec3 p, out vec4 trap) {
  vec3 z = p;
  float dr = 1.0;
  float r = length(z);
  float power = uShape.x, jm = uShape.y;
  vec3 add = mix(p, uJulia.xyz, jm);
  trap = vec4(abs(z), dot(z, z));
  int iterations = int(uFwd.w);
  for (int i = 0; i < 10; ++i) {
    if (i >= iterations || r >= 2.0) break;
    float theta = acos(clamp(z.z / max(r, 1e-6), -1.0, 1.0)) * power;
    float phi = atan(z.y, z.x) * power;
    dr = power * pow(r, power - 1.0) * dr + (1.0 - jm);
    z = pow(r, power) * vec3(sin(theta) * cos(phi), sin(theta) * sin(phi), cos(theta)) + add;
    r = length(z);
    trap = min(trap, vec4(abs(z), dot(z, z)));
  }
  if (r < 2.0) return 0.0;
  return 0.5 * log(r) * r / dr;
}

float dist(vec3 p) {
  vec4 trap;
  return bulb(p, trap);
}

vec3 tone(float t) { return palette(1.0 - abs(1.0 - 2.0 * fract(t / 2.0))); }

float h3(vec3 c) { return fract(sin(dot(c, vec3(127.1, 311.7, 74.7))) * 43758.5453); }

vec3 stars(vec3 rd) {
  vec3 q = rd * 160.0;
  vec3 cell = floor(q);
  float h = h3(cell);
  if (h < 0.985) return vec3(0.0);
  vec3 pos = cell + 0.5 + 0.6 * (vec3(h3(cell + 1.7), h3(cell + 3.1), h3(cell + 5.3)) - 0.5);
  float twinkle = 0.6 + 0.4 * sin(uTime.x * (1.0 + 3.0 * h) + 40.0 * h);
  return vec3(0.75, 0.8, 1.0) * smoothstep(0.32, 0.0, length(q - pos)) * (h - 0.985) * 40.0 * twinkle * 0.5;
}

void main() {
  vec2 ndc = 2.0 * vUv - 1.0;
  // The target is 60 % of the internal size in both directions: same aspect.
  float aspect = uResolution.x / uResolution.y;
  float tanHalf = uEye.w;
  vec3 ro = uEye.xyz;
  vec3 rd = normalize(uFwd.xyz + uRight.xyz * ndc.x * tanHalf * aspect + uUp.xyz * ndc.y * tanHalf);
  float hue = uShape.z;

  float glow = 0.0;
  float t = 0.0, far = -1.0;
  float b = dot(ro, rd), c = dot(ro, ro) - 1.3 * 1.3;
  float disc = b * b - c;
  bool hit = false;
  int steps = 0;
  if (disc > 0.0) {
    float sq = sqrt(disc);
    t = max(0.0, -b - sq);
    far = -b + sq;
    int maxSteps = int(uUp.w);
    for (int i = 0; i < 256; ++i) {
      if (i >= maxSteps || t > far) break;
      steps = i;
      float d = dist(ro + rd * t);
      if (d < uRight.w * t * 0.9 + 1e-5) {
        hit = true;
        break;
      }
      glow += 0.012 * exp(-40.0 * d);
      t += 0.9 * d;
    }
  }
  vec3 glowCol = tone(hue + 0.55) * glow * uJulia.w * (1.0 + 0.8 * uPulse.w + 0.6 * uPulse.y);
  if (!hit) {
    fragColor = vec4((stars(rd) + glowCol) * uLight.w, 1.0);
    return;
  }

  vec3 p = ro + rd * t;
  vec4 trap;
  bulb(p, trap);
  float e = max(uRight.w * t, 1e-4);
  vec2 k = vec2(1.0, -1.0);
  vec3 n = normalize(k.xyy * dist(p + k.xyy * e) + k.yyx * dist(p + k.yyx * e) + k.yxy * dist(p + k.yxy * e) +
                     k.xxx * dist(p + k.xxx * e));
  float trapR = sqrt(trap.w);
  float shade = clamp(1.6 * trapR, 0.0, 1.0);
  float seam = clamp(3.0 * min(trap.x, min(trap.y, trap.z)), 0.0, 1.0);
  vec3 albedo = tone(hue + 0.28 + shade * mix(0.75, 0.25, uShape.w) + 0.14 * seam);
  float luma = dot(albedo, vec3(0.299, 0.587, 0.114));
  albedo = max(mix(vec3(luma), albedo, 1.45), 0.0);

  vec3 l = uLight.xyz;
  float diffuse = max(dot(n, l), 0.0);
  float fill = 0.25 * max(dot(n, -l * vec3(1.0, -1.0, 1.0)), 0.0);
  float spec = 0.6 * pow(max(dot(n, normalize(l - rd)), 0.0), 48.0);
  float rim = pow(1.0 - max(dot(n, -rd), 0.0), 3.0);
  float occ = clamp(1.0 - 1.4 * float(steps) / max(uUp.w, 1.0), 0.0, 1.0) * mix(0.45, 1.0, clamp(1.4 * trapR, 0.0, 1.0));

  vec3 col = albedo * (0.035 + 1.15 * diffuse + fill) * occ * occ + spec * occ + tone(hue + 0.6) * 0.4 * rim * occ;
  col += tone(hue + 0.35 + 0.2 * shade) * 2.2 * exp(-24.0 * abs(length(p) - uPulse.x)) * uPulse.y;
  vec3 cell = floor(90.0 * p);
  if (h3(cell + floor(14.0 * uTime.x)) >= 0.993) {
    col += vec3(1.0) * 2.5 * shade * uPulse.z * smoothstep(0.4, 0.8, shade);
  }
  col *= 1.0 + 0.45 * uPulse.w;
  col = mix(col, 0.5 * glowCol, 0.6 * (1.0 - exp(-0.35 * t)));
  fragColor = vec4((col + glowCol) * uLight.w, 1.0);
}
