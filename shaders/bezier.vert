// Bézier-Kurven: cubic curves whose points wander on Lissajous orbits, each
// with afterimages from the past and mirrored left to right.
layout(location = 0) uniform int uCurves;
layout(location = 1) uniform int uSegments;
layout(location = 2) uniform int uEchoes;

out float vSide;
out vec3 vColor;

float gCurve = 0.0, gAge = 0.0, gOrbit = 0.0;

vec2 control(int k) {
  vec3 h = hash31(9.17 * gCurve + 3.31 * float(k) + 1.0);
  vec2 f = 0.13 + 0.22 * h.xy;
  vec2 p = vec2(sin(gOrbit * f.x + TAU * h.z), cos(gOrbit * f.y + TAU * h.x)) * vec2(0.75, 0.42);
  if (k == 1 || k == 2) p *= 1.0 + 0.9 * historyAt(fract(0.137 * gCurve + 0.29 * float(k)), gAge);
  return p * (1.0 + 0.12 * uTime.z);
}

vec2 gP0 = vec2(0.0), gP1 = vec2(0.0), gP2 = vec2(0.0), gP3 = vec2(0.0);

vec2 bezier(float t) {
  float m = 1.0 - t;
  return m * m * m * gP0 + 3.0 * m * m * t * gP1 + 3.0 * m * t * t * gP2 + t * t * t * gP3;
}

void main() {
  int echoes = max(uEchoes, 1);
  int perCurve = 2 * echoes;
  int curve = gl_InstanceID / perCurve;
  int local = gl_InstanceID % perCurve;
  int echo = local / 2;
  float mirror = (local % 2) == 0 ? 1.0 : -1.0;
  int segment = gl_VertexID / 2;
  float side = (gl_VertexID % 2) == 0 ? -1.0 : 1.0;
  float t = float(segment) / float(max(uSegments, 1));
  gCurve = float(curve);
  gAge = 3.0 * float(echo);
  gOrbit = 0.6 * uTime.y - 0.07 * float(echo);
  gP0 = control(0);
  gP1 = control(1);
  gP2 = control(2);
  gP3 = control(3);
  vec2 b = bezier(t);
  vec2 tangent = t >= 0.999 ? normalize(b - bezier(0.99) + vec2(1e-6)) : normalize(bezier(min(t + 0.01, 1.0)) - b + vec2(1e-6));
  vec2 normal = vec2(-tangent.y, tangent.x);
  float fade = 1.0 - float(echo) / float(echoes);
  float s = textureLod(uSpectrum, fract(0.137 * gCurve + 0.29), 0.0).r;
  float H = uResolution.y;
  float width = (1.2 + 2.5 * s + 1.5 * uTime.z) * (0.4 + 0.6 * fade) * H / 1080.0 + 0.6;
  vec2 pix = viewPixel(0.5 * uResolution.xy + vec2(mirror * b.x, b.y) * H) + normal * vec2(mirror, 1.0) * side * 2.0 * width;
  vColor = palette(fract(gCurve / float(max(uCurves, 1)) + 0.03 * float(echo))) * (0.25 + 1.4 * s * s) * fade * fade *
           smoothstep(0.0, 0.08, t) * smoothstep(1.0, 0.92, t);
  vSide = side;
  gl_Position = vec4(pix * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}
