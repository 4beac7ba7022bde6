// "Wirbel": a funnel of light. pos.w holds the funnel width of the frame that
// wrote the particle; angle, radius and height are computed back from the
// position.

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  float t = uSim.y;
  bool restart = uSimCounts.z != 0;
  float oldWidth = p.pos.w;
  vec3 old = p.pos.xyz;
  float radius = oldWidth > 0.0 ? length(old.xz) / (0.9 * oldWidth) : 0.0;
  float height = old.y / 0.9;
  float angle = atan(old.z, old.x);
  bool reborn = restart || oldWidth <= 0.0 || radius < 0.04 || any(isnan(old)) || isnan(radius);
  if (reborn) {
    angle = TAU * random01();
    radius = restart ? 0.05 + 1.3 * random01() : 0.9 + 0.5 * random01();
    height = 0.35 + 0.4 * random01() + 0.1 * (random01() - 0.5);
  }
  float width = uSimParams.y;
  float pull = uSimParams.x * (0.6 + 0.8 * particleHash(i, 31u));
  angle += h * (0.4 + 1.2 * uSimParams.x) / max(radius, 0.06);
  radius -= h * pull * (0.08 + 0.25 * radius);
  float targetHeight = max((radius - 1.0) * 0.6 / max(radius, 0.2) * width + 0.05 * sin(3.0 * angle + t), -1.3);
  height += (targetHeight - height) * (1.0 - exp(-3.0 * h));
  vec3 pos = vec3(cos(angle) * radius * width, height, sin(angle) * radius * width) * 0.9;
  vec3 v = (pos - old) / max(h, 1e-4);
  if (reborn || length(v) > 20.0) v = vec3(0.0);

  float band = clamp(radius / 1.4, 0.0, 1.0);
  float s = spectrumAt(1.0 - band);
  vec3 colour = mix(palette(1.0 - 0.9 * band), vec3(1.0, 0.95, 0.9), 0.7 * smoothstep(0.25, 0.05, radius));
  float sparkle = step(0.97, particleHash(i, uint(floor(12.0 * t)))) * 3.0 * uEnergy.z;
  float bright = (0.25 + 1.3 * s * s + sparkle) * smoothstep(1.4, 1.1, radius);
  p.pos = vec4(pos, width);
  p.vel = vec4(v, 1.0);
  p.color = vec4(colour * bright, 0.9 + 0.8 * particleHash(i, 33u));
  particles[i] = p;
}
