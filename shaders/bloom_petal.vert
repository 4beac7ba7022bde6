// Lichtblüte: one petal per instance, a grid of 26 cells along x 14 across;
// the vertex number is the grid point (row by row, 15 a row), drawn through
// indices so that each point is shaded once, not once per triangle. The
// midrib is a circular arc from the base; the edges cup upward. The outermost petal is drawn first, so without a
// depth buffer inner petals lie over outer ones.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;    // xyz eye, w time
layout(location = 2) uniform vec4 uPetal;  // openness, sway, spiral phase, spiral glow
layout(location = 4) uniform vec4 uFlower; // rotation, palette share, size, brightness

out vec2 vPetal;   // s along (0 base .. 1 tip), w across (-1 .. 1)
out float vRing;
out float vSpiral;
out vec3 vWorld;

void main() {
  float s = float(gl_VertexID / 15) / 26.0;
  float w = float(gl_VertexID % 15) / 14.0 * 2.0 - 1.0;
  float i = float(143 - gl_InstanceID);
  float time = uEye.w, open = uPetal.x, sway = uPetal.y, size = uFlower.z;
  float ring = sqrt((i + 0.5) / 144.0);

  float slot = fract(i / 13.0);
  float d = abs(slot - uPetal.z);
  d = min(d, 1.0 - d);
  float spiral = exp(-260.0 * d * d) * uPetal.w;

  float len = (0.7 + 3.3 * pow(ring, 1.2)) * size;
  float width = (0.34 + 0.95 * ring) * size;
  float tilt = mix(0.05 + 0.18 * ring, mix(0.22, 1.42, ring), open) - 0.18 * spiral +
               0.03 * sway * sin(0.8 * time + 0.37 * i);
  float curl = mix(-0.35, 0.55, open);
  float base = (0.2 + 1.55 * ring) * mix(0.35, 1.0, open) * size;
  float angle = tilt + curl * s;
  float radial, up;
  if (abs(curl) < 1e-3) {
    radial = sin(tilt) * s;
    up = cos(tilt) * s;
  } else {
    radial = (cos(tilt) - cos(angle)) / curl;
    up = (sin(angle) - sin(tilt)) / curl;
  }
  radial = radial * len + base;
  up *= len;
  float halfWidth = width * pow(sin(PI * pow(s, 0.68)), 0.6) * (1.0 - 0.25 * s);
  float lateral = w * halfWidth;
  float cup = 0.35 * w * w * halfWidth;
  radial -= cos(angle) * cup;
  up += sin(angle) * cup;

  float theta = i * 2.39996323 + 0.02 * sway * sin(0.5 * time + 3.0 * ring) + uFlower.x;
  vec3 outward = vec3(cos(theta), 0.0, sin(theta));
  vec3 side = vec3(-sin(theta), 0.0, cos(theta));
  vec3 pos = outward * radial + side * lateral + vec3(0.0, up - 1.2, 0.0);
  vPetal = vec2(s, w);
  vRing = ring;
  vSpiral = spiral;
  vWorld = pos;
  gl_Position = uViewProj * vec4(pos, 1.0);
}
