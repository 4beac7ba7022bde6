// "Fraktal-Flamme": the chaos game over four affine maps with variations.
// vel.xy holds the point in fractal space, vel.z its colour coordinate;
// pos.xy is the screen point in one of N rotated copies.

vec2 variation(int f, vec2 p) {
  if (f == 0) return sin(p);
  float r2 = max(dot(p, p), 1e-6);
  if (f == 1) return p * 4.0 / (r2 + 4.0);
  if (f == 2) return vec2(p.x * sin(r2) - p.y * cos(r2), p.x * cos(r2) + p.y * sin(r2));
  return vec2((p.x - p.y) * (p.x + p.y), 2.0 * p.x * p.y) / sqrt(r2);
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  vec2 q = p.vel.xy;
  float c = p.vel.z;
  if (uSimCounts.z != 0 || any(isnan(q)) || any(isinf(q)) || isnan(c) || dot(q, q) > 2500.0) {
    q = vec2(random01(), random01()) * 2.0 - 1.0;
    c = random01();
  }
  for (int jump = 0; jump < 6; ++jump) {
    float pick = random01();
    int f = 3;
    for (int k = 0; k < 3; ++k) {
      if (pick < uBurst[2 * k + 1].z) {
        f = k;
        break;
      }
    }
    vec4 lin = uBurst[2 * f];
    vec4 tr = uBurst[2 * f + 1];
    vec2 l = vec2(lin.x * q.x + lin.y * q.y, lin.z * q.x + lin.w * q.y) + tr.xy;
    q = mix(l, variation(f, l), tr.w);
    c = mix(c, float(f) / 3.0, 0.5);
  }
  float copies = max(uSimParams.x, 1.0);
  float angle = floor(random01() * copies) * TAU / copies + uSimParams.y;
  float ca = cos(angle), sa = sin(angle);
  vec2 screen = mat2(ca, sa, -sa, ca) * q * 0.34 * uSimParams.z;
  bool visible = abs(screen.x) < 1.5 && abs(screen.y) < 1.5 && !any(isnan(screen));
  float s = spectrumAt(0.05 + 0.85 * c);
  p.pos = vec4(visible ? screen : vec2(0.0), 0.0, visible ? 1.0 : 0.0);
  p.vel = vec4(q, c, 1.0);
  p.color = vec4(palette(c) * (0.35 + 1.6 * s * s + 0.4 * uTime.z), 1.0);
  particles[i] = p;
}
