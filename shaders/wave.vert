// Welle: a strip along the waveform, three instances: 0 a wide glow and 1 a
// bright core of the left channel, 2 a faint copy of the right channel
// mirrored downward.
out float vSide;
out float vT;
flat out int vKind;

int gN = 2;
float gRight = 0.0;

float sampleAt(int k) { return waveformSide(clamp(k, 0, gN - 1), gRight); }

float smoothAt(int k) {
  float sum = 0.0;
  for (int j = -2; j <= 2; ++j) sum += sampleAt(k + j);
  return sum * 0.2;
}

vec2 pointAt(int k, bool smoothed, float amplitude, float direction) {
  int kc = clamp(k, 0, gN - 1);
  float x = mix(0.06, 0.94, float(kc) / float(gN - 1)) * uResolution.x;
  float v = smoothed ? smoothAt(kc) : sampleAt(kc);
  return vec2(x, 0.5 * uResolution.y + v * amplitude * direction);
}

void main() {
  gN = max(uCounts.y, 2);
  int kind = gl_InstanceID;
  gRight = kind == 2 ? 1.0 : 0.0;
  int i = gl_VertexID / 2;
  float side = (gl_VertexID % 2) == 0 ? -1.0 : 1.0;
  float amplitude = uResolution.y * (0.2 + 0.06 * uEnergy.x + 0.03 * uTime.z);
  float direction = kind == 2 ? -0.5 : 1.0;
  bool smoothed = kind != 1;  // the glow's normals must not flip on noise
  int r = kind == 1 ? 1 : 3;
  vec2 p = pointAt(i, smoothed, amplitude, direction);
  vec2 tangent = pointAt(i + r, smoothed, amplitude, direction) - pointAt(i - r, smoothed, amplitude, direction);
  vec2 normal = normalize(vec2(-tangent.y, tangent.x) + vec2(0.0, 1e-6));
  float halfWidth = kind == 0 ? 8.0 + 24.0 * uEnergy.w : (kind == 1 ? 2.0 : 5.0);
  vec2 pix = viewPixel(p + normal * side * halfWidth);
  vSide = side;
  vT = float(clamp(i, 0, gN - 1)) / float(gN - 1);
  vKind = kind;
  gl_Position = vec4(pix * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}
