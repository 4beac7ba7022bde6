// The microphone's voice as an additive overlay in each mode's own visual
// language: rings, ripples, ribbons, orbs, meters and comets that follow the
// voice level, its syllables and its spectrum. The running mode's catalogue
// row picks the shape, numbered as the mode that has it first.
layout(binding = 6) uniform sampler1D uVoiceBands;  // 32 band values 0..1, 100 to 4000 Hz
layout(location = 0) uniform int uShape;

in vec2 vUv;
out vec4 oColor;

vec2 gP = vec2(0.0);
float gLevel = 0.0, gPulse = 0.0, gPhase = 0.0, gAspect = 1.0;

float glowLine(float d, float w) { return w * w / (d * d + w * w); }
float hash1(float n) { return fract(sin(127.1 * n) * 43758.5453); }
float band(float t) { return texture(uVoiceBands, clamp(t, 0.0, 1.0)).r; }
float bandAt(float angle) { return band(abs(fract(angle / TAU + 0.25) * 2.0 - 1.0)); }
vec2 rotate(vec2 p, float a) { return vec2(p.x * cos(a) - p.y * sin(a), p.x * sin(a) + p.y * cos(a)); }

float ring(vec2 c, float r, float wobble) {
  vec2 q = gP - c;
  float rr = r * (1.0 + 0.12 * gPulse) + wobble * (bandAt(atan(q.y, q.x)) - 0.3) * (0.3 + gLevel);
  return glowLine(abs(length(q) - rr), 0.003 + 0.004 * gLevel);
}

float ellipse(vec2 c, vec2 radius) {
  float d = abs(length((gP - c) / radius) - 1.0) * min(radius.x, radius.y);
  return glowLine(d, 0.0025 + 0.003 * gLevel);
}

float orb(vec2 c, float size) {
  float d = length(gP - c);
  float s = size * (0.7 + 0.5 * gLevel + 0.3 * gPulse);
  return exp(-d / (0.35 * s)) * 1.6 + glowLine(d, s) * 0.5;
}

float ripples(vec2 c, float squash, float maxR) {
  vec2 q = gP - c;
  q.y /= squash;
  float d = length(q);
  float sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    float f = fract(0.35 * gPhase + 0.25 * float(k));
    sum += glowLine(abs(d - f * maxR), 0.003 + 0.002 * gLevel) * (1.0 - f) * (1.0 - f);
  }
  return sum;
}

float ribbon(float y0, float amplitude, float sharpness) {
  float y = y0;
  for (int k = 0; k < 4; ++k) {
    float fk = float(k);
    y += amplitude * band(0.12 + 0.22 * fk) * sin(gP.x * (4.0 + 3.0 * fk) + gPhase * (1.5 + 0.7 * fk));
  }
  float fade = 1.0 - smoothstep(0.35, 0.5, abs(gP.x) / gAspect);
  return glowLine(abs(gP.y - y), sharpness * (0.6 + gLevel)) * fade;
}

float tunnel(bool square) {
  float d = square ? max(abs(gP.x), abs(gP.y)) : length(gP);
  float s = fract(1.6 * log(d + 0.001) - 0.45 * gPhase);
  float edge = min(s, 1.0 - s);
  return glowLine(edge, 0.025) * (0.5 + 0.8 * bandAt(atan(gP.y, gP.x))) * 0.55 * smoothstep(0.03, 0.12, d) *
         (1.0 - smoothstep(0.45, 0.8, d));
}

// Bars hanging from the top edge, mirrored about the centre.
float barsTop() {
  float halfWidth = 0.5 * gAspect;
  float t = clamp(abs(gP.x) / halfWidth, 0.0, 1.0);
  float cell = fract(40.0 * t);
  float h = band(floor(40.0 * t) / 40.0) * (0.04 + 0.11 * gLevel) + 0.003;
  float depth = 0.5 - gP.y;
  float inside = (cell >= 0.25 && cell <= 0.75 && depth <= h) ? 1.0 : 0.0;
  return inside * (0.15 + 0.4 * depth / max(h, 0.001)) + glowLine(abs(depth - h), 0.003) * 0.5;
}

float meterRing(float r) {
  float angle = atan(gP.y, gP.x);
  float seg = fract(56.0 * angle / TAU);
  float value = bandAt(floor(56.0 * angle / TAU) / 56.0 * TAU);
  float len = 0.01 + value * (0.03 + 0.05 * gLevel);
  float d = length(gP) - r;
  float inside = (d >= 0.0 && d <= len && seg >= 0.25 && seg <= 0.75) ? 1.0 : 0.0;
  return inside * 1.2 + glowLine(abs(d), 0.002) * 0.4;
}

float ledColumn(float x, float y0, float y1) {
  float t = (gP.y - y0) / (y1 - y0);
  if (t < 0.0 || t > 1.0 || abs(gP.x - x) > 0.018) return 0.0;
  float lit = floor(14.0 * t) <= 14.0 * gLevel - 0.5 ? 1.0 : 0.0;
  float f = fract(14.0 * t);
  return (f >= 0.15 && f <= 0.85 ? 1.0 : 0.0) * (0.12 + 1.1 * lit);
}

float bubbles() {
  float sum = 0.0;
  for (int i = 0; i < 9; ++i) {
    float fi = float(i);
    float x = (hash1(fi) - 0.5) * 1.3 + 0.02 * sin(2.0 * gPhase + fi);
    float y = fract(gPhase * (0.15 + 0.2 * hash1(fi + 7.0)) + hash1(fi + 3.0)) * 1.2 - 0.6;
    float radius = 0.008 + 0.012 * hash1(fi + 11.0) * (0.5 + gLevel);
    sum += glowLine(abs(length(gP - vec2(x, y)) - radius), 0.0025);
  }
  return sum;
}

float curtain(float x0) {
  float x = x0 + 0.04 * sin(7.0 * gP.y + gPhase) + 0.03 * sin(13.0 * gP.y - 1.7 * gPhase);
  return exp(-abs(gP.x - x) / (0.012 + 0.03 * gLevel)) * smoothstep(-0.25, 0.1, gP.y) *
         (1.0 - smoothstep(0.35, 0.5, gP.y)) * (0.4 + 1.2 * band(fract(0.8 * gP.y + 0.5)));
}

float comet(vec2 c, vec2 radius, float speed, bool figureEight) {
  float sum = 0.0;
  for (int i = 0; i < 10; ++i) {
    float fi = float(i);
    float t = gPhase * speed - 0.06 * fi;
    vec2 pos = figureEight ? vec2(sin(t), sin(t) * cos(t)) * radius : vec2(cos(t), sin(t)) * radius;
    float fade = 1.0 - fi / 10.0;
    sum += exp(-length(gP - c - pos) / (0.006 + 0.01 * gLevel * fade)) * fade;
  }
  return sum;
}

float shape(int kind) {
  float A = 0.5 * gAspect;
  switch (kind) {
    case 0: return barsTop();
    case 1: return ring(vec2(0.0), 0.12, 0.05);
    case 2: return ribbon(0.3, 0.05, 0.004);
    case 3: {  // a laser line with echoes falling away from it
      float s = glowLine(abs(gP.y - 0.03), 0.003) * (0.6 + gLevel);
      for (int k = 0; k < 4; ++k) {
        float f = fract(0.3 * gPhase + 0.25 * float(k));
        s += glowLine(abs(gP.y - (0.03 - 0.55 * f * f)), 0.002 + 0.004 * f) * (1.0 - f);
      }
      return s;
    }
    case 4: return tunnel(false);
    case 5: return orb(vec2(0.38 * cos(0.3 * gPhase), 0.17 * sin(0.3 * gPhase)), 0.03) + 0.25 * ellipse(vec2(0.0), vec2(0.38, 0.17));
    case 6: return 0.8 * ripples(vec2(0.0), 1.0, 0.6);
    case 7: return ribbon(-0.28, 0.04, 0.005);
    case 8: return gP.y >= -0.48 ? ripples(vec2(0.0, -0.48), 1.0, 0.5) : 0.0;
    case 9: {
      vec2 saved = gP;
      gP = rotate(gP, -0.35);
      float s = comet(vec2(0.0), vec2(0.34, 0.14), 0.8, false) + 0.2 * ellipse(vec2(0.0), vec2(0.34, 0.14));
      gP = saved;
      return s;
    }
    case 10: return ring(vec2(0.0), 0.07, 0.03);
    case 11: return orb(vec2(-0.45 * A, 0.32), 0.035);
    case 12: return orb(vec2(0.5 * cos(0.4 * gPhase), 0.12 * sin(0.4 * gPhase) + 0.05), 0.035) + 0.15 * ellipse(vec2(0.0, 0.05), vec2(0.5, 0.12));
    case 13: return ring(vec2(0.0), 0.45, 0.03);
    case 14: return tunnel(true);
    case 15: return orb(vec2(0.5 * A, 0.15), 0.03) + 0.6 * ripples(vec2(0.5 * A, 0.15), 1.0, 0.25);
    case 16: {  // a wreath
      float a = atan(gP.y, gP.x);
      float r = 0.3 + 0.025 * sin(6.0 * a + gPhase) * (0.5 + gLevel) + 0.05 * (bandAt(a) - 0.3) * gLevel;
      return glowLine(abs(length(gP) - r), 0.003 + 0.003 * gLevel);
    }
    case 17: return 0.7 * ripples(vec2(0.0), 1.0, 0.7);
    case 18: return meterRing(0.155);
    case 19: return curtain(-0.55 * A);
    case 20: return ring(vec2(0.0), 0.27, 0.02);
    case 21: return gP.y <= -0.02 ? 1.4 * ripples(vec2(0.0, -0.25), 0.22, 0.9) : 0.0;
    case 22: return orb(vec2(0.4 * sin(0.7 * gPhase), 0.2 * sin(1.1 * gPhase)), 0.025);
    case 23: return ellipse(vec2(0.0, 0.32), vec2(0.42 * (1.0 + 0.1 * gPulse), 0.05));
    case 24: return ripples(vec2(0.0), 1.0, 0.35);
    case 25: return orb(vec2(0.6 * A, 0.3), 0.035);
    case 26: return ring(vec2(0.0), 0.43, 0.025);
    case 27: return ribbon(0.33, 0.035, 0.003) + ribbon(-0.33, 0.035, 0.003);
    case 28: return ledColumn(0.58, -0.04, 0.37);
    case 29: return bubbles();
    case 30: return 1.3 * ripples(vec2(0.0), 1.0, 0.6);
    case 31: return ring(vec2(0.0), 0.34, 0.03);
    case 32: return comet(vec2(0.0), vec2(0.42, 0.42), 0.9, true);
    case 33: return ring(vec2(0.0), 0.37, 0.06);
    case 35: return 1.8 * ripples(vec2(0.0), 1.0, 0.55);
    case 36: return comet(vec2(0.0, 0.1), vec2(0.45, 0.2), 0.7, false);
    case 37: return 0.6 * orb(vec2(0.0, 0.36), 0.1);
    case 38: return ripples(vec2(0.0, 0.3), 1.0, 0.5);
    case 39: return ring(vec2(0.0), 0.44, 0.02);
    case 40: return ring(vec2(0.0, -0.05), 0.4, 0.03);
    case 41: return ripples(vec2(0.0), 1.0, 0.45);
    case 42: return ripples(vec2(0.0), 1.0, 0.4);
    case 43: return orb(vec2(0.0), 0.05);
    case 45: return orb(vec2(0.55 * A, 0.3), 0.04);
    case 46: return ring(vec2(0.0), 0.45, 0.025);
    case 47: return ring(vec2(0.0), 0.47, 0.03);
    case 48: return ribbon(0.3, 0.04, 0.004);
    case 49: return gP.y <= 0.0 ? 1.2 * ripples(vec2(0.0, -0.2), 0.25, 0.9) : 0.0;
    case 50: return orb(vec2(0.6 * A, 0.32), 0.03);
    case 51: return ring(vec2(0.0, 0.05), 0.46, 0.025);
    default: return ripples(vec2(0.0), 1.0, 0.5);
  }
}

void main() {
  gP = (gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w;
  gAspect = uResolution.x * uResolution.w;
  gLevel = uVoice.x;
  gPulse = uVoice.y;
  gPhase = uVoiceColor.w;
  float strength = uVoice.w * (0.35 + 0.9 * gLevel + 0.5 * gPulse);
  // Higher voices glow a little brighter.
  vec3 colour = uVoiceColor.rgb * (1.0 + 0.35 * (uVoice.z - 0.5));
  oColor = vec4(colour * shape(uShape) * strength, 1.0);
}
