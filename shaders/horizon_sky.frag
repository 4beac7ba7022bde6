// Horizont: the sky with stars and the slit sun of a synthwave picture. The
// horizon lies at 0.1 picture heights above the centre, shared with the terrain.
in vec2 vUv;
out vec4 oColor;

void main() {
  vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w) + vec2(0.0, 0.5 * uView.y);
  float y = p.y - 0.1;
  float bass = uEnergy.x, pulse = uTime.z, time = uTime.x;
  vec3 glowColour = mix(uColorB.rgb, uColorC.rgb, 0.6);
  if (y < 0.0) {  // only along the cut (see horizon_sky.vert)
    oColor = vec4(0.05 * glowColour, 1.0);
    return;
  }
  vec3 sky = mix(0.32 * glowColour, vec3(0.008, 0.004, 0.025), smoothstep(0.0, 0.42, y)) +
             0.25 * glowColour * exp(-18.0 * max(y, 0.0));
  vec2 cell = floor(320.0 * p);
  float star = hash21(cell) >= 0.9965 ? 1.0 : 0.0;
  star *= smoothstep(0.05, 0.25, y) * (0.5 + 0.5 * sin(2.0 * time + 40.0 * hash21(cell + 3.1)));
  sky += 0.9 * star;
  vec2 sunCentre = vec2(0.0, 0.25);
  float radius = 0.17 + 0.014 * bass + 0.01 * pulse;
  float d = length(p - sunCentre);
  float sy = (p.y - 0.25) / radius;
  float disc = smoothstep(radius, radius - 0.0025, d);
  // Horizontal slits that widen downward and drift.
  float gap = mix(0.0, 0.55, clamp((0.25 - sy) / 1.25, 0.0, 1.0));
  float slits = step(gap, fract(7.0 * sy + 0.35 * time));
  vec3 sun = mix(uColorB.rgb, 1.2 * uColorC.rgb + 0.15, smoothstep(-0.9, 0.9, sy));
  vec3 col = sky + sun * disc * slits * (1.6 + 0.8 * pulse) +
             0.35 * sun * exp(-9.0 * max(d - radius, 0.0)) * (0.8 + 0.4 * bass);
  oColor = vec4(col, 1.0);
}
