// Terrain: a fixed grid of 128 columns x 96 rows over the spectrum history,
// one instance per pair of rows, two vertices per column; nothing is stored.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uTerrain;  // height, lift, cover share, brightness

out vec2 vGrid;    // u across the bands, v from the front row (newest) back
out float vHeight;

float levelAt(float u, float age) { return clamp((historyAt(clamp(u, 0.0, 1.0), age) - 0.1) / 0.9, 0.0, 1.0); }

void main() {
  float u = float(gl_VertexID / 2) / 127.0;
  float row = float(gl_InstanceID + (gl_VertexID & 1));
  float v = row / 95.0;
  float age = v * 94.0 + 1.0 - uExtra.x;
  float c = levelAt(u, age);
  float sum = levelAt(u - 1.0 / 127.0, age) + levelAt(u + 1.0 / 127.0, age) + levelAt(u, age - 1.0) +
              levelAt(u, age + 1.0);
  float h = mix(c, (4.0 * c + sum) / 8.0, 0.6);
  h = h * h * (1.6 - 0.6 * h);  // flat valleys, steep ridges
  float damp = 1.0 - 0.55 * v;
  vec3 pos = vec3((u - 0.5) * 13.0, -1.4 + h * uTerrain.x * damp + uTerrain.y, (0.5 - v) * 9.0);
  vGrid = vec2(u, v);
  vHeight = h;
  gl_Position = uViewProj * vec4(pos, 1.0);
}
