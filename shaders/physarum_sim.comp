// Schleimpilz: one agent step. Three feelers read the trail (own scent minus
// the other species' scaled by the avoidance), the agent turns toward the
// strongest, wanders a little and steps on; the trail is a torus.
// pos.xy position in trail texels, pos.z heading, pos.w species.
layout(binding = 3) uniform sampler2D uTrail;

float feeler(vec2 pos, float angle, float distance, vec2 size, int species) {
  vec2 rg = textureLod(uTrail, (pos + vec2(cos(angle), sin(angle)) * distance) / size, 0.0).rg;
  return species == 0 ? rg.r - uSimParams2.z * rg.g : rg.g - uSimParams2.z * rg.r;
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  vec2 size = uSimParams2.xy;
  if (uSimCounts.z == 1) {
    p.pos = vec4(random01() * size.x, random01() * size.y, random01() * TAU, float(i % 2u));
    p.vel = vec4(0.0);
    p.color = vec4(0.0);
  }
  float heading = p.pos.z;
  if (random01() < uSimParams2.w) heading = random01() * TAU;
  int species = p.pos.w > 0.5 ? 1 : 0;
  float sensorAngle = uSimParams.x, turn = uSimParams.y, distance = uSimParams.z;
  float f = feeler(p.pos.xy, heading, distance, size, species);
  float l = feeler(p.pos.xy, heading + sensorAngle, distance, size, species);
  float r = feeler(p.pos.xy, heading - sensorAngle, distance, size, species);
  float rnd = random01();
  if (f > l && f > r) {
  } else if (f < l && f < r) {
    heading += (rnd - 0.5) * 2.0 * turn;
  } else if (l > r) {
    heading += turn * (0.5 + 0.5 * rnd);
  } else {
    heading -= turn * (0.5 + 0.5 * rnd);
  }
  heading += (random01() - 0.5) * uSim.z;
  vec2 pos = p.pos.xy + vec2(cos(heading), sin(heading)) * uSimParams.w;
  pos = mod(pos, size);
  p.pos = vec4(pos, mod(heading, TAU), float(species));
  particles[i] = p;
}
