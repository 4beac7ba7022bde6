// Oszilloskop-Kunst: one quad per segment between consecutive samples; the
// left channel deflects horizontally, the right one vertically.
layout(location = 0) uniform float uScale;

out vec2 vLocal;          // along, across in pixels
flat out float vLength;
flat out float vBrightness;
flat out float vParam;

const vec2 kCorners[6] = vec2[6](vec2(0.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(0.0, -1.0),
                                 vec2(1.0, 1.0), vec2(0.0, 1.0));

void main() {
  int n = max(uCounts.y, 2);
  int seg = gl_InstanceID;
  vec2 centre = 0.5 * uResolution.xy;
  float size = 0.42 * min(uResolution.x, uResolution.y);
  int k0 = min(seg, n - 1), k1 = min(seg + 1, n - 1);
  vec2 a = centre + vec2(waveformSide(k0, 0.0), waveformSide(k0, 1.0)) * uScale * size;
  vec2 b = centre + vec2(waveformSide(k1, 0.0), waveformSide(k1, 1.0)) * uScale * size;
  float len = length(b - a);
  vec2 dir = len > 0.001 ? (b - a) / len : vec2(1.0, 0.0);
  vec2 nrm = vec2(-dir.y, dir.x);
  float w = 2.5 + 5.0 * uEnergy.w;
  vec2 corner = kCorners[gl_VertexID % 6];
  float along = corner.x < 0.5 ? -w : len + w;
  float across = corner.y * w;
  vec2 pix = viewPixel(a + dir * along + nrm * across);
  vLocal = vec2(along, across);
  vLength = len;
  vBrightness = clamp(6.0 / (len + 3.0), 0.04, 1.4);  // a slow beam glows brighter
  vParam = float(seg) / float(max(n - 2, 1));
  gl_Position = vec4(pix * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}
