// "Gammablitz": a star with two twisting jets, an accretion disc and shock
// waves on the beat; three groups of particles by a fixed hash.

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  bool restart = uSimCounts.z != 0;
  float group = particleHash(i, 41u);
  float life = p.pos.w;
  if (any(isnan(p.pos)) || any(isnan(p.vel))) {
    life = 0.0;
    p.vel = vec4(0.0);
  }

  if (group < 0.6) {
    // Jets.
    if (restart || life <= 0.0) {
      float side = random01() < 0.5 ? -1.0 : 1.0;
      float span = 1.2 + 1.3 * random01();
      float spread = 0.05 + 0.12 * random01() * random01();
      float a = TAU * random01();
      vec3 dir = normalize(vec3(cos(a) * spread, side, sin(a) * spread));
      p.pos.xyz = 0.04 * dir;
      p.vel = vec4(dir * (1.2 + 1.2 * random01()), span);
      life = restart ? span * random01() : span;
    }
    float turn = uSimParams.y * h;
    float c = cos(turn), s = sin(turn);
    vec3 v = p.vel.xyz;
    v = vec3(v.x * c - v.z * s, v.y, v.x * s + v.z * c);
    p.pos.xyz += v * uSimParams.x * h;
    life -= h;
    float lifeT = clamp(life / max(p.vel.w, 1e-3), 0.0, 1.0);
    float sp = spectrumAt(0.05 + 0.4 * (1.0 - lifeT));
    vec3 colour = mix(vec3(0.85, 0.9, 1.0), palette(0.4 + 0.4 * (1.0 - lifeT)), 1.0 - lifeT * lifeT) * lifeT *
                  (0.4 + 1.6 * sp * sp);
    p.vel.xyz = v;
    p.pos.w = life;
    p.color = vec4(colour, 1.3);
  } else if (group < 0.85) {
    // Accretion disc.
    vec3 old = p.pos.xyz;
    float angle = atan(old.z, old.x);
    float radius = length(old.xz);
    float height = old.y;
    bool reborn = restart || life <= 0.0 || radius < 0.06;
    if (reborn) {
      angle = TAU * random01();
      radius = 0.25 + 0.65 * random01();
      height = (random01() - 0.5) * 0.02;
      float span = 8.0 + 8.0 * random01();
      life = restart ? span * random01() + 0.5 : span;
      p.vel.w = span;
    }
    angle += h * 1.6 / max(radius, 0.08) * (0.4 + uEnergy.x);
    radius -= 0.04 * h * (1.0 + 2.0 * uEnergy.x);
    height *= 0.99;
    vec3 pos = vec3(cos(angle) * radius, height, sin(angle) * radius);
    vec3 v = reborn ? vec3(0.0) : (pos - old) / max(h, 1e-4);
    life -= h;
    float heat = smoothstep(0.9, 0.08, radius);
    vec3 colour = mix(palette(0.15), mix(palette(0.9), vec3(1.0), 0.5), heat) * (0.08 + 0.35 * heat);
    p.pos = vec4(pos, life);
    p.vel.xyz = v;
    p.color = vec4(colour, 1.0);
  } else {
    // Shock wave: every such particle starts anew in a beat frame.
    if (restart) life = 0.0;
    if (uSimParams.z > 0.5) {
      vec3 dir = randomSphere();
      p.pos.xyz = 0.05 * dir;
      p.vel = vec4(dir * (0.9 + 0.2 * random01()) * (0.7 + uEnergy.x), 2.2);
      life = 2.2;
    }
    if (life > 0.0) {
      p.vel.xyz *= exp(-0.8 * h);
      p.pos.xyz += p.vel.xyz * h;
      life -= h;
    }
    float lifeT = clamp(life / 2.2, 0.0, 1.0);
    p.pos.w = life;
    p.color = vec4(palette(0.65) * lifeT * lifeT * 1.4, 1.6);
  }
  particles[i] = p;
}
