// Shared header of every stage: the per-frame uniform block, the frame
// textures and the small helpers the modes share. Layout qualifiers on
// uniforms are taken out by the shader build and applied after linking.

layout(std140, binding = 0) uniform FrameBlock {
  vec4 uResolution;  // xy target size in pixels, zw 1 / size
  vec4 uTime;        // x time s, y particle travel, z beat pulse, w level
  vec4 uEnergy;      // x bass, y mid, z high, w glow strength
  vec4 uColorA;      // palette colour A
  vec4 uColorB;      // palette colour B
  vec4 uColorC;      // palette colour C, w colour cycling on (1)
  ivec4 uCounts;     // x bands, y waveform samples, z mirror, w overlay particles
  vec4 uExtra;       // x fraction to next history row, y newest row, z row count, w spin
  vec4 uView;        // x yaw, y pitch, z zoom of the mouse view
  vec4 uFx;          // x drop flash, y dynamics
  vec4 uVoice;       // x level, y syllable pulse, z pitch, w presence
  vec4 uVoiceColor;  // rgb voice colour, w voice phase
  vec4 uStereo;      // x, y left and right needles
  vec4 uDyn;         // x build-up, y calm, z impact, w outro
  vec4 uDyn2;        // x breath, y relative energy, z high onsets, w impact this frame
  vec4 uCoverInfo;   // x visibility, y aspect, z backdrop strength, w own-cover flag
  vec4 uViewTurn;    // cos and sin of the view's yaw, then of its pitch (once a frame)
};

layout(binding = 0) uniform sampler1D uSpectrum;    // r band, g peak
layout(binding = 1) uniform sampler1D uWaveform;    // r sample -1..1
layout(binding = 2) uniform sampler2D uHistory;     // rows are time; r mono, g left, b right
layout(binding = 8) uniform sampler1D uSpectrumLR;  // rg left band/peak, ba right
layout(binding = 9) uniform sampler1D uWaveformLR;  // r left, g right
layout(binding = 11) uniform sampler2D uCoverArt;   // rows top to bottom, mipmapped

const float PI = 3.14159265359;
const float TAU = 6.28318530718;

// The bloom's step up where the target is exactly twice the source: for an
// even pixel, the thirteen source texels (offset from the pixel's own, and
// the weight in 192ths) that its eight filtered taps weigh; an odd pixel sees
// them mirrored. Used by bloom_up.frag and the compute pass in bloom_streak.frag.
const ivec3 kBloomExactUpTaps[13] = ivec3[13](ivec3(-2, -1, 1), ivec3(-2, 0, 3), ivec3(-1, -2, 1), ivec3(-1, -1, 24),
                                              ivec3(-1, 0, 34), ivec3(-1, 1, 9), ivec3(0, -2, 3), ivec3(0, -1, 34),
                                              ivec3(0, 0, 38), ivec3(0, 1, 17), ivec3(1, -1, 9), ivec3(1, 0, 17),
                                              ivec3(1, 1, 2));

vec4 historyTexel(float band, float age) {
  float rows = uExtra.z;
  float row = mod(uExtra.y - age + rows, rows);
  return textureLod(uHistory, vec2(band, (row + 0.5) / rows), 0.0);
}

float historyAt(float band, float age) { return historyTexel(band, age).r; }

float historySide(float band, float age, float right) {
  vec4 h = historyTexel(band, age);
  return mix(h.g, h.b, right);
}

vec2 spectrumSide(float t, float right) {
  vec4 s = textureLod(uSpectrumLR, t, 0.0);
  return mix(s.rg, s.ba, right);
}

vec2 spectrumSideAt(int band, float right) {
  vec4 s = texelFetch(uSpectrumLR, band, 0);
  return mix(s.rg, s.ba, right);
}

float waveformSide(int i, float right) {
  vec4 w = texelFetch(uWaveformLR, i, 0);
  return mix(w.r, w.g, right);
}

mat2 viewRotation() {
  float c = uViewTurn.x;
  float s = uViewTurn.y;
  return mat2(c, s, -s, c);
}

vec2 viewApply2D(vec2 p) { return viewRotation() * p * uView.z; }

vec2 viewInverse2D(vec2 p) { return transpose(viewRotation()) * p / uView.z; }

vec2 viewPixel(vec2 pix) {
  vec2 centre = 0.5 * uResolution.xy;
  return centre + viewApply2D(pix - centre);
}

vec3 viewOrbit(vec3 p) {
  float cy = uViewTurn.x, sy = uViewTurn.y;
  float cp = uViewTurn.z, sp = uViewTurn.w;
  p = vec3(p.x * cy + p.z * sy, p.y, -p.x * sy + p.z * cy);
  return vec3(p.x, p.y * cp - p.z * sp, p.y * sp + p.z * cp);
}

// The cover fills an area of the given aspect; the overhang is cut.
vec2 coverFit(vec2 uv, float areaAspect) {
  float a = max(uCoverInfo.y, 0.01);
  vec2 scale = areaAspect > a ? vec2(1.0, a / areaAspect) : vec2(areaAspect / a, 1.0);
  vec2 c = (uv - 0.5) * scale + 0.5;
  return vec2(c.x, 1.0 - c.y);
}

vec3 coverAt(vec2 uv, float lod) { return textureLod(uCoverArt, clamp(uv, 0.0, 1.0), lod).rgb; }

vec3 coverSoft(vec2 uv, float lod) {
  float px = exp2(lod) / max(float(textureSize(uCoverArt, 0).x), 1.0);
  return 0.4 * coverAt(uv, lod) +
         0.15 * (coverAt(uv + vec2(px, 0.0), lod) + coverAt(uv - vec2(px, 0.0), lod) +
                 coverAt(uv + vec2(0.0, px), lod) + coverAt(uv - vec2(0.0, px), lod));
}

float coverOwn() { return uCoverInfo.x * uCoverInfo.w; }

// The cover on a round disc in the sky around `center`: rgb and mask.
vec4 coverSkyDisc(vec3 rd, vec3 center, float radius) {
  float along = dot(rd, center);
  if (along <= 0.0) return vec4(0.0);
  vec3 side = normalize(cross(vec3(0.0, 1.0, 0.0), center));
  vec3 up = cross(center, side);
  vec2 q = vec2(dot(rd, side), dot(rd, up)) / along / radius;
  float mask = smoothstep(1.0, 0.94, length(q));
  if (mask <= 0.0) return vec4(0.0);
  return vec4(coverAt(coverFit(q * 0.5 + 0.5, 1.0), 0.0), mask);
}

// A to B to C, or cycling A, B, C, A with eased steps. Both ways are one
// segment and one mix: the software rasteriser runs both sides of a branch,
// so the two cases differ only in where the segment comes from.
vec3 palette(float t) {
  vec3 A = uColorA.rgb, B = uColorB.rgb, C = uColorC.rgb;
  bool cycle = uColorC.w > 0.5;
  float x = cycle ? fract(t * 0.999 + uTime.x * 0.02) * 3.0 : 2.0 * clamp(t, 0.0, 1.0);
  float k = min(floor(x), cycle ? 2.0 : 1.0);
  float f = x - k;
  f = cycle ? f * f * (3.0 - 2.0 * f) : f;
  vec3 from = k < 0.5 ? A : (k < 1.5 ? B : C);
  vec3 to = k < 0.5 ? B : (k < 1.5 ? C : A);
  return mix(from, to, f);
}

float hash11(float p) {
  p = fract(p * 0.1031);
  p *= p + 33.33;
  p *= p + p;
  return fract(p);
}

vec3 hash31(float p) {
  vec3 p3 = fract(vec3(p) * vec3(0.1031, 0.1030, 0.0973));
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.xxy + p3.yzz) * p3.zyx);
}

float hash21(vec2 p) {
  vec3 p3 = fract(vec3(p.xyx) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}

float valueNoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  float a = hash21(i);
  float b = hash21(i + vec2(1.0, 0.0));
  float c = hash21(i + vec2(0.0, 1.0));
  float d = hash21(i + vec2(1.0, 1.0));
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

#ifdef QUOR_FRAGMENT
// Breaks up banding in dark gradients.
vec3 dither(vec3 c) { return c + (hash21(gl_FragCoord.xy) - 0.5) / 255.0; }
#endif

vec3 voxelFogColor() {
  return mix(palette(0.8), vec3(1.0, 0.72, 0.55), 0.3) * 0.3 + vec3(0.02, 0.02, 0.04);
}

vec3 orbitView(vec3 p, float distance, float basePitch) {
  float yaw = uExtra.w * 0.3 + uView.x;
  float pitch = basePitch + uView.y;
  float cy = cos(yaw), sy = sin(yaw);
  float cp = cos(pitch), sp = sin(pitch);
  p = vec3(p.x * cy - p.z * sy, p.y, p.x * sy + p.z * cy);
  p = vec3(p.x, p.y * cp - p.z * sp, p.y * sp + p.z * cp);
  return p - vec3(0.0, 0.0, distance / uView.z);
}

vec4 perspective(vec3 viewPos) {
  const float f = 1.9;
  float ratio = uResolution.x * uResolution.w;
  return vec4(viewPos.x * f / ratio, viewPos.y * f, -viewPos.z * 0.01 - 0.02, -viewPos.z);
}
