// "Sternschnuppen": a fixed twinkling star field (recomputed every step) and
// meteors that start at random, more of them on the beat. Meteors keep their
// hue in pos.z; the long trail is the streak of the drawing.

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  float t = uSim.y;
  if (particleHash(i, 51u) <= 0.92) {
    vec2 pos = vec2((particleHash(i, 52u) - 0.5) * aspect(), particleHash(i, 53u) - 0.5);
    float magnitude = pow(particleHash(i, 54u), 6.0);
    float twinkle = 0.7 + 0.3 * sin(t * (1.0 + 3.0 * particleHash(i, 55u)) + float(i));
    float s = spectrumAt(0.6 + 0.4 * particleHash(i, 56u));
    vec3 colour = mix(vec3(0.75, 0.82, 1.0), palette(particleHash(i, 57u)), 0.3) *
                  (0.08 + magnitude * (0.8 + 1.5 * s)) * twinkle;
    p.pos = vec4(pos, 0.0, 1.0);
    p.vel = vec4(0.0, 0.0, 0.0, 1.0);
    p.color = vec4(colour, 0.7 + 1.6 * magnitude);
    particles[i] = p;
    return;
  }
  float life = p.pos.w;
  if (uSimCounts.z != 0 || isnan(life)) life = 0.0;
  if (life <= 0.0 && random01() < uSimParams.x * h) {
    float span = 0.7 + 0.9 * random01();
    float angle = -0.6 - 0.35 * random01();
    vec2 dir = vec2(cos(angle + PI), sin(angle));
    float x = (1.6 * random01() - 0.3) * 0.5 * aspect();
    float y = 0.25 + 0.3 * random01();
    float hue = random01();
    float speed = 0.6 + 0.7 * random01();
    p.pos = vec4(x, y, hue, span);
    p.vel = vec4(dir * speed, 0.0, span);
    life = span;
  }
  if (life <= 0.0) {
    p.pos.w = 0.0;
    particles[i] = p;
    return;
  }
  p.pos.xy += p.vel.xy * uSimParams.y * h;
  life -= h;
  float lifeT = clamp(life / max(p.vel.w, 1e-3), 0.0, 1.0);
  float glow = sin(PI * lifeT);
  p.pos.w = life;
  p.color = vec4(mix(vec3(1.0, 0.95, 0.85), palette(p.pos.z), 0.45) * glow * (2.0 + 2.0 * uTime.w), 2.0);
  particles[i] = p;
}
