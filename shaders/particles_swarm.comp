// "Schwarm": fireflies that follow an invisible leader through a 3D
// curl-noise field and burst apart on the beat.

vec3 swarmNoise(vec3 p) {
  return vec3(valueNoise(p.xy + 1.7 * p.z), valueNoise(p.yz + 13.1 + 1.3 * p.x),
              valueNoise(p.zx + 7.7 + 1.1 * p.y));
}

vec3 swarmCurl(vec3 p) {
  const float e = 0.05;
  vec3 dx = swarmNoise(p + vec3(e, 0.0, 0.0)) - swarmNoise(p - vec3(e, 0.0, 0.0));
  vec3 dy = swarmNoise(p + vec3(0.0, e, 0.0)) - swarmNoise(p - vec3(0.0, e, 0.0));
  vec3 dz = swarmNoise(p + vec3(0.0, 0.0, e)) - swarmNoise(p - vec3(0.0, 0.0, e));
  return vec3(dy.z - dz.y, dz.x - dx.z, dx.y - dy.x) / (2.0 * e);
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  float t = uSim.y;
  vec3 leader = uSimParams.xyz;
  vec3 pos = p.pos.xyz;
  vec3 v = p.vel.xyz;
  if (uSimCounts.z != 0 || any(isnan(pos)) || any(isnan(v)) || any(isinf(pos)) || distance(pos, leader) > 4.0) {
    pos = leader + randomSphere() * random01() * 0.6;
    v = randomSphere() * 0.2;
  }
  float personal = particleHash(i, 21u);
  vec3 flow = swarmCurl(1.3 * pos + 0.12 * t);
  vec3 toLeader = leader - pos;
  float dist = length(toLeader);
  toLeader = dist > 1e-5 ? toLeader / dist : vec3(0.0);
  vec3 desired = (flow * (0.55 + 0.3 * personal) + toLeader * (0.6 + 0.8 * smoothstep(0.6, 2.0, dist))) *
                 uSimParams.w;
  v += (desired - v) * (1.0 - exp(-2.5 * h));
  v += -toLeader * uSim.z * (0.5 + random01());
  pos += v * h;

  float speed = length(v);
  float s = spectrumAt(personal);
  float flicker = 0.6 + 0.4 * sin(t * (3.0 + 5.0 * personal) + 40.0 * personal);
  vec3 colour = palette(clamp(0.2 + 0.5 * personal + 0.25 * speed, 0.0, 1.0)) * (0.35 + 1.4 * s * s) * flicker;
  p.pos = vec4(pos, 1.0);
  p.vel = vec4(v, 1.0);
  p.color = vec4(colour, 1.0 + 1.2 * personal);
  particles[i] = p;
}
