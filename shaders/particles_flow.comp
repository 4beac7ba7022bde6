// "Strömung": particles carried like ink by a curl-noise flow with a soft
// swirl around the centre; a particle that leaves the picture is reborn.

float flowPsi(vec2 p, float t) {
  vec2 q = 2.4 * p;
  return valueNoise(q + vec2(0.11 * t, -0.07 * t)) +
         0.5 * valueNoise(2.03 * q + vec2(-0.17 * t, 0.13 * t) + 13.7);
}

vec2 flowCurl(vec2 p, float t) {
  const float e = 0.004;
  float dy = flowPsi(p + vec2(0.0, e), t) - flowPsi(p - vec2(0.0, e), t);
  float dx = flowPsi(p + vec2(e, 0.0), t) - flowPsi(p - vec2(e, 0.0), t);
  return vec2(dy, -dx) / (2.0 * e);
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  float h = uSim.x;
  float t = uSim.y;
  bool restart = uSimCounts.z != 0;
  float halfW = 0.5 * aspect();

  vec2 pos = p.pos.xy;
  float life = p.pos.w;
  bool outside = abs(pos.x) > halfW + 0.06 || abs(pos.y) > 0.56;
  if (restart || life <= 0.0 || outside || any(isnan(pos))) {
    float span = 2.0 + 5.0 * random01();
    pos = vec2((2.0 * random01() - 1.0) * (halfW + 0.04), mix(-0.54, 0.54, random01()));
    p.vel = vec4(0.0, 0.0, 0.0, span);
    life = restart ? span * random01() : span;
  }
  vec2 v = p.vel.xy;
  float r = length(pos);
  vec2 tangent = r > 1e-5 ? vec2(-pos.y, pos.x) / r : vec2(0.0);
  vec2 target = flowCurl(pos, t) * uSimParams.x + tangent * uSimParams.y * smoothstep(0.7, 0.0, r);
  v += (target - v) * (1.0 - exp(-5.0 * h));
  v *= 1.0 + uSim.z * (0.5 + random01());
  pos += v * h;
  life -= h;

  float band = clamp(length(pos) / 0.62, 0.0, 1.0);
  float s = spectrumAt(band);
  float age = p.vel.w - life;
  float fade = smoothstep(0.0, 0.6, age) * smoothstep(0.0, 0.8, life);
  float speed = length(v);
  float heading = atan(v.y, v.x);
  vec3 hue = palette(0.6 * (0.5 + 0.5 * cos(heading)) + 0.4 * band);
  hue = mix(hue, vec3(1.0), 0.45 * smoothstep(0.25, 0.9, speed));
  float bright = (0.2 + 1.5 * s * s + 0.5 * uTime.w) * fade * (0.35 + 1.3 * smoothstep(0.02, 0.2, speed));

  p.pos = vec4(pos, 0.0, life);
  p.vel.xyz = vec3(v, 0.0);
  p.color = vec4(hue * bright, 1.0 + 0.8 * particleHash(i, 5u));
  particles[i] = p;
}
