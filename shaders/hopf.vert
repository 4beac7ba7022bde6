// Hopf-Faserung: circles of the 3-sphere over seven latitude circles, rotated
// in 4D and projected stereographically; one strip per fibre.
layout(location = 0) uniform int uFibersPerRing;
layout(location = 1) uniform int uSegments;
layout(location = 2) uniform float uPhase;

out float vSide;
out vec3 vColor;

float gTheta = 0.0, gPhi = 0.0;

vec3 fibrePoint(float psi) {
  vec4 q = vec4(cos(gTheta * 0.5) * cos(psi), cos(gTheta * 0.5) * sin(psi), sin(gTheta * 0.5) * cos(psi + gPhi),
                sin(gTheta * 0.5) * sin(psi + gPhi));
  float a = uPhase, b = 0.7 * uPhase;
  float x = q.x * cos(a) - q.w * sin(a);
  float w = q.x * sin(a) + q.w * cos(a);
  float y = q.y * cos(b) - q.z * sin(b);
  float z = q.y * sin(b) + q.z * cos(b);
  return vec3(x, y, z) / max(1.0 - w, 0.05) * 0.55;
}

void main() {
  int fibres = max(uFibersPerRing, 1);
  int ring = gl_InstanceID / fibres;
  int fibre = gl_InstanceID % fibres;
  int segment = gl_VertexID / 2;
  float side = (gl_VertexID % 2) == 0 ? -1.0 : 1.0;
  float band = (float(ring) + 0.5) / 7.0;
  float s = textureLod(uSpectrum, mix(0.05, 0.9, band), 0.0).r;
  gTheta = mix(0.35, 2.8, band) + 0.12 * (s - 0.3);
  gPhi = TAU * float(fibre) / float(fibres) + 0.05 * uTime.x * (1.0 + float(ring % 2));
  float segs = float(max(uSegments, 1));
  vec3 p0 = fibrePoint(TAU * float(segment) / segs);
  vec3 p1 = fibrePoint(TAU * float(segment + 1) / segs);
  float fade = smoothstep(5.0, 2.2, length(p0));  // rings that run nearly through infinity
  vec3 v0 = orbitView(p0, 7.0, 0.35);
  vec3 v1 = orbitView(p1, 7.0, 0.35);
  vec3 tangent = normalize(v1 - v0 + vec3(1e-6));
  vec3 across = normalize(cross(tangent, normalize(v0)) + vec3(1e-6));
  float halfWidth = (0.012 + 0.03 * s + 0.01 * uTime.z) * (1.0 + 0.4 * uEnergy.x);
  vColor = palette(fract(0.85 * band + 0.15 * float(fibre) / float(fibres))) * (0.12 + 0.9 * s * s + 0.2 * uTime.z) * fade;
  vSide = side;
  gl_Position = perspective(v0 + across * side * halfWidth);
}
