// Singularität: the gas sheet of the disc, 40 radial x 256 angular cells in
// the rest radius, scaled and pushed like the disc particles.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;
layout(location = 2) uniform vec4 uFwd;
layout(location = 3) uniform vec4 uDisc;   // phase A, phase B, 1 - share of B, density
layout(location = 4) uniform vec4 uDisc2;  // thickness, extent, squeeze, Doppler
layout(location = 5) uniform vec4 uDisc3;  // heat, luminosity, high, time
layout(location = 6) uniform vec4 uShock;
layout(location = 7) uniform vec4 uMode;   // kind, near half, extra, time

out float vRest;
out float vAngle;
out float vNear;
out float vBeam;

float shockPush(float r) {
  if (uShock.y <= 0.0) return 0.0;
  float d = (r - uShock.x) / uShock.z;
  return uShock.y * (exp(-d * d) - 0.35 * exp(-(d + 1.6) * (d + 1.6)));
}

void main() {
  int cell = gl_VertexID / 6;
  int c = gl_VertexID % 6;
  // Corners (0,0), (1,0), (0,1), (1,0), (1,1), (0,1) as (radial, angular).
  int ci = (c == 1 || c == 3 || c == 4) ? 1 : 0;
  int cj = (c == 2 || c == 4 || c == 5) ? 1 : 0;
  float fi = float(cell / 256 + ci) / 40.0;
  float fj = float(cell % 256 + cj) / 256.0;
  float r0 = mix(0.95 * 2.0, 1.05 * 9.5, fi);
  float angle = TAU * fj;
  float r = r0 * uDisc2.y;
  r *= 1.0 - uDisc2.z * exp(-0.3 * (r0 - 2.0));
  r += 0.9 * shockPush(r);
  vec3 pos = vec3(cos(angle) * r, 0.0, sin(angle) * r);
  float depth = dot(pos - uEye.xyz, uFwd.xyz);
  vNear = smoothstep(-0.9, 0.9, uFwd.w - depth);
  vec3 velocity = vec3(-sin(angle), 0.0, cos(angle));
  vBeam = max(0.3, 1.0 + dot(velocity, normalize(uEye.xyz - pos)) * sqrt(2.0 / r0) * uDisc2.w);
  vRest = r0;
  vAngle = angle;
  gl_Position = uViewProj * vec4(pos, 1.0);
}
