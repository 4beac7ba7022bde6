// Kymatik: glowing sparks that ride the fluid. Births are ring sections
// reserved on the CPU: element 0 of uBurstRange for the highs (born anywhere
// in a central disc), element 1 for a kick (born at the centre, thrown out).
// Positions are 2D units (picture heights from the centre).
layout(binding = 3) uniform sampler2D uFlow;  // velocity in grid texels per second

bool inSection(uint i, ivec4 range, int n) {
  int rel = (int(i) - range.x) % n;
  if (rel < 0) rel += n;
  return rel < range.y;
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  float aspectRatio = uSimParams.x;
  int n = uSimCounts.x;
  if (uSimCounts.z == 1) {
    p.pos = vec4(0.0);
    p.vel = vec4(0.0);
    p.color = vec4(0.0);
  }
  if (inSection(i, uBurstRange[0], n)) {
    p.pos = vec4(randomDisk() * 0.32, 0.0, 0.0);
    float life = 0.8 + 1.4 * random01();
    p.pos.w = life;
    p.vel = vec4(randomDisk() * 0.05, 0.0, life);
    p.color.w = 1.0 + 1.2 * random01();
  } else if (inSection(i, uBurstRange[1], n)) {
    float a = random01() * TAU;
    vec2 d = vec2(cos(a), sin(a));
    p.pos = vec4(d * (0.03 + 0.03 * random01()), 0.0, 0.0);
    float life = 1.0 + 1.2 * random01();
    p.pos.w = life;
    p.vel = vec4(d * uBurst[1].x * (0.5 + random01()), 0.0, life);
    p.color.w = 1.4 + 1.4 * random01();
  } else if (p.pos.w > 0.0) {
    vec2 uv = p.pos.xy / vec2(aspectRatio, 1.0) + 0.5;
    vec2 flow = textureLod(uFlow, uv, 0.0).xy * uSimParams.y;
    p.vel.xy += (flow - p.vel.xy) * (1.0 - exp(-5.0 * h));
    p.pos.xy += p.vel.xy * h;
    p.pos.w -= h;
    uv = p.pos.xy / vec2(aspectRatio, 1.0) + 0.5;
    if (any(lessThan(uv, vec2(-0.02))) || any(greaterThan(uv, vec2(1.02)))) p.pos.w = 0.0;
  }
  if (p.pos.w > 0.0) {
    float heat = clamp(p.pos.w / max(p.vel.w, 1e-4), 0.0, 1.0);
    vec3 forge = mix(vec3(0.9, 0.12, 0.02), vec3(1.0, 0.5, 0.08), smoothstep(0.0, 0.5, heat));
    forge = mix(forge, vec3(1.0, 0.92, 0.75), smoothstep(0.55, 1.0, heat));
    p.color.rgb = forge * (0.4 + 2.2 * heat * heat);
  } else {
    p.pos.w = 0.0;
  }
  particles[i] = p;
}
