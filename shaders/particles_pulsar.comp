// "Pulsar": a ring of particles on stiff springs whose radius follows the
// spectrum around the circle (bass top and bottom, highs left and right).

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  float theta = TAU * particleHash(i, 11u);
  float layer = particleHash(i, 12u);
  bool spark = particleHash(i, 13u) < 0.12;
  float band = 1.0 - abs(sin(theta));
  float s = spectrumAt(band);

  vec2 pos = p.pos.xy;
  vec2 v = p.vel.xy;
  if (uSimCounts.z != 0 || any(isnan(pos)) || any(isnan(v))) {
    pos = vec2((random01() - 0.5) * aspect(), random01() - 0.5);
    v = vec2(0.0);
  }
  vec2 dir = vec2(cos(theta + uSimParams.z), sin(theta + uSimParams.z));
  float radius = uSimParams.x + 0.025 * (layer - 0.5) + uSimParams.y * pow(s, 1.3) * (0.35 + 0.65 * layer);
  float k = spark ? 5.0 : 55.0;
  float c = spark ? 1.1 : 6.5;
  vec2 acc = k * (dir * radius - pos) - c * v + randomDisk() * (0.15 + 0.8 * uEnergy.z);
  v += acc * h;
  v += dir * uSim.z * (0.5 + random01()) * (spark ? 2.2 : 1.0);
  pos += v * h;

  float speed = length(v);
  vec3 hue = mix(palette(0.9 * band + 0.1 * layer), vec3(1.0, 0.97, 0.92), 0.6 * smoothstep(0.3, 1.4, speed));
  float bright = 0.3 + 1.8 * s * s * (0.5 + 0.5 * layer) + 0.4 * uTime.z;
  if (spark) bright *= 1.4;
  p.pos = vec4(pos, 0.0, 1.0);
  p.vel = vec4(v, 0.0, 1.0);
  p.color = vec4(hue * bright, spark ? 2.0 : 1.4);
  particles[i] = p;
}
