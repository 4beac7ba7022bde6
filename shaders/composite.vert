// The composite's full-screen triangle (see fullscreen.vert). What is the
// same for every pixel - the beat zoom, the fringe width, the palette tints -
// is worked out here once per corner and handed on flat, so the software
// rasteriser does not repeat it for each of a million pixels.
layout(location = 2) uniform float uBeatFx;

out vec2 vUv;
flat out float vAspect;
flat out float vZoom;        // 1 - the beat kick
flat out float vFringe;      // the colour fringes' offset per unit from the centre
flat out float vVeil;        // the background veil's strength
flat out vec2 vNoiseShift;   // the veil's drift
flat out float vGrainShift;  // the grain's shift this frame
flat out vec3 vStreakTint;
flat out vec3 vPulseGlow;
flat out vec3 vFlashGlow;

void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);

  float pulse = uTime.z, flash = uFx.x, bass = uEnergy.x, level = uTime.w, time = uTime.x;
  vAspect = uResolution.x * uResolution.w;
  // A slight zoom on the beat, a strong one on a drop.
  float kick = uBeatFx * (pulse * pulse * 0.012 + flash * flash * 0.05);
  vZoom = 1.0 - kick;
  vFringe = uBeatFx * (0.0012 + 0.0045 * pulse + 0.012 * flash);
  vVeil = 0.05 + 0.10 * bass + 0.04 * level;
  vNoiseShift = vec2(time * 0.015, -time * 0.011);
  vGrainShift = fract(time) * 113.0;
  vStreakTint = mix(vec3(1.0), palette(0.35), 0.5);
  vPulseGlow = palette(0.5) * pulse * pulse * 0.05;
  vFlashGlow = mix(vec3(1.0), palette(0.6), 0.4) * uBeatFx * flash * flash * 0.6;
}
