// Tunnel lines: per instance one piece of the tube, 48 ring segments and 8
// struts per ring, drawn as a quad of constant pixel width between the two
// transformed ends. Pieces behind or very close to the camera, and struts
// across the ring wrap-around, collapse outside the view.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uTunnel;     // deformation, brightness, line width px, cover share
layout(location = 2) uniform vec4 uRingA[44];  // z, centre xy, nearness
layout(location = 46) uniform vec4 uRingB[44]; // spectrum value, twist, gate, 0

out vec3 vColor;
out float vAcross;
out vec2 vCover;

const int RINGS = 44;
const int SEGMENTS = 48;
const int STRUTS = 8;

vec3 ringPoint(int r, float a) {
  vec4 A = uRingA[r];
  vec4 B = uRingB[r];
  float lobes = 0.28 * sin(10.0 * PI * a + B.y) + 0.18 * sin(4.0 * PI * a - 0.6 * B.y);
  float radius = 3.2 + (0.85 * B.x + lobes) * uTunnel.x + 0.6 * B.z;
  return vec3(A.yz + vec2(cos(TAU * a), sin(TAU * a)) * radius, A.x);
}

vec3 ringColour(int r, bool strut) {
  float nearness = uRingA[r].w;
  vec4 B = uRingB[r];
  float amount = max(B.x, 0.0);
  float fade = clamp((nearness - 0.02) / 0.18, 0.0, 1.0);
  float brightness = fade * (0.35 + 1.5 * amount + 0.25 * uTime.z + 3.2 * B.z) * uTunnel.y;
  vec3 colour = palette(0.1 + 0.55 * (1.0 - nearness) + 0.3 * amount) + 0.5 * B.z;
  if (strut) {
    return colour * brightness * exp(-2.0 * (1.0 - nearness)) * max(0.0, 1.0 - max(0.0, nearness - 0.7) / 0.3) * 0.55;
  }
  return colour * brightness * exp(-2.8 * (1.0 - nearness));
}

void main() {
  int piece = gl_InstanceID % 56;
  int ring = gl_InstanceID / 56;
  const int corners[6] = int[6](0, 1, 2, 2, 1, 3);
  int corner = corners[gl_VertexID % 6];
  bool atEnd = (corner & 1) == 1;
  float side = corner >= 2 ? 1.0 : -1.0;

  bool strut = piece >= SEGMENTS;
  int r0 = ring, r1 = ring;
  float a0, a1;
  if (!strut) {
    a0 = float(piece) / float(SEGMENTS);
    a1 = float(piece + 1) / float(SEGMENTS);
  } else {
    a0 = float(piece - SEGMENTS) / float(STRUTS) + 0.5 / float(SEGMENTS);
    a1 = a0;
    r1 = (ring + 1) % RINGS;
  }
  bool valid = !strut || uRingA[r1].w > uRingA[r0].w;

  vec4 c0 = uViewProj * vec4(ringPoint(r0, a0), 1.0);
  vec4 c1 = uViewProj * vec4(ringPoint(r1, a1), 1.0);
  if (!valid || c0.w < 0.25 || c1.w < 0.25) {
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    vColor = vec3(0.0);
    vAcross = 0.0;
    vCover = vec2(0.0);
    return;
  }
  vec2 half_ = 0.5 * uResolution.xy;
  vec2 p0 = (c0.xy / c0.w + 1.0) * half_;
  vec2 p1 = (c1.xy / c1.w + 1.0) * half_;
  vec2 dir = p1 - p0;
  float len = length(dir);
  dir = len > 1e-4 ? dir / len : vec2(1.0, 0.0);
  vec2 normal = vec2(-dir.y, dir.x);
  float width = uTunnel.z;
  vec2 px = (atEnd ? p1 + dir * width : p0 - dir * width) + normal * side * width;
  vec4 clip = atEnd ? c1 : c0;
  gl_Position = vec4(px / half_ - 1.0, clamp(clip.z / clip.w, -1.0, 1.0), 1.0);
  int r = atEnd ? r1 : r0;
  vColor = ringColour(r, strut);
  vAcross = side;
  vCover = vec2(atEnd ? a1 : a0, 1.0 - uRingA[r].w);
}
