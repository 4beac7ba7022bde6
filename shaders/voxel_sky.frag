// The sky over the voxel canyon: a gradient to the fog colour at the horizon,
// stars, a sun, and a distant ridge that is the spectrum (bass ahead, highs
// to the sides, left channel left and right channel right).
in vec2 vUv;
layout(location = 0) uniform vec3 uForward;
layout(location = 1) uniform vec3 uRight;
layout(location = 2) uniform vec3 uUp;
layout(location = 3) uniform vec2 uTanHalf;
out vec4 fragColor;

void main() {
  vec2 ndc = gl_FragCoord.xy * uResolution.zw * 2.0 - 1.0;
  vec3 dir = normalize(uForward + uRight * ndc.x * uTanHalf.x + uUp * ndc.y * uTanHalf.y);
  float el = dir.y;
  vec3 horizon = voxelFogColor();
  vec3 zenith = vec3(0.008, 0.01, 0.028) + 0.03 * palette(0.1);
  vec3 colour = mix(horizon, zenith, smoothstep(0.0, 0.5, el));

  float azimuth = atan(dir.x, dir.z);
  vec2 cell = floor(220.0 * vec2(azimuth, el));
  if (hash21(cell) >= 0.996) {
    float twinkle = 0.4 + 0.6 * hash21(cell + floor(3.0 * uTime.x));
    colour += vec3(0.8, 0.85, 1.0) * smoothstep(0.15, 0.5, el) * twinkle;
  }
  float sd = max(dot(dir, normalize(vec3(0.12, 0.09, 1.0))), 0.0);
  colour += mix(palette(0.95), vec3(1.0, 0.85, 0.7), 0.4) *
            (2.4 * smoothstep(0.9988, 0.9993, sd) + 0.6 * pow(sd, 80.0) + 0.12 * pow(sd, 6.0)) *
            (1.0 + 0.4 * uTime.z);

  float az = floor(azimuth / 0.012) * 0.012;
  float band = clamp(abs(az) / 1.1, 0.0, 1.0);
  float value = spectrumSide(mix(0.02, 0.98, band), az > 0.0 ? 1.0 : 0.0).x;
  float ridge = 0.012 + 0.03 * valueNoise(vec2(9.0 * az, 0.5)) + 0.14 * pow(max(value, 0.0), 1.2);
  if (el < ridge) {
    colour = mix(0.7 * horizon + 0.12 * palette(band), 1.6 * palette(band), smoothstep(ridge - 0.005, ridge, el));
  }
  fragColor = vec4(dither(colour), 1.0);
}
