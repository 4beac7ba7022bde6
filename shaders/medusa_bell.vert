// Medusa: a bell as a deformed dome of 26 rings (apex to rim) x 72
// divisions; instance k is animal k. The margin is scalloped, breathes
// slowly and curls in while the bell closes.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;       // xyz eye, w the sea's clock
layout(location = 3) uniform vec4 uBellA[12];  // position xyz, size w (first 8 used)
layout(location = 4) uniform vec4 uBellB[12];  // orientation quaternion
layout(location = 5) uniform vec4 uBellC[12];  // contraction, glow, seed, 0

out vec2 vBell;  // u apex to rim, a around
out vec3 vWorld;
flat out int vAnimal;

vec3 rotateQ(vec4 q, vec3 v) { return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v); }

void main() {
  int cell = gl_VertexID / 6;
  int c = gl_VertexID % 6;
  // Corners (0,0), (0,1), (1,0), (0,1), (1,1), (1,0) as (ring step, division step).
  int ri = (c == 2 || c == 4 || c == 5) ? 1 : 0;
  int di = (c == 1 || c == 3 || c == 4) ? 1 : 0;
  int k = gl_InstanceID;
  float u = float(cell / 72 + ri) / 26.0;
  float a = float(cell % 72 + di) / 72.0;
  float v = TAU * a;
  float contraction = uBellC[k].x, seed = uBellC[k].z, time = uEye.w;
  float alpha = 1.75 * u;
  float r = sin(alpha) * (1.0 - 0.32 * contraction * u * u);
  float y = cos(alpha) * (0.72 + 0.22 * contraction) - 0.18;
  r += 0.04 * sin(16.0 * v) * smoothstep(0.78, 1.0, u);
  r *= 1.0 + 0.035 * sin(3.0 * v + 1.1 * time + seed) * u;
  y -= 0.12 * contraction * smoothstep(0.7, 1.0, u);
  vec3 world = rotateQ(uBellB[k], vec3(cos(v) * r, y, sin(v) * r) * uBellA[k].w) + uBellA[k].xyz;
  vBell = vec2(u, a);
  vWorld = world;
  vAnimal = k;
  gl_Position = uViewProj * vec4(world, 1.0);
}
