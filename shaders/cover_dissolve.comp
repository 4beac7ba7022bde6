// The cover dissolve's points, one per grid cell (row 0 at the top): they fly
// in from a wide cloud, form the picture, breathe with the bass and, from
// their release time on, drift away in a divergence-free swirl.
// pos.xy position in picture heights around the screen centre, pos.w release
// time; vel.xy velocity, vel.w 1 once released; color.rgb the cell's colour.

layout(binding = 3) uniform sampler2D uCover;

float swirlPsi(vec2 p, float t) {
  return sin(3.1 * p.x + 0.7 * t) * cos(2.6 * p.y - 0.5 * t) + 0.5 * sin(6.3 * p.x - 5.1 * p.y + 1.3 * t);
}

vec2 swirl(vec2 p, float t) {
  const float e = 0.01;
  float base = swirlPsi(p, t);
  float dx = (swirlPsi(p + vec2(e, 0.0), t) - base) / e;
  float dy = (swirlPsi(p + vec2(0.0, e), t) - base) / e;
  return vec2(dy, -dx);
}

void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  seedRandom(i);
  Particle p = particles[i];
  uint grid = uint(max(uSimCounts.y, 1));
  vec2 cell = vec2(float(i % grid), float(i / grid));
  vec2 uv = (cell + 0.5) / float(grid);
  float height = uSimParams.x;
  float aspectRatio = uSimParams.y;
  vec2 home = vec2((uv.x - 0.5) * height * aspectRatio, (0.5 - uv.y) * height);
  float dt = uSim.x;
  float t = uSim.y;

  if (uSimCounts.z != 0) {
    float fromCentre = 1.4 * length((uv - 0.5) * vec2(aspectRatio, 1.0));
    float release = 2.6 + 1.2 * (0.65 * fromCentre + 0.35 * particleHash(i, 301u));
    p.pos = vec4(home, 0.0, release);
    p.vel = vec4(0.0);
    p.color = vec4(textureLod(uCover, uv, uSimParams2.x).rgb, 1.0);
  }
  float release = p.pos.w;
  if (t < release) {
    float f = clamp(t / 0.9, 0.0, 1.0);
    f = 1.0 - (1.0 - f) * (1.0 - f) * (1.0 - f);
    vec2 scatter = 2.4 * home + (vec2(particleHash(i, 302u), particleHash(i, 303u)) - 0.5) * 0.9;
    vec2 pos = mix(scatter, home, f);
    if (t >= 0.9) pos *= 1.0 + 0.012 * uSimParams.z;
    p.pos.xy = pos;
    p.vel = vec4(0.0);
    p.color.rgb = textureLod(uCover, uv, uSimParams2.x).rgb;
  } else {
    vec2 pos = p.pos.xy;
    float len = length(pos);
    vec2 outward = len > 1e-5 ? pos / len : vec2(0.0, 1.0);
    vec2 v = p.vel.xy;
    if (p.vel.w < 0.5) {
      v = outward * (0.12 + 0.3 * random01()) + vec2(0.0, 0.08) + randomDisk() * 0.08;
      p.vel.w = 1.0;
    }
    v += swirl(1.3 * pos, t) * 0.35 * dt;
    v += outward * uSimParams.w * 0.25 * random01();
    v *= exp(-0.5 * dt);
    pos += v * dt;
    p.pos.xy = pos;
    p.vel.xy = v;
  }
  particles[i] = p;
}
