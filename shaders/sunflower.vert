// Sonnenblume: seeds on the Fibonacci spiral (each of the 34 arms listens to
// one band, a beat runs outward as a wave), then two wreaths of petals.
layout(location = 0) uniform int uSeeds;
layout(location = 1) uniform int uPetals;

out vec2 vCorner;
flat out vec3 vColor;
flat out float vPetal;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0),
                                 vec2(1.0, 1.0), vec2(-1.0, 1.0));

void main() {
  float W = uResolution.x, H = uResolution.y;
  vec2 centre = 0.5 * uResolution.xy;
  float pulse = uTime.z;
  float radius = 0.3 * min(W, H) * (1.0 + 0.04 * pulse);
  float rotation = 0.15 * uExtra.w;
  int seeds = max(uSeeds, 1);
  int i = gl_InstanceID;
  float angle;
  vec2 pos, halfSize;
  if (i < seeds) {
    float f = float(i) + 0.5;
    float rn = sqrt(f / float(seeds));
    angle = f * 2.39996323 + rotation;
    pos = centre + vec2(cos(angle), sin(angle)) * rn * radius;
    float arm = float(i % 34) / 34.0;
    float band = textureLod(uSpectrum, 0.03 + 0.85 * arm, 0.0).r;
    float wave = exp(-pow(7.0 * (rn - (1.0 - pulse)), 2.0)) * pulse;
    float s = radius * 0.9 / sqrt(float(seeds)) * (0.75 + 0.35 * rn) * (1.0 + 0.5 * band + 0.4 * wave);
    halfSize = vec2(s, 0.8 * s);
    vColor = palette(0.15 + 0.5 * arm + 0.2 * rn) * (0.18 + 1.6 * band * band + 1.2 * wave + 0.5 * uFx.x) *
             (0.5 + 0.7 * rn);
    vPetal = 0.0;
  } else {
    float k = float(i - seeds);
    float petals = float(max(uPetals, 1));
    float layer = mod(k, 2.0);
    angle = (k + 0.5 * layer) / petals * 4.0 * PI + 0.6 * rotation + 0.05 * sin(1.3 * uTime.x + k) * (0.3 + uEnergy.y);
    float band = textureLod(uSpectrum, 0.05 + 0.8 * fract(0.618 * k), 0.0).r;
    float len = radius * (0.48 + 0.1 * layer) * (1.0 + 0.25 * band + 0.1 * uEnergy.x);
    pos = centre + vec2(cos(angle), sin(angle)) * (1.02 * radius + 0.85 * len);
    halfSize = vec2(len, 0.28 * len);
    vColor = mix(palette(0.85), palette(0.95), layer) * (0.22 + 0.9 * band + 0.3 * pulse);
    vPetal = 1.0;
  }
  vec2 corner = kCorners[gl_VertexID % 6];
  vec2 along = vec2(cos(angle), sin(angle));
  vec2 across = vec2(-along.y, along.x);
  vec2 pix = viewPixel(pos + along * corner.x * halfSize.x + across * corner.y * halfSize.y);
  vCorner = corner;
  gl_Position = vec4(pix * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}
