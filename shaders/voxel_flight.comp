// The voxel canyon: four nested grid levels of columns around the camera (a
// clipmap whose cells are anchored to the world; a cell leaving the window
// behind re-enters in front in the same particle), each column on a spring
// that beat waves throw up; then 8192 sparks blown off the peaks.
// Columns: pos = (x, top, z, 1), vel = (spring offset, spring velocity, cell),
// color = (rgb, column length). Sparks: pos.w life, vel.w life at birth.

float canyonPathX(float z) { return 6.0 * sin(0.031 * z) + 3.5 * sin(0.067 * z + 1.3); }
float canyonFloorY(float z) { return 0.6 * sin(0.05 * z) + 0.3 * sin(0.13 * z + 1.0); }
float canyonHalfWidth(float z) { return 3.4 + sin(0.023 * z + 0.5); }

// Height and wall share at (x, z).
vec2 terrain(vec2 p, float hs) {
  float d = abs(p.x - canyonPathX(p.y));
  float w = canyonHalfWidth(p.y);
  float wall = smoothstep(w, w + 6.0, d);
  float m = 0.0;
  float amp = 0.5;
  vec2 q = 0.07 * p;
  for (int o = 0; o < 4; ++o) {
    float ridge = 1.0 - abs(2.0 * valueNoise(q) - 1.0);
    m += amp * ridge * ridge;
    amp *= 0.5;
    q = q * 2.07 + 17.3;
  }
  float h = canyonFloorY(p.y) + 0.12 * valueNoise(0.9 * p) + wall * (1.0 + 10.0 * m * hs) +
            smoothstep(w + 8.0, w + 40.0, d) * 5.0 * hs;
  return vec2(mix(h, floor(2.5 * h) / 2.5, 0.3 * wall), wall);
}

vec2 windowOrigin(vec2 centre, float s, int n) { return floor(centre / s) - float(n / 2); }

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  float dt = uSim.x;
  bool restart = uSimCounts.z != 0;
  vec2 cam = uSimParams.xy;
  vec2 fwd = uSimParams.zw;
  vec2 right = vec2(fwd.y, -fwd.x);
  float hs = uSimParams2.x;
  int n = int(uSimParams2.y);
  float spacing0 = uSimParams2.z;
  uint cellsPerLevel = uint(n * n);

  if (i < 4u * cellsPerLevel) {
    int level = int(i / cellsPerLevel);
    uint local = i % cellsPerLevel;
    ivec2 slot = ivec2(int(local % uint(n)), int(local / uint(n)));
    float s = spacing0 * exp2(float(level));
    vec2 origin = windowOrigin(cam + fwd * 0.3 * float(n) * s, s, n);
    ivec2 o = ivec2(origin);
    // The window's cell congruent to the slot modulo n (mod of floats: % is
    // undefined for negative operands).
    ivec2 cell = o + ivec2(mod(vec2(slot - o), float(n)));
    vec2 world = (vec2(cell) + 0.5) * s;

    bool dead = false;
    if (level > 0) {
      float fs = 0.5 * s;
      vec2 fo = windowOrigin(cam + fwd * 0.3 * float(n) * fs, fs, n);
      vec2 lo = fo * fs + s;
      vec2 hi = (fo + float(n)) * fs - s;
      if (all(greaterThan(world, lo)) && all(lessThan(world, hi))) dead = true;
    }
    vec2 rel = world - cam;
    float along = dot(rel, fwd);
    if (along < -2.0 || abs(dot(rel, right)) > 1.7 * along + 3.0) dead = true;
    if (dead) {
      p.pos = vec4(world.x, 0.0, world.y, 0.0);
      p.vel = vec4(0.0, 0.0, vec2(cell));
      particles[i] = p;
      return;
    }

    float offset = p.vel.x;
    float velocity = p.vel.y;
    if (restart || p.pos.w <= 0.0 || any(notEqual(ivec2(p.vel.zw), cell))) {
      offset = 0.0;
      velocity = 0.0;
    }
    float force = 0.0;
    for (int w = 0; w < min(uSimCounts.y, 4); ++w) {
      vec4 wave = uBurst[w];
      float ring = length(world - wave.xy) - 14.0 * wave.z;
      force += exp(-ring * ring) * exp(-0.7 * wave.z) * wave.w;
    }
    velocity += (-38.0 * offset - 4.5 * velocity + 55.0 * force) * dt;
    offset += velocity * dt;

    vec2 th = terrain(world, hs);
    float h = th.x;
    float hx = terrain(world + vec2(s, 0.0), hs).x;
    float hz = terrain(world + vec2(0.0, s), hs).x;
    vec3 nrm = normalize(vec3(h - hx, s, h - hz));
    float light = 0.25 + 0.85 * max(dot(nrm, normalize(vec3(-0.5, 0.8, -0.3))), 0.0);
    float fraction = clamp((h - canyonFloorY(world.y)) / 12.0, 0.0, 1.0);
    vec3 albedo = palette(0.15 + 0.75 * fraction);
    albedo = mix(albedo, vec3(0.92, 0.93, 1.0), 0.6 * smoothstep(0.7, 0.95, fraction));
    albedo = mix(vec3(0.05, 0.05, 0.08) + 0.2 * palette(0.05), albedo, smoothstep(0.0, 0.35, th.y));
    uint grain = pcg(uint(cell.x * 73856093) ^ uint(cell.y * 19349663)) & 255u;
    albedo *= 0.88 + 0.24 * float(grain) / 255.0;
    float river = smoothstep(0.3, 0.06, abs(world.x - canyonPathX(world.y))) * (1.0 - th.y);
    vec3 glow = palette(0.3) * river * (0.22 + 0.9 * uEnergy.x) +
                palette(0.9) * smoothstep(0.6, 0.9, fraction) * 1.2 * uEnergy.z +
                palette(0.65) * (0.5 * force + 0.6 * max(offset, 0.0));
    float len = 1.3 * max(abs(h - hx), abs(h - hz)) + 1.2 * s + max(offset, 0.0);
    p.pos = vec4(world.x, h + offset, world.y, 1.0);
    p.vel = vec4(offset, velocity, vec2(cell));
    p.color = vec4(0.42 * albedo * light + glow, len);
    particles[i] = p;
    return;
  }

  // Sparks.
  float life = p.pos.w;
  if (restart || isnan(life)) life = 0.0;
  if (life <= 0.0 && random01() < uSimParams2.w * dt) {
    float along = 4.0 + 45.0 * random01();
    float side = (2.0 * random01() - 1.0) * 0.9 * along;
    vec2 world = cam + fwd * along + right * side;
    vec2 th = terrain(world, hs);
    if (th.y >= 0.6) {
      float span = 1.5 + 1.5 * random01();
      vec2 disk = 0.4 * randomDisk();
      p.pos = vec4(world.x, th.x + 0.1, world.y, span);
      p.vel = vec4(disk.x, 0.8 + random01(), disk.y, span);
      life = span;
    }
  }
  if (life <= 0.0) {
    p.pos.w = 0.0;
    particles[i] = p;
    return;
  }
  vec3 v = p.vel.xyz;
  v += (vec3(0.9, 0.35, 0.0) - v) * (1.0 - exp(-0.8 * dt));
  p.pos.xyz += v * dt;
  life -= dt;
  float age = p.vel.w - life;
  vec3 colour = palette(0.8 + 0.2 * particleHash(i, 61u)) * 2.6 * clamp(life / max(p.vel.w, 1e-3), 0.0, 1.0) *
                smoothstep(0.0, 0.3, age);
  p.pos.w = life;
  p.vel.xyz = v;
  p.color = vec4(colour, 0.05);
  particles[i] = p;
}
