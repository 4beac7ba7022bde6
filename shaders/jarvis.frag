// Jarvis: a holographic HUD of rings, arcs, ticks and a radar sweep over a
// honeycomb; the spectrum runs round as arc segments, one channel per half.
out vec4 fragColor;

float ringLine(float r, float radius, float width) { return smoothstep(width, 0.0, abs(r - radius)); }

float segments(float a, float n, float gap) {
  float f = fract(a * n);
  return (f >= gap && f <= 1.0 - gap) ? 1.0 : 0.0;
}

float hexDist(vec2 p) {
  p = abs(p);
  return max(0.866 * p.x + 0.5 * p.y, p.y);
}

void main() {
  vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y);
  float t = uTime.x, beat = uTime.z;
  float r = length(p);
  float a = atan(p.y, p.x) / TAU + 0.5;
  vec3 cyan = mix(palette(0.35), vec3(0.4, 0.9, 1.0), 0.5);
  vec3 col = vec3(0.0);

  // Honeycomb.
  vec2 q = p * 14.0;
  const vec2 period = vec2(1.0, 1.7320508);
  vec2 ga = mod(q, period) - 0.5 * period;
  vec2 gb = mod(q - 0.5 * period, period) - 0.5 * period;
  vec2 g = dot(ga, ga) < dot(gb, gb) ? ga : gb;
  col += 0.05 * cyan * smoothstep(0.04, 0.0, abs(hexDist(g) - 0.48)) * smoothstep(0.75, 0.2, r);

  // Ring 1: spectrum arcs.
  float a1 = fract(a + 0.02 * t);
  float s = spectrumSide(mix(0.02, 0.98, abs(2.0 * a1 - 1.0)), a1 < 0.5 ? 0.0 : 1.0).x;
  float bar = (r >= 0.30 && r <= 0.30 + 0.12 * s ? 1.0 : 0.0) * segments(a1, 96.0, 0.2);
  col += mix(cyan, palette(0.9), s) * bar * (0.4 + 1.2 * s);

  // Ring 2: ticks.
  float a2 = fract(a - 0.035 * t);
  col += 0.6 * cyan * segments(a2, 180.0, 0.42) * ringLine(r, 0.47, 0.012);
  col += 0.9 * cyan * ringLine(r, 0.46, 0.0015);

  // Ring 3: bass, mid and high arcs.
  float a3 = fract(a + 0.06 * t);
  float which = floor(3.0 * a3);
  float amount = which < 0.5 ? uEnergy.x : (which < 1.5 ? uEnergy.y : uEnergy.z);
  float arc = (fract(3.0 * a3) <= 0.15 + 0.75 * amount ? 1.0 : 0.0) * ringLine(r, 0.53, 0.006);
  col += mix(cyan, palette(0.7), which / 2.0) * 1.2 * arc;

  // Ring 4 and the radar sweep.
  col += 0.6 * cyan * segments(fract(a + 0.01 * t), 24.0, 0.15) * ringLine(r, 0.6, 0.002);
  col += 0.25 * cyan * smoothstep(0.92, 1.0, fract(a - 0.25 * t)) * (r <= 0.6 ? 1.0 : 0.0) * smoothstep(0.05, 0.3, r);

  // Core: the waveform as a circle and a pulsing centre.
  float wave = textureLod(uWaveform, a, 0.0).r;
  col += 1.3 * cyan * ringLine(r, 0.16 + 0.025 * wave, 0.004);
  col += mix(cyan, vec3(1.0), 0.4) * exp(-r * r * (90.0 - 50.0 * beat)) * (0.6 + 1.4 * beat);

  col *= 0.85 + 0.15 * sin(1.5 * gl_FragCoord.y + 8.0 * t);
  fragColor = vec4(col * (0.8 + 0.4 * uTime.w), 1.0);
}
