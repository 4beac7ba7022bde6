// Plasma: the classic demo-scene plasma, its field warped by itself.
out vec4 fragColor;

float field(vec2 p, float tau) {
  return 0.25 * (sin(3.1 * p.x + tau) + sin(0.9 * (2.7 * p.y + 0.8 * tau)) +
                 sin(0.8 * (1.6 * p.x + 2.3 * p.y + 1.2 * tau)) +
                 sin(4.0 * length(p + 0.6 * vec2(sin(0.33 * tau), cos(0.41 * tau))) - 1.4 * tau));
}

void main() {
  vec2 p0 = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y);
  float bass = uEnergy.x, mid = uEnergy.y, high = uEnergy.z, beat = uTime.z, t = uTime.x;
  vec2 p = p0 * (1.6 - 0.25 * bass);
  float tt = 0.5 * t + 0.15 * uTime.y;
  vec2 warp = vec2(field(p + 3.1, 0.7 * tt), field(p - 1.7, 0.9 * tt));
  float v = field(p + warp * (0.6 + 0.6 * mid), tt);
  float lines = pow(0.5 + 0.5 * sin(18.0 * v), 6.0 + 30.0 * high);
  vec3 col = palette(fract(0.6 * v + 0.5 + 0.02 * t)) * (0.05 + 0.22 * (0.5 * v + 0.5)) +
             palette(0.85) * lines * (0.12 + 0.7 * high);
  float ring = 6.0 * (length(p) - 1.6 * (1.0 - beat));
  col += 0.8 * palette(0.6) * exp(-ring * ring) * beat;
  fragColor = vec4(col * (0.6 + 0.5 * uTime.w), 1.0);
}
