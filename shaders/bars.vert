// Neon-Spektrum: one quad per bar slot, then one per reflection. Mirrored,
// the bass sits in the middle with the left channel to the left.
out vec2 vLocal;               // pixels: x across from the bar centre, y up from the foot
flat out vec3 vBar;            // bar width, bar height, peak height
flat out float vParam;         // colour parameter
flat out float vReflection;    // 1 for the reflection
// What is the same for a whole bar, worked out once per corner instead of
// for each of its pixels.
flat out vec3 vColor;          // palette colour of the band
flat out vec3 vCapColor;       // the peak cap's lighter colour
flat out vec4 vBox;            // half size of the bar's body, its corner radius, 1 when the cap shows
flat out vec2 vHalo;           // -1 / halo falloff in pixels, halo strength
flat out float vKick;          // the beat's brightening
flat out vec2 vInverse;        // 1 / bar height; -1 / the reflection's falloff in pixels

const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0),
                                 vec2(1.0, 1.0), vec2(0.0, 1.0));

void main() {
  int bands = max(uCounts.x, 1);
  bool mirror = uCounts.z != 0;
  int slots = mirror ? 2 * bands : bands;
  bool reflection = gl_InstanceID >= slots;
  int slot = gl_InstanceID % slots;
  int band;
  vec2 s;
  if (mirror) {
    if (slot < bands) {
      band = bands - 1 - slot;
      s = spectrumSideAt(band, 0.0);
    } else {
      band = slot - bands;
      s = spectrumSideAt(band, 1.0);
    }
  } else {
    band = slot;
    s = texelFetch(uSpectrum, band, 0).rg;
  }
  float W = uResolution.x, H = uResolution.y;
  float slotWidth = 0.88 * W / float(slots);
  float barWidth = max(0.6 * slotWidth, 1.0);
  float centreX = (W - 0.88 * W) * 0.5 + (float(slot) + 0.5) * slotWidth;
  float foot = 0.34 * H;
  float height = max(s.x * 0.52 * H * (1.0 + 0.08 * uTime.z), 2.0);
  float peak = s.y * 0.52 * H;
  float margin = 8.0 + 16.0 * uEnergy.w;
  vec2 corner = kCorners[gl_VertexID % 6];
  float halfAcross = barWidth * 0.5 + margin;
  vec2 local = vec2(mix(-halfAcross, halfAcross, corner.x), mix(-margin, max(height, peak + 6.0) + margin, corner.y));
  float y = reflection ? foot - local.y * 0.5 : foot + local.y;
  vec2 pix = viewPixel(vec2(centreX + local.x, y));
  vLocal = local;
  vBar = vec3(barWidth, height, peak);
  vParam = float(band) / float(max(bands - 1, 1));
  vReflection = reflection ? 1.0 : 0.0;
  float glow = uEnergy.w;
  vColor = palette(vParam);
  vCapColor = 0.5 * vColor + 0.5;
  vec2 hs = vec2(barWidth * 0.5, height * 0.5);
  vBox = vec4(hs, min(hs.x, hs.y), peak >= 6.0 ? 1.0 : 0.0);
  vHalo = vec2(-1.0 / (2.5 + 5.0 * glow), 0.11 * glow);
  vInverse = vec2(1.0 / height, -1.0 / (0.1 * H));
  vKick = 1.0 + 0.25 * uTime.z;
  gl_Position = vec4(pix * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}
