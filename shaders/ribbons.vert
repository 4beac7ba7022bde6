// Lichtbänder: silk ribbons on Lissajous paths; the head is now, the tail
// shows the spectrum history of the last seconds.
layout(location = 0) uniform int uSegments;
layout(location = 1) uniform int uRibbons;

out float vSide;
out vec3 vColor;

vec3 path(float r, float tau, float A) {
  vec3 h = hash31(7.13 * r + 1.0);
  vec3 f = 0.25 + 0.35 * h;
  vec3 ph = TAU * hash31(3.7 * r + 9.0);
  return vec3(1.6 * sin(tau * f.x + ph.x), 0.9 * sin(tau * f.y + ph.y), 1.4 * sin(tau * f.z + ph.z)) +
         0.35 * A * vec3(sin(1.3 * tau + ph.y), cos(1.1 * tau + ph.z), sin(0.9 * tau + ph.x));
}

void main() {
  float r = float(gl_InstanceID);
  int segment = gl_VertexID / 2;
  float side = (gl_VertexID % 2) == 0 ? -1.0 : 1.0;
  float u = float(segment) / float(max(uSegments - 1, 1));
  float band = (r + 0.5) / float(max(uRibbons, 1));
  float s = historyAt(band, u * (uExtra.z - 2.0));
  float tau = 0.3 * uTime.y - 5.0 * u;
  float A = 0.5 + 1.2 * uTime.w;
  vec3 p = orbitView(path(r, tau, A), 6.5, 0.25);
  vec3 q = orbitView(path(r, tau - 0.02, A), 6.5, 0.25);
  vec3 tangent = normalize(p - q + vec3(1e-6));
  vec3 sideways = normalize(cross(tangent, vec3(0.0, 1.0, 0.0)) + vec3(1e-6));
  vec3 upward = cross(tangent, sideways);
  float twist = 9.0 * u + r + 0.4 * uTime.x;
  vec3 across = sideways * cos(twist) + upward * sin(twist);
  float halfWidth = (0.02 + 0.12 * s) * (1.0 - 0.8 * u);
  // Shimmer where the face turns to the camera.
  float facing = abs(dot(normalize(cross(tangent, across) + vec3(1e-6)), normalize(p)));
  float fade = smoothstep(1.0, 0.75, u) * smoothstep(0.0, 0.03, u);
  vColor = palette(fract(band + 0.25 * u)) * (0.15 + 0.9 * facing + 1.2 * s * s) * fade;
  vSide = side;
  gl_Position = perspective(p + across * side * halfWidth);
}
