// Mäusekino: the display of an 80s hi-fi system: a 32 x 16 segment matrix
// like a vacuum fluorescent display and two VU meters with needles.
out vec4 fragColor;

float roundedBox(vec2 p, vec2 half_, float radius) {
  vec2 q = abs(p) - half_ + radius;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

float segmentDist(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a, ba = b - a;
  float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h);
}

vec3 meter(vec2 q, float value) {
  vec3 tint = mix(vec3(1.0, 0.75, 0.35), palette(0.3), 0.3);
  float r = length(q);
  float angle = atan(q.x, q.y);
  vec3 col = vec3(0.0);
  if (abs(angle) <= 0.9) {
    float arc = smoothstep(0.004, 0.0, abs(r - 0.16));
    float tf = fract((angle + 0.9) / 1.8 * 10.0);
    float tickDist = min(tf, 1.0 - tf);
    float ticks = smoothstep(0.12, 0.0, tickDist) * (r >= 0.165 && r <= 0.185 ? 1.0 : 0.0);
    vec3 scale = angle / 0.9 >= 0.55 ? vec3(1.0, 0.3, 0.25) : tint;
    col += scale * (0.6 * arc + 0.9 * ticks);
  }
  float needle = mix(-0.9, 0.9, clamp(value, 0.0, 1.05));
  vec2 tip = 0.2 * vec2(sin(needle), cos(needle));
  col += vec3(1.0, 0.95, 0.85) * 1.4 * smoothstep(0.003, 0.0, segmentDist(q, vec2(0.0), tip));
  col += 0.6 * tint * exp(-400.0 * r * r);
  if (r <= 0.22 && q.y >= -0.05) col += 0.03 * tint;
  return col;
}

void main() {
  vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y);
  float beat = uTime.z;
  vec3 col = vec3(0.0);

  // Segment matrix.
  vec2 size = vec2(0.95, 0.42);
  vec2 m = (p - vec2(0.0, 0.1)) / size + 0.5;
  if (m.x >= 0.0 && m.x < 1.0 && m.y >= 0.0 && m.y < 1.0) {
    vec2 cell = floor(m * vec2(32.0, 16.0));
    vec2 local = fract(m * vec2(32.0, 16.0)) - 0.5;
    float band = (cell.x + 0.5) / 32.0;
    vec2 vp = textureLod(uSpectrum, mix(0.02, 0.98, band), 0.0).rg;
    float f = (cell.y + 0.5) / 16.0;
    float shape = smoothstep(0.02, -0.02, roundedBox(local, vec2(0.38, 0.32), 0.12));
    vec3 c = f < 0.6 ? vec3(0.25, 1.0, 0.55) : (f < 0.85 ? vec3(1.0, 0.85, 0.25) : vec3(1.0, 0.3, 0.25));
    c = mix(c, palette(f), 0.25);
    float brightness = 0.05;
    if (f < vp.x) brightness = 1.2 + 0.6 * beat;
    else if (abs(f - vp.y) < 0.5 / 16.0 && vp.y > 0.04) brightness = 0.9;
    col += c * shape * brightness;
  }

  // Frame.
  col += 0.25 * palette(0.4) * smoothstep(0.003, 0.0, abs(roundedBox(p - vec2(0.0, 0.1), vec2(0.495, 0.23), 0.02)));

  // VU meters.
  col += meter(p - vec2(-0.3, -0.33), uStereo.x);
  col += meter(p - vec2(0.3, -0.33), uStereo.y);

  // Glass reflex and fine lines.
  col += vec3(0.6, 0.7, 1.0) * 0.025 * smoothstep(0.3, 0.0, abs(p.y - 0.28 + 0.15 * p.x));
  col *= 0.88 + 0.12 * sin(2.2 * gl_FragCoord.y);
  fragColor = vec4(col, 1.0);
}
