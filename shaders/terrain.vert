// Horizont: the terrain grid of 97 columns and 64 rows, one strip of two rows
// per instance, the farthest first; heights from the spectrum history.
out vec2 vGrid;
out float vHeight;
out float vDepth;

void main() {
  int column = gl_VertexID / 2;
  int row = (62 - gl_InstanceID) + (gl_VertexID % 2);
  float phase = uExtra.x;
  float u = float(column) / 96.0;
  float x = (2.0 * u - 1.0) * 3.2;
  float side = abs(2.0 * u - 1.0);
  float z = 0.55 + (float(row) + phase) * 0.125;
  float band = clamp((side - 0.08) / 0.92, 0.0, 1.0);  // bass beside the road, highs outward
  float value = historySide(band, float(row), u < 0.5 ? 0.0 : 1.0);
  float road = smoothstep(0.06, 0.22, side);
  float hills = 0.08 * valueNoise(vec2(1.3 * x, 0.21 * float(row) + 3.0)) * road;
  float h = (value * value * (0.32 + 0.22 * side) + hills) * road;
  vec2 screen = vec2(x / z * 0.95, (h - 0.62) / z * 0.95 + 0.1);
  screen = viewApply2D(screen - vec2(0.0, 0.5 * uView.y));
  gl_Position = vec4(2.0 * screen.x * uResolution.y * uResolution.z, 2.0 * screen.y, 0.0, 1.0);
  vGrid = vec2(float(column) / 2.0, float(row) + phase);
  vHeight = clamp(h, 0.0, 1.0);
  vDepth = clamp((z - 0.55) / 8.0, 0.0, 1.0);
}
