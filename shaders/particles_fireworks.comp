// "Feuerwerk": bursts planned on the CPU take ranges of the buffer (a ring);
// sparks fly with drag and gravity. pos.z holds the hue, vel.z the kind.

void main() {
  uint i = gl_GlobalInvocationID.x;
  uint n = uint(uSimCounts.x);
  if (i >= n) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  float t = uSim.y;
  if (uSimCounts.z != 0) p.pos.w = 0.0;

  for (int b = 0; b < min(uSimCounts.y, 8); ++b) {
    uint first = uint(uBurstRange[b].x) % n;
    uint count = uint(uBurstRange[b].y);
    if ((i + n - first) % n >= count) continue;
    int kind = uBurstRange[b].z;
    float hue = uBurst[b].w;
    float speed = uBurst[b].z * (0.93 + 0.07 * random01());
    vec2 dir;
    if (kind == 1) {
      float a = TAU * random01();
      vec2 ring = vec2(cos(a), 0.4 * sin(a));
      float tilt = fract(7.31 * hue) * PI;
      float c = cos(tilt), s = sin(tilt);
      dir = vec2(ring.x * c - ring.y * s, ring.x * s + ring.y * c);
    } else {
      dir = randomSphere().xy;
    }
    if (random01() < 0.1) speed *= 0.4;
    float life = kind == 2 ? 2.8 + 1.2 * random01() : 1.5 + 0.9 * random01();
    p.pos = vec4(uBurst[b].xy, hue + 0.06 * (random01() - 0.5), life);
    p.vel = vec4(dir * speed, float(kind), life);
  }

  float life = p.pos.w;
  if (life <= 0.0) {
    particles[i] = p;
    return;
  }
  int kind = int(p.vel.z + 0.5);
  bool willow = kind == 2;
  float drag = willow ? 2.4 : 1.5;
  float gravity = uSimParams.x * (willow ? 0.55 : 1.0);
  vec2 v = p.vel.xy * exp(-drag * h);
  v.y -= gravity * h;
  vec2 pos = p.pos.xy + v * h;
  life -= h;

  float age = p.vel.w - life;
  float lifeT = clamp(life / max(p.vel.w, 1e-3), 0.0, 1.0);
  vec3 base = willow ? vec3(1.0, 0.6, 0.22) : palette(p.pos.z);
  base = mix(base, vec3(1.0, 0.96, 0.88), 0.85 * smoothstep(0.3, 0.0, age));
  float spread = length(v) * (exp(drag * age) - 1.0) / drag;
  float bright = pow(lifeT, 1.4) * 1.5 * clamp(spread * spread / 0.012, 0.02, 1.0);
  if (kind == 3 && lifeT < 0.6) bright *= 2.5 * step(0.6, particleHash(i, uint(floor(22.0 * t))));
  bright *= 1.0 + 0.6 * uEnergy.z;
  if (kind == 1) bright *= 0.18;

  p.pos.xy = pos;
  p.pos.w = life;
  p.vel.xy = v;
  p.color = vec4(base * bright, willow ? 1.9 : 2.4);
  particles[i] = p;
}
